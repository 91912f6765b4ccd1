#!/usr/bin/env bash
# The Snakemake workflow end to end: 20 generated studies (one that quorvel refuses) through
# workflow/Snakefile with --cores 2, then its index.html checked in headless Chromium.
#
#   run-workflow-test.sh <path to the quorvel binary> <source folder>
#
# Exits 77 (CTest's skip) with one line saying what is missing when snakemake, Chromium,
# ChromeDriver or Selenium is not installed (`scripts/setup --full` installs them); 0 when
# every check passed, 1 otherwise. Set QUORVEL_WORKFLOW_KEEP=1 to keep the temporary folder.
set -u

if [ $# -ne 2 ] || [ ! -x "$1" ] || [ ! -f "$2/workflow/Snakefile" ]; then
  echo "usage: $0 <path to the quorvel binary> <source folder>" >&2
  exit 2
fi
QUORVEL=$(realpath "$1")
SOURCE=$(realpath "$2")
HERE=$(dirname "$(realpath "$0")")

SNAKEMAKE=$(command -v snakemake) || { echo "SKIP: snakemake is not installed (scripts/setup --full)"; exit 77; }
CHROMIUM=$(command -v chromium) || { echo "SKIP: chromium is not installed (scripts/setup --full)"; exit 77; }
CHROMEDRIVER=$(command -v chromedriver) || { echo "SKIP: chromedriver is not installed (scripts/setup --full: chromium-driver)"; exit 77; }

# Snakemake's own interpreter (Debian's python3): the one that has Debian's Selenium too,
# whatever python3 comes first on PATH.
PYTHON=$(sed -n '1s/^#! *//p' "$SNAKEMAKE" | awk '{print $1}')
if [ -z "$PYTHON" ] || [ ! -x "$PYTHON" ]; then PYTHON=/usr/bin/python3; fi
"$PYTHON" -c 'import selenium' 2>/dev/null || { echo "SKIP: Selenium is not installed for $PYTHON (scripts/setup --full: python3-selenium)"; exit 77; }

exec "$PYTHON" "$HERE/check_workflow.py" --quorvel "$QUORVEL" --source "$SOURCE" \
  --snakemake "$SNAKEMAKE" --chromium "$CHROMIUM" --chromedriver "$CHROMEDRIVER"
