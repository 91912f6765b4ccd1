#!/usr/bin/env bash
# Times the real program from the file dialog's acceptance to the window's first frame.
#
#   bench/window-startup.sh <quorvel binary> <data file> [runs]
#
# Starts Xvfb (1920 x 1080), then for each run starts the program with
# QUORVEL_TRACE_STARTUP=1, types the data file's path into its first file dialog with xdotool,
# waits 3 seconds (QUORVEL_STARTUP_PAUSE=seconds to change) and presses Return, as a person
# would. The wait matters on a virtual machine whose host takes back the memory the guest has
# freed after about 2 seconds: a quicker run may write its results into memory the run before
# it has just freed, which costs far less than a person's startup pays. The program prints the
# end of each phase on the monotonic clock; this script prints, per run, the phases and the
# total:
#
#   read      dialog accepted -> genome-wide read done
#   geometry  -> ranges and scales computed
#   picture   -> genome-wide picture drawn and set on the window
#   show      -> the window's first paint done and flushed to the X server
#   total     dialog accepted -> first frame
#
# and "key" (the Return key sent -> the dialog accepted), then the median of each column.
# The file is read once beforehand so that it is in the page cache. Prints the load
# (uptime) before and after: timings on a shared machine are noisy. With
# QUORVEL_STARTUP_SHOT=<file.png> the screen is saved right after the last run's first frame.
set -u

if [ $# -lt 2 ] || [ ! -x "$1" ] || [ ! -r "$2" ]; then
  echo "usage: $0 <quorvel binary> <data file> [runs]" >&2
  exit 2
fi
QUORVEL=$(realpath "$1")
DATA=$(realpath "$2")
RUNS=${3:-5}
PAUSE=${QUORVEL_STARTUP_PAUSE:-3}

for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/setup installs it)" >&2; exit 1; }
done
PYTHON=$(python3 -c 'import sys; print(sys.executable)')

WORK=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-startup.XXXXXX")
XVFB_PID=""
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null && wait "$APP_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

DISPLAY_NUM=""
for n in $(seq 90 190); do
  { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 1 50); do
    kill -0 "$XVFB_PID" 2>/dev/null || break
    if DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
      DISPLAY_NUM=$n
      break 2
    fi
    sleep 0.1
  done
  kill "$XVFB_PID" 2>/dev/null
  wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=""
done
[ -n "$DISPLAY_NUM" ] || { echo "could not start Xvfb" >&2; exit 1; }
x() { DISPLAY=":$DISPLAY_NUM" xdotool "$@"; }

# wait_for SECONDS COMMAND...: true once the command succeeds.
wait_for() {
  local deadline=$(($(date +%s) + $1))
  shift
  while [ "$(date +%s)" -le "$deadline" ]; do
    "$@" && return 0
    [ -n "$APP_PID" ] && ! kill -0 "$APP_PID" 2>/dev/null && return 1
    sleep 0.05
  done
  return 1
}
dialog_shown() { x search --onlyvisible --name '^Welcome to  QUORVEL !  Select File$' >"$WORK/dialog" 2>/dev/null; }
dialog_gone() { ! x search --onlyvisible --name '^Welcome to  QUORVEL !  Select File$' >/dev/null 2>&1; }
frame_traced() { grep -q '^quorvel-startup: show ' "$WORK/app.err"; }

cat "$DATA" >/dev/null
echo "file: $DATA ($(stat -c %s "$DATA") bytes), $RUNS runs, $(nproc) cores"
echo "load before: $(uptime)"
printf '%4s %9s %9s %9s %9s %9s %9s\n' run key read geometry picture show total
for run in $(seq 1 "$RUNS"); do
  : >"$WORK/app.err"
  (cd "$WORK" && exec env -u QT_QPA_PLATFORMTHEME -u QT_STYLE_OVERRIDE -u QT_SCALE_FACTOR \
    QT_QPA_PLATFORM=xcb DISPLAY=":$DISPLAY_NUM" QUORVEL_TRACE_STARTUP=1 "$QUORVEL" \
    >"$WORK/app.out" 2>"$WORK/app.err") &
  APP_PID=$!
  wait_for 30 dialog_shown || { echo "run $run: the file dialog did not appear" >&2; exit 1; }
  dialog=$(head -n 1 "$WORK/dialog")
  for _ in $(seq 1 25); do
    [ "$(x getwindowfocus 2>/dev/null)" = "$dialog" ] && break
    x windowfocus "$dialog" 2>/dev/null
    sleep 0.1
  done
  x type --delay 10 "$DATA"
  sleep "$PAUSE"
  # The Return key on the monotonic clock of the program's trace.
  key=$(DISPLAY=":$DISPLAY_NUM" "$PYTHON" -c '
import subprocess, time
t = time.monotonic() * 1000
subprocess.run(["xdotool", "key", "Return"], check=True)
print("%.3f" % t)')
  if ! wait_for 2 dialog_gone; then
    # A completion list still open takes the first Return.
    key=$(DISPLAY=":$DISPLAY_NUM" "$PYTHON" -c '
import subprocess, time
t = time.monotonic() * 1000
subprocess.run(["xdotool", "key", "Return"], check=True)
print("%.3f" % t)')
  fi
  wait_for 60 frame_traced || { echo "run $run: no first frame (see below)" >&2; tail -n 5 "$WORK/app.err" >&2; exit 1; }
  if [ -n "${QUORVEL_STARTUP_SHOT:-}" ] && [ "$run" = "$RUNS" ]; then
    DISPLAY=":$DISPLAY_NUM" import -window root "$QUORVEL_STARTUP_SHOT"
  fi
  "$PYTHON" - "$run" "$key" "$WORK/app.err" >>"$WORK/figures" <<'EOF'
import sys
run, key, path = sys.argv[1], float(sys.argv[2]), sys.argv[3]
t = {}
for line in open(path):
    if line.startswith("quorvel-startup: "):
        phase, ms = line.split()[1:3]
        t.setdefault(phase, float(ms))
t.setdefault("geometry", t["read"])  # one chromosome: no genome-wide geometry
r = [t["accepted"] - key, t["read"] - t["accepted"], t["geometry"] - t["read"],
     t["picture"] - t["geometry"], t["show"] - t["picture"], t["show"] - t["accepted"]]
print(run, *("%.1f" % v for v in r))
EOF
  tail -n 1 "$WORK/figures" | awk '{ printf "%4s %9s %9s %9s %9s %9s %9s\n", $1, $2, $3, $4, $5, $6, $7 }'
  kill "$APP_PID" 2>/dev/null
  wait "$APP_PID" 2>/dev/null
  APP_PID=""
done
"$PYTHON" - "$WORK/figures" <<'EOF'
import statistics, sys
rows = [list(map(float, line.split()[1:])) for line in open(sys.argv[1])]
med = [statistics.median(col) for col in zip(*rows)]
print("%4s %9s" % ("med", "%.1f" % med[0]) + "".join(" %9.1f" % v for v in med[1:]) + "  ms")
EOF
echo "load after: $(uptime)"
