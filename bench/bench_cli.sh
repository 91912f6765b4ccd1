#!/usr/bin/env bash
# The command line's figures, each for the whole process:
#   1. quorvel --plot out.png on 10 million rows
#   2. the same with --chromosome 1 --table t.tsv
#   3. 100 files of 100,000 rows into a folder (one file at a time, and on a thread per core)
#   4. peak memory (maximum resident set) of 1 and 2, and of the SVG and PDF of 10 million rows
# Usage: bench/bench_cli.sh [BUILD_DIR] [10M_FILE]   (defaults: build, bench/data/gwas_10m.txt)
# The 10-million-row file comes from build/bench/gendata 10000000 FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
big=${2:-bench/data/gwas_10m.txt}
quorvel=$(realpath "$build/quorvel")
[ -x "$quorvel" ] || { echo "build $build/quorvel first" >&2; exit 1; }
[ -f "$big" ] || { echo "no $big: run $build/bench/gendata 10000000 $big" >&2; exit 1; }
big=$(realpath "$big")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
unset DISPLAY QT_QPA_PLATFORM

echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
echo
echo "== 10 million rows: genome-wide PNG; chromosome 1 with its table"
hyperfine --warmup 1 --runs 5 --style basic \
  -n "plot png" "$quorvel --plot out.png $big" \
  -n "chromosome 1 + table" "$quorvel --plot c1.png --chromosome 1 --table t.tsv $big"

echo
echo "== 100 files of 100,000 rows into a folder"
mkdir -p small plots
for i in $(seq -w 1 100); do "$(dirname "$quorvel")/bench/gendata" 100000 "small/pheno$i.txt" "$i" >/dev/null; done
hyperfine --warmup 1 --runs 3 --style basic \
  -n "100 files, one at a time" "$quorvel --plot plots/ --jobs 1 small/*.txt" \
  -n "100 files, a thread per core" "$quorvel --plot plots/ small/*.txt"

echo
echo "== peak memory (maximum resident set size)"
peak() {
  local name=$1; shift
  /usr/bin/time -v "$@" 2>time.txt >/dev/null
  printf '%-28s %6d MiB   %s s\n' "$name" \
    $(( $(awk -F': ' '/Maximum resident/ {print $2}' time.txt) / 1024 )) \
    "$(awk -F': ' '/Elapsed/ {print $2}' time.txt)"
}
peak "plot png" "$quorvel" --plot out.png "$big"
peak "chromosome 1 + table" "$quorvel" --plot c1.png --chromosome 1 --table t.tsv "$big"
peak "plot svg" "$quorvel" --plot out.svg "$big"
peak "plot pdf" "$quorvel" --plot out.pdf "$big"
peak "100 files, thread per core" "$quorvel" --plot plots/ small/*.txt

echo
echo "== sizes of the 10-million-row pictures"
ls -l out.png out.svg out.pdf c1.png t.tsv | awk '{printf "%-8s %10d bytes\n", $9, $5}'
