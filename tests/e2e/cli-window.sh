#!/usr/bin/env bash
# `quorvel FILE` in a real window under Xvfb, driven through xdotool: the window opens on FILE
# with no file dialog, "&New File" (Alt+N) then asks as usual, starting in FILE's folder (a bare
# file name typed there opens the file of that folder), and a file that cannot be read ends
# the program with status 1 and the message on standard error.
#
#   cli-window.sh <path to the quorvel binary> <folder of the test data>
set -u
QUORVEL=$(realpath "$1")
DATA=$(realpath "$2")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-cli-e2e.XXXXXX")
XVFB_PID=""
APP_PID=""
DISPLAY_NUM=""

cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null && wait "$APP_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
  exit "$rc"
}
trap cleanup EXIT
trap 'echo "FAIL: interrupted"; exit 1' INT TERM

STEP=0
ok() {
  STEP=$((STEP + 1))
  printf 'ok %2d  %s\n' "$STEP" "$*"
}
fail() {
  echo "FAIL: $*"
  [ -s "$WORK/app.err" ] && { echo "--- standard error:"; tail -n 5 "$WORK/app.err"; }
  exit 1
}
x() { DISPLAY=":$DISPLAY_NUM" xdotool "$@"; }

for n in $(seq 191 290); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 1 50); do
    kill -0 "$XVFB_PID" 2>/dev/null || break
    if DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then DISPLAY_NUM=$n; break 2; fi
    sleep 0.1
  done
  kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; XVFB_PID=""
done
[ -n "$DISPLAY_NUM" ] || fail "could not start Xvfb"

mkdir -p "$WORK/data" "$WORK/run"
cp "$DATA/app/three.txt" "$DATA/app/single.txt" "$WORK/data/"

start_app() {
  (cd "$WORK/run" && exec env -u QT_QPA_PLATFORMTHEME -u QT_STYLE_OVERRIDE -u QT_SCALE_FACTOR \
    QT_QPA_PLATFORM=xcb DISPLAY=":$DISPLAY_NUM" "$QUORVEL" "$@" >"$WORK/app.out" 2>"$WORK/app.err") &
  APP_PID=$!
}
# wait_window REGEX SECONDS: prints the id of the first visible window with a matching title.
wait_window() {
  local deadline=$(($(date +%s) + $2)) w
  while [ "$(date +%s)" -le "$deadline" ]; do
    w=$(x search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    kill -0 "$APP_PID" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
focus() {
  for _ in $(seq 1 25); do
    [ "$(x getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    x windowfocus "$1" 2>/dev/null
    sleep 0.1
  done
  fail "could not focus window $1"
}
# wait_exit SECONDS: sets EXIT_STATUS once the program has ended.
wait_exit() {
  local deadline=$(($(date +%s) + $1))
  while kill -0 "$APP_PID" 2>/dev/null; do
    [ "$(date +%s)" -gt "$deadline" ] && return 1
    sleep 0.2
  done
  wait "$APP_PID"
  EXIT_STATUS=$?
  APP_PID=""
}
FILE_DIALOG='^Welcome to  QUORVEL !  Select File$'
MAIN_WINDOW='^QUORVEL 0\.1 by Pelnor  \(.*\)$'

# The window opens on the file, without the dialog.
start_app "$WORK/data/three.txt"
MAIN=$(wait_window "$MAIN_WINDOW" 30) || fail "no main window for quorvel FILE"
sleep 1
[ -z "$(x search --onlyvisible --name "$FILE_DIALOG" 2>/dev/null)" ] ||
  fail "quorvel FILE showed the file dialog"
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended"
ok "quorvel FILE opens the window on FILE, with no file dialog"

# "&New File" asks, in FILE's folder: a bare name typed there opens that folder's file.
focus "$MAIN"
x key alt+n
d=$(wait_window "$FILE_DIALOG" 20) || fail "Alt+N showed no file dialog"
focus "$d"
x type --delay 15 single.txt
sleep 0.3
x key Return
for _ in $(seq 1 50); do
  [ -z "$(x search --onlyvisible --name "$FILE_DIALOG" 2>/dev/null)" ] && break
  sleep 0.2
done
[ -z "$(x search --onlyvisible --name "$FILE_DIALOG" 2>/dev/null)" ] ||
  fail "single.txt typed into the dialog is not a file of its folder"

focus "$MAIN"
x key alt+e
wait_exit 20 || fail "Alt+E did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "Alt+E ended with status $EXIT_STATUS"
# The log (written out at exit) is the read of FILE's folder's single.txt.
grep -q "selected chromosome by getManhattan 7" "$WORK/run/Quorvel_log.txt" ||
  fail "single.txt typed into the dialog was not opened from FILE's folder"
ok "\"&New File\" starts in FILE's folder; Alt+E ends with status 0"

# A file that cannot be read: status 1, the message on standard error and in the log.
start_app "$WORK/data/nothere.txt"
wait_exit 30 || fail "quorvel MISSING-FILE did not end"
[ "$EXIT_STATUS" -eq 1 ] || fail "quorvel MISSING-FILE ended with status $EXIT_STATUS"
grep -qx "Cannot open data file!" "$WORK/app.err" || fail "no message on standard error"
[ "$(tail -n 1 "$WORK/run/Quorvel_log.txt")" = "Cannot open data file!" ] ||
  fail "the log does not end with the message"
ok "quorvel MISSING-FILE ends with status 1 and the message"
