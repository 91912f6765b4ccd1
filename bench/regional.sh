#!/usr/bin/env bash
# The regional plot's figures, for the whole process: quorvel --regional on a ±500 kb region
# with r² from a 2,504-sample reference panel (15,000 variants in the region, bench_ld's panel:
# ALL.chr1.vcf.gz with its .tbi, ALL.chr1.bcf with its .csi) and the example's genes.
#   1. the data file holds the panel's region only (15,000 rows)
#   2. the same region within 1 million rows (gendata's genome, chromosome 1 replaced by it)
# Usage: bench/regional.sh [BUILD_DIR] [PANEL_FOLDER]   (defaults: build, a temporary folder)
# PANEL_FOLDER keeps the panel that bench_ld writes (45 MiB + 37 MiB) for later runs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
quorvel=$(realpath "$build/quorvel")
bench_ld=$(realpath "$build/bench/bench_ld")
gendata=$(realpath "$build/bench/gendata")
genes=$(realpath examples/example_genes.gtf.gz)
for program in "$quorvel" "$bench_ld" "$gendata"; do
  [ -x "$program" ] || { echo "build $program first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
panels=${2:-$work}
mkdir -p "$panels"
panels=$(realpath "$panels")
unset DISPLAY QT_QPA_PLATFORM

echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
echo
echo "== bench_ld: r² of the region's 15,000 variants with a lead in its middle"
"$bench_ld" 2504 15000 "$panels"

cd "$work"
# The region's data: every panel position within 49.5 to 50.5 Mb, P made up, the strongest in
# the middle.
zcat "$panels/ALL.chr1.vcf.gz" | awk -F'\t' 'BEGIN { OFS = "\t"; print "chr", "pos", "p"; srand(7) }
  !/^#/ && $2 >= 49500000 && $2 <= 50500000 { n++; pos[n] = $2 }
  END { mid = int((n + 1) / 2); for (i = 1; i <= n; i++) {
          d = (i - mid) < 0 ? mid - i : i - mid
          p = (i == mid) ? 1e-30 : 10 ^ -(rand() * 3 + (d < 300 ? 20 * (300 - d) / 300 : 0))
          print 1, pos[i], p }
        print pos[mid] > "lead.txt" }' > region.txt
lead=$(cat lead.txt)
echo
echo "== quorvel --regional, ±500 kb around 1:$lead ($(($(wc -l < region.txt) - 1)) rows in the file)"
for panel in ALL.chr1.vcf.gz ALL.chr1.bcf; do
  for run in 1 2 3; do
    /usr/bin/time -f "$panel, run $run: %e s wall, %U s user, %S s system, %M KiB peak" \
      "$quorvel" --regional out.png --lead "1:$lead" --ld-ref "$panels/$panel" --genes "$genes" \
      region.txt
  done
done

echo
echo "== the same region in a file of 1 million rows"
"$gendata" 1000000 genome.txt > /dev/null
{ head -n 1 genome.txt; tail -n +2 region.txt; awk -F'\t' 'NR > 1 && $1 != 1' genome.txt; } > big.txt
for run in 1 2 3; do
  /usr/bin/time -f "ALL.chr1.vcf.gz, run $run: %e s wall, %U s user, %S s system, %M KiB peak" \
    "$quorvel" --regional out.png --lead "1:$lead" --ld-ref "$panels/ALL.chr1.vcf.gz" \
    --genes "$genes" big.txt
done
