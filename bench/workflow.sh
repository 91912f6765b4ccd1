#!/usr/bin/env bash
# Many studies: the Snakemake workflow against quorvel's own folder mode, whole process.
#
#   bench/workflow.sh BUILD [STUDIES] [ROWS]     # default 500 studies of 1,000,000 rows
#
# Generates STUDIES files of ROWS rows with BUILD/bench/gendata (one seed each, about 19 MB a
# million rows) into a temporary folder, then times, with the files in the page cache:
#   1. the workflow: snakemake --cores N (N = nproc) over the folder, each study's Manhattan
#      plot, QQ plot with lambda, lead-variant table and regional plots (one run), its four
#      publication figures (four runs), then the HTML index and the regional pages;
#   2. the same outputs for each file by quorvel alone, the same five runs, N files at once
#      (xargs -P N): what the workflow costs beyond quorvel;
#   3. quorvel --plot DIR/ over all the files: folder mode, the Manhattan plots only, one
#      process drawing N files at once;
#   4. each of the five runs alone on the first file: what each costs.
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

# run.sh QUORVEL FILE OUT [WHICH]: the workflow's runs of one file with its default settings;
# WHICH, 1 to 5, picks one of them.
cat > "$WORK/run.sh" <<'EOF'
q=$1 f=$2 o=$3/$(basename "$2" .txt) which=${4:-all}
mkdir -p "$o/regional" "$o/figures"
run() { [ "$which" = all ] || [ "$which" = "$1" ] || return 0; shift; "$q" --format auto "$@" -- "$f" > /dev/null 2>&1 || true; }
run 1 --plot "$o/manhattan.png" --qq "$o/qq.png" --leads "$o/leads.tsv" --regional "$o/regional/"
run 2 --figure --plot "$o/figures/manhattan.png" --width 180mm --height 90mm --dpi 300
run 3 --figure --plot "$o/figures/manhattan.pdf" --width 180mm --height 90mm --dpi 300
run 4 --figure --qq "$o/figures/qq.png" --width 90mm --height 90mm --dpi 300
run 5 --figure --qq "$o/figures/qq.svg" --width 90mm --height 90mm --dpi 300
EOF
timed "quorvel alone, same outputs (xargs -P $CORES)" \
  sh -c 'find "$1/in" -name "*.txt" -print0 | xargs -0 -P "$2" -I{} sh "$1/run.sh" "$3" {} "$1/alone"' \
  sh "$WORK" "$CORES" "$BUILD/quorvel"

timed "quorvel --plot DIR/ (folder mode)" "$BUILD/quorvel" --plot "$WORK/folder/" "$WORK"/in/*.txt

echo "each run of a study alone, on study_1.txt:"
STUDIES=1 # timed's "a study" is then the run's own time
for which in 1 2 3 4 5; do
  what=$(sed -n "s/^run $which //p" "$WORK/run.sh" | sed 's|"$o/\([^"]*\)"|\1|g; s/ --width.*//')
  timed "  $what" sh "$WORK/run.sh" "$BUILD/quorvel" "$WORK/in/study_1.txt" "$WORK/each" "$which"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
