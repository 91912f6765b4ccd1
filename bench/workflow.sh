#!/usr/bin/env bash
# Many studies: the Snakemake workflow against quorvel's own folder mode, whole process.
#
#   bench/workflow.sh BUILD [STUDIES] [ROWS]     # default 500 studies of 1,000,000 rows
#
# Generates STUDIES files of ROWS rows with BUILD/bench/gendata (one seed each, about 19 MB a
# million rows) into a temporary folder, then times, with the files in the page cache:
#   1. the workflow: snakemake --cores N (N = nproc) over the folder, each study's Manhattan
#      plot, QQ plot with lambda and lead-variant table, then the HTML index;
#   2. the same three outputs for each file by quorvel alone, N files at once (xargs -P N):
#      what the workflow costs beyond quorvel;
#   3. quorvel --plot DIR/ over all the files: folder mode, the Manhattan plots only, one
#      process drawing N files at once.
# Prints the total and per-study wall time of each, then deletes the folder. The full size
# needs about 10 GB of disk in TMPDIR.
set -euo pipefail

if [ $# -lt 1 ] || [ ! -x "$1/quorvel" ] || [ ! -x "$1/bench/gendata" ]; then
  echo "usage: $0 BUILD [STUDIES] [ROWS]   (BUILD holds quorvel and bench/gendata)" >&2
  exit 2
fi
BUILD=$(realpath "$1")
STUDIES=${2:-500}
ROWS=${3:-1000000}
SOURCE=$(dirname "$(dirname "$(realpath "$0")")")
CORES=$(nproc)
command -v snakemake >/dev/null || { echo "snakemake is not installed (scripts/setup --full)" >&2; exit 2; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-bench-workflow.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/in" "$WORK/alone" "$WORK/folder"

# timed LABEL COMMAND...: runs COMMAND under /usr/bin/time; prints wall and processor time
# (user + system, of COMMAND and every process it waited for), total and per study.
timed() {
  local label=$1
  shift
  /usr/bin/time -f "%e %U %S" -o "$WORK/time" "$@"
  awk -v l="$label" -v n="$STUDIES" '{ printf "%-46s wall %8.1f s (%6.3f s a study)   CPU %8.1f s (%6.3f s a study)\n", l, $1, $1 / n, $2 + $3, ($2 + $3) / n }' "$WORK/time" >&3
}
exec 3>&1 # the figures go here even when the command's own output is sent elsewhere

echo "== $STUDIES studies of $ROWS rows, $CORES cores, in $WORK"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
seq 1 "$STUDIES" | xargs -P "$CORES" -I{} "$BUILD/bench/gendata" "$ROWS" "$WORK/in/study_{}.txt" {}
echo "generated $(du -sh "$WORK/in" | cut -f1)"
cat "$WORK"/in/*.txt > /dev/null # into the page cache, for every run alike

timed "workflow (snakemake --cores $CORES)" \
  snakemake -s "$SOURCE/workflow/Snakefile" --directory "$WORK" --cores "$CORES" --quiet \
  --config input_dir="$WORK/in" output_dir="$WORK/site" quorvel="$BUILD/quorvel" > "$WORK/snakemake.log" 2>&1 \
  || { tail -20 "$WORK/snakemake.log"; exit 1; }
failed=$(grep -L '^0$' "$WORK"/site/studies/*/status | wc -l)
echo "  index.html $(du -h "$WORK/site/index.html" | cut -f1), studies failed: $failed"

timed "quorvel alone, same outputs (xargs -P $CORES)" \
  sh -c 'find "$1/in" -name "*.txt" -print0 | xargs -0 -P "$2" -I{} sh -c '"'"'o="$2/$(basename "$1" .txt)"; "$0" --format auto --plot "$o.png" --qq "$o.qq.png" --leads "$o.tsv" "$1" > "$o.qq.txt"'"'"' "$3" {} "$1/alone"' \
  sh "$WORK" "$CORES" "$BUILD/quorvel"

timed "quorvel --plot DIR/ (folder mode)" "$BUILD/quorvel" --plot "$WORK/folder/" "$WORK"/in/*.txt
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
