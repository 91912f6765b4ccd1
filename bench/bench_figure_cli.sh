#!/usr/bin/env bash
# Figure mode on the command line, each run the whole process:
#   1. --figure --plot of 10 million rows, PNG at 300 dpi and PDF, against the plain --plot PNG
#      (the figure's target: at most 1.5 times the plain picture's time)
#   2. --figure --plot PNG of the same rows in a random order (a file sorted by P is no
#      nearer genomic order): what the sort into genomic order adds (target: at most 0.4 s)
# Each figure is the median of RUNS runs (default 5) after a warm-up run.
# Usage: bench/bench_figure_cli.sh [BUILD_DIR] [10M_FILE]
#   (defaults: build, bench/data/gwas_10m.txt, made by BUILD_DIR/bench/gendata 10000000 FILE)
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

# The same rows shuffled, the header kept first; the same order on every run.
head -n 1 "$big" > shuffled.txt
tail -n +2 "$big" | shuf --random-source=<(yes) >> shuffled.txt

# Runs a command `runs` times after one warm-up run, and prints each wall time and the median.
runs=${RUNS:-5}
timed() {
  local name=$1; shift
  "$@" >/dev/null 2>&1
  local times=()
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    times+=("$(echo "$t1 - $t0" | bc)")
  done
  printf '%-24s median %6.3f s   runs: %s\n' "$name" \
    "$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')" \
    "$(printf '%.3f ' "${times[@]}")"
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
echo
echo "== 10 million rows: plain --plot against --figure"
timed "plain png" "$quorvel" --plot plain.png "$big"
timed "figure png 300 dpi" "$quorvel" --figure --dpi 300 --plot figure.png "$big"
timed "figure pdf" "$quorvel" --figure --plot figure.pdf "$big"
echo
echo "== 10 million rows: the figure of the file in genomic order and shuffled"
timed "figure png, in order" "$quorvel" --figure --plot figure.png "$big"
timed "figure png, shuffled" "$quorvel" --figure --plot shuffled.png shuffled.txt
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
ls -l plain.png figure.png figure.pdf shuffled.png | awk '{printf "%-14s %10d bytes\n", $9, $5}'
