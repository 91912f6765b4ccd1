#!/usr/bin/env bash
# End-to-end tests of Quorvel in a real window.
#
#   run-e2e.sh <path to the quorvel binary>
#
# Starts Xvfb on a free display (1920 x 1080), runs the program in a temporary folder that holds
# copies of generated data files, and acts on it through xdotool only, as a person would: typing
# into the file dialog, dragging boxes over the plot, pressing the buttons' Alt shortcuts and
# answering the name dialog. After each step it checks what a person could check: screenshots,
# the exported tables and pictures, the log and the exit status. e2emodel.py works out, from
# the data files alone, what each of these should show.
#
# Prints one line per step checked; exits 0 when every check passed, 1 on the first failure.
# Set QUORVEL_E2E_KEEP=<folder> to keep the screenshots, outputs and logs there.
set -u

if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 <path to the quorvel binary>" >&2
  exit 2
fi
QUORVEL=$(realpath "$1")
HERE=$(dirname "$(realpath "$0")")
TIME_LIMIT=${QUORVEL_E2E_TIME_LIMIT:-300}
START=$(date +%s)

for tool in Xvfb xdotool import identify python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup installs it)"; exit 1; }
done

# The interpreter itself, not a version manager's wrapper script, which can take a second a call.
PYTHON=$(python3 -c 'import sys; print(sys.executable)') || { echo "FAIL: python3 does not run"; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-e2e.XXXXXX")
XVFB_PID=""
APP_PID=""
WATCHDOG_PID=""
DISPLAY_NUM=""

cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then
    kill "$APP_PID" 2>/dev/null
    wait "$APP_PID" 2>/dev/null
  fi
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
  fi
  if [ -n "$WATCHDOG_PID" ]; then
    kill "$WATCHDOG_PID" 2>/dev/null
    wait "$WATCHDOG_PID" 2>/dev/null
  fi
  if [ -n "${QUORVEL_E2E_KEEP:-}" ]; then
    mkdir -p "$QUORVEL_E2E_KEEP" && cp -r "$WORK"/. "$QUORVEL_E2E_KEEP"/
    echo "kept the test files in $QUORVEL_E2E_KEEP"
  fi
  rm -rf "$WORK"
  exit "$rc"
}
trap cleanup EXIT
trap 'echo "FAIL: interrupted"; exit 1' INT TERM

# The whole run stops by itself: every wait below is bounded, and this is the last resort. It
# stops the X server too, so that no X client can keep the script waiting. Stopped itself, it
# takes its sleep along, which would otherwise hold the script's output open.
(
  trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
  sleep "$TIME_LIMIT" &
  sleeper=$!
  wait "$sleeper"
  echo "FAIL: the end-to-end tests took longer than $TIME_LIMIT s"
  kill -TERM $$
  [ -s "$WORK/xvfb.pid" ] && kill "$(cat "$WORK/xvfb.pid")" 2>/dev/null
) &
WATCHDOG_PID=$!

STEP=0
ok() {
  STEP=$((STEP + 1))
  printf 'ok %2d  %s\n' "$STEP" "$*"
}
fail() {
  echo "FAIL: $*"
  if [ -s "$WORK/app.err" ]; then
    echo "--- the program's standard error (last lines):"
    tail -n 5 "$WORK/app.err"
  fi
  exit 1
}
# fail_app MESSAGE: fails, telling whether the program is still running.
fail_app() {
  if [ -n "$APP_PID" ] && ! kill -0 "$APP_PID" 2>/dev/null; then
    wait "$APP_PID"
    local status=$?
    APP_PID=""
    fail "$1 (the program ended with status $status)"
  fi
  fail "$1"
}
model() {
  "$PYTHON" -B "$HERE/e2emodel.py" "$@"  # -B: no bytecode files in the source tree
}
# tell COMMAND ARGS...: tells the model what was just done to the program (it keeps its state in
# QUORVEL_E2E_STATE); a model that cannot follow ends the test, with what it said.
tell() {
  model "$@" >"$WORK/model.out" 2>&1 || fail "e2emodel.py $1 failed: $(tail -n 3 "$WORK/model.out")"
}
x() {
  DISPLAY=":$DISPLAY_NUM" xdotool "$@"
}
# act XDOTOOL-ARGS...: an action on the screen that must take place.
act() {
  x "$@" || fail "xdotool $* failed"
}

# ------------------------------------------------------------------------------------------------
# The X server

start_xvfb() {
  local n _
  for n in $(seq 90 190); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    # -noreset: the server would otherwise reset whenever its last client leaves, that is between
    # two runs of the program, and refuse the next program that connects meanwhile.
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 50); do
      if ! kill -0 "$XVFB_PID" 2>/dev/null; then
        break # another server took this number meanwhile
      fi
      if DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
        DISPLAY_NUM=$n
        echo "$XVFB_PID" >"$WORK/xvfb.pid"
        return 0
      fi
      sleep 0.1
    done
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
  done
  fail "could not start Xvfb on any display from :90 to :190"
}

# ------------------------------------------------------------------------------------------------
# The program and its windows

start_app() {
  # Qt's own widget dialogs (no platform theme), no scaling, the default style.
  (cd "$WORK" && exec env -u QT_QPA_PLATFORMTHEME -u QT_STYLE_OVERRIDE -u QT_SCALE_FACTOR \
    -u QT_SCREEN_SCALE_FACTORS -u QT_ENABLE_HIGHDPI_SCALING -u QT_FONT_DPI \
    QT_QPA_PLATFORM=xcb DISPLAY=":$DISPLAY_NUM" "$QUORVEL" >"$WORK/app.out" 2>"$WORK/app.err") &
  APP_PID=$!
}

# Visible windows whose title matches a regular expression.
windows() {
  x search --onlyvisible --name "$1" 2>/dev/null
}

# wait_window REGEX SECONDS: prints the window's id once it is shown.
wait_window() {
  local deadline=$(($(date +%s) + $2)) w
  while [ "$(date +%s)" -le "$deadline" ]; do
    w=$(windows "$1" | head -n 1)
    if [ -n "$w" ]; then
      echo "$w"
      return 0
    fi
    kill -0 "$APP_PID" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# wait_closed REGEX SECONDS
wait_closed() {
  local deadline=$(($(date +%s) + $2))
  while [ "$(date +%s)" -le "$deadline" ]; do
    [ -z "$(windows "$1")" ] && return 0
    sleep 0.2
  done
  return 1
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
  return 0
}

# Gives a window the keyboard focus, as a click on it would.
focus() {
  local _
  for _ in $(seq 1 25); do
    [ "$(x getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    x windowfocus "$1" 2>/dev/null
    sleep 0.1
  done
  fail "could not give the keyboard focus to window $1"
}

FILE_DIALOG='^Welcome to  QUORVEL !  Select File$'
NAME_DIALOG='^Enter new filename$'
MAIN_WINDOW='^QUORVEL 0\.1 by Pelnor  \(.*\)$'

# choose_file PATH: answers the open-file dialog by typing the path and pressing Return.
choose_file() {
  local d
  d=$(wait_window "$FILE_DIALOG" 20) || fail_app "the file dialog did not appear"
  focus "$d"
  act type --delay 15 "$1"
  sleep 0.3
  act key Return
  wait_closed "$FILE_DIALOG" 10 || {
    # A completion list still open takes the first Return.
    act key Return
    wait_closed "$FILE_DIALOG" 5 || fail "the file dialog did not close after typing $1 and Return"
  }
}

# press KEYS: a key press on the main window.
press() {
  focus "$MAIN"
  act key "$1"
}

# drag X1 Y1 X2 Y2: a drag with the left button, with a few moves in between.
drag() {
  local x1=$1 y1=$2 x2=$3 y2=$4
  act mousemove "$x1" "$y1" sleep 0.15 mousedown 1 sleep 0.1 \
    mousemove $((x1 + (x2 - x1) / 4)) $((y1 + (y2 - y1) / 4)) sleep 0.05 \
    mousemove $((x1 + (x2 - x1) / 2)) $((y1 + (y2 - y1) / 2)) sleep 0.05 \
    mousemove "$x2" "$y2" sleep 0.15 mouseup 1
}

# drag_box "X1 Y1 X2 Y2"
drag_box() {
  local x1 y1 x2 y2
  read -r x1 y1 x2 y2 <<<"$1"
  drag "$x1" "$y1" "$x2" "$y2"
}

SHOT=0
# screenshot: takes a screenshot into the file named by SHOT_FILE.
screenshot() {
  SHOT=$((SHOT + 1))
  SHOT_FILE=$(printf '%s/shot-%s-%02d.png' "$WORK" "$SCENARIO" "$SHOT")
  DISPLAY=":$DISPLAY_NUM" import -window root "$SHOT_FILE" || fail "import could not take a screenshot"
}

# see COMMAND ARGS...: takes screenshots until `e2emodel.py COMMAND <shot> ARGS...` passes, for up
# to 10 seconds, since the screen may still be catching up at first. Leaves the check's line in
# SEEN and the screenshot in SHOT_FILE.
see() {
  local cmd=$1 deadline=$(($(date +%s) + 10))
  shift
  while :; do
    screenshot
    SEEN=$(model "$cmd" "$SHOT_FILE" "$@") && return 0
    [ "$(date +%s)" -gt "$deadline" ] && return 1
    sleep 0.3
  done
}

# look COMMAND ARGS...: one screenshot, one check; for checking that something did not change.
look() {
  local cmd=$1
  shift
  screenshot
  SEEN=$(model "$cmd" "$SHOT_FILE" "$@")
}

# wait_file PATH SECONDS
wait_file() {
  local deadline=$(($(date +%s) + $2))
  until [ -s "$1" ]; do
    [ "$(date +%s)" -gt "$deadline" ] && return 1
    sleep 0.2
  done
  sleep 0.3 # let the writer finish
}

# save_region NAME: Alt+S in the regional view, typing NAME into the name dialog.
save_region() {
  local d
  press alt+s
  d=$(wait_window "$NAME_DIALOG" 10) || fail_app "Alt+S in the regional view showed no name dialog"
  focus "$d"
  act key ctrl+a
  act type --delay 15 "$1"
  act key Return
  wait_closed "$NAME_DIALOG" 10 || fail "the name dialog did not close after Return"
  wait_file "$WORK/$1.txt" 10 || fail "Alt+S with the name $1 wrote no $1.txt"
  wait_file "$WORK/$1.png" 10 || fail "Alt+S with the name $1 wrote no $1.png"
}

# png_size FILE WIDTH HEIGHT
png_size() {
  local size
  size=$(identify -format '%w x %h' "$1") || fail "identify cannot read $1"
  [ "$size" = "$2 x $3" ] || fail "$(basename "$1") is $size, expected $2 x $3"
}

# expect_log TEXT: the whole log, compared byte for byte.
expect_log() {
  local want=$WORK/expected-log.txt
  printf '%s' "$1" >"$want"
  [ -f "$WORK/Quorvel_log.txt" ] || fail "no Quorvel_log.txt was written"
  if ! cmp -s "$want" "$WORK/Quorvel_log.txt"; then
    echo "--- expected log / +++ Quorvel_log.txt:"
    diff -u "$want" "$WORK/Quorvel_log.txt" | tail -n +3
    fail "the log is not as expected"
  fi
}

# end_with_alt_e: Alt+E ends the program with status 0.
end_with_alt_e() {
  press alt+e
  wait_exit 10 || fail "the program did not end within 10 s of Alt+E"
  [ "$EXIT_STATUS" -eq 0 ] || fail "Alt+E ended the program with status $EXIT_STATUS, expected 0"
}

# open_main FILE: starts the program and answers the first dialog with FILE.
open_main() {
  start_app
  local d
  d=$(wait_window "$FILE_DIALOG" 20) || fail_app "the program showed no file dialog at start"
  [ -z "$(windows "$MAIN_WINDOW")" ] || fail "the main window is shown before a file was chosen"
  choose_file "$1"
  MAIN=$(wait_window "$MAIN_WINDOW" 20) || fail_app "the main window did not appear after choosing $1"
  local name
  name=$(x getwindowname "$MAIN")
  eval "$(x getwindowgeometry --shell "$MAIN")"
  [ "$X,$Y" = "5,5" ] || fail "the main window is at ($X, $Y), expected (5, 5)"
  tell window "$X" "$Y" "$WIDTH" "$HEIGHT"
  screenshot
  model locate "$SHOT_FILE" >"$WORK/locate.out" || fail "$(cat "$WORK/locate.out")"
  ok "window \"$name\" shown at (5, 5), $WIDTH x $HEIGHT; $(cat "$WORK/locate.out")"
}

# ------------------------------------------------------------------------------------------------

start_xvfb
tell generate "$WORK"
ok "Xvfb on :$DISPLAY_NUM (1920 x 1080); data files gwas.txt (5 chromosomes), single.txt, refused.txt"

# --- Escape at the first dialog --------------------------------------------------------------
SCENARIO=cancel
export QUORVEL_E2E_STATE=$WORK/state-$SCENARIO.json
start_app
d=$(wait_window "$FILE_DIALOG" 20) || fail_app "the program showed no file dialog at start"
focus "$d"
act key Escape
wait_exit 10 || fail "the program did not end after Escape at the first file dialog"
[ "$EXIT_STATUS" -eq 1 ] || fail "Escape at the first dialog: status $EXIT_STATUS, expected 1"
expect_log $'Quorvel 0.1 by Pelnor\n\nInput file problem!\n'
ok "Escape at the first file dialog: status 1, the log reads the banner and \"Input file problem!\""

# --- A refused file --------------------------------------------------------------------------
SCENARIO=refused
export QUORVEL_E2E_STATE=$WORK/state-$SCENARIO.json
rm -f "$WORK/Quorvel_log.txt"
start_app
choose_file "$WORK/refused.txt"
wait_exit 10 || fail "the program did not end after opening refused.txt"
[ "$EXIT_STATUS" -eq 1 ] || fail "refused.txt: status $EXIT_STATUS, expected 1"
[ "$(tail -n 1 "$WORK/Quorvel_log.txt")" = "Non-numeric p-value detected!" ] ||
  fail "refused.txt: the log's last line is \"$(tail -n 1 "$WORK/Quorvel_log.txt")\""
expect_log $'Quorvel 0.1 by Pelnor\n\nNon-numeric p-value detected!\n'
ok "refused.txt (p-value \"abc\"): status 1, the log ends with \"Non-numeric p-value detected!\""

# --- The main road: genome-wide view, pick, save, zoom, unzoom, remove, global, save, exit -----
SCENARIO=main
export QUORVEL_E2E_STATE=$WORK/state-$SCENARIO.json
open_main "$WORK/gwas.txt"
tell open-genome "$WORK/gwas.txt"
see check || fail_app "genome-wide view after opening gwas.txt: $SEEN"
ok "genome-wide view: $SEEN"
tell keep "$SHOT_FILE" "$WORK/genome.rgb"

box=$(model pick-box 3) || fail "$box"
drag_box "$box"
see check || fail_app "after the box over chromosome 3: $SEEN"
ok "box dragged over the middle of chromosome 3 ($box): regional view, $SEEN"

save_region region3
out=$(model table "$WORK/region3.txt") || fail "$out"
ok "Alt+S, name region3: $out"
png_size "$WORK/region3.png" 1536 810
see same-as-png "$WORK/region3.png" || fail_app "$SEEN"
ok "region3.png is 1536 x 810; $SEEN"

box=$(model zoom-box) || fail "$box"
drag_box "$box"
see check || fail_app "after the zoom box: $SEEN"
ok "zoom box ($box): $SEEN"
save_region zoomed
out=$(model table "$WORK/zoomed.txt") || fail "$out"
ok "Alt+S, name zoomed: $out"
see same-as-png "$WORK/zoomed.png" || fail_app "$SEEN"
ok "zoomed.png: $SEEN"

press alt+u
tell unzoom
see check || fail_app "after Alt+U: $SEEN"
out=$SEEN
see same-as-png "$WORK/region3.png" || fail_app "after Alt+U: $SEEN"
ok "Alt+U: $out; the same picture as region3.png"

box=$(model zoom-box) || fail "$box"
drag_box "$box"
see check || fail_app "after the second zoom box: $SEEN"
press alt+r
removed=$(model remove) || fail "e2emodel.py remove failed: $removed"
see check || fail_app "after Alt+R: $SEEN"
ok "zoom again and Alt+R ($removed): $SEEN"
save_region removed
out=$(model table "$WORK/removed.txt") || fail "$out"
ok "Alt+S, name removed: $out"

press alt+g
tell global
see check || fail_app "after Alt+G: $SEEN"
see same-as-kept "$WORK/genome.rgb" "the genome-wide picture after Alt+G" || fail_app "$SEEN"
ok "Alt+G: the genome-wide picture shown at first, unchanged; controls hidden"

press alt+s
wait_file "$WORK/gwas.txt.png" 10 || fail "Alt+S in the genome-wide view wrote no gwas.txt.png"
[ -z "$(windows "$NAME_DIALOG")" ] || fail "Alt+S in the genome-wide view asked for a name"
png_size "$WORK/gwas.txt.png" 1536 810
see same-as-png "$WORK/gwas.txt.png" || fail_app "$SEEN"
ok "Alt+S in the genome-wide view: gwas.txt.png is 1536 x 810; $SEEN"

end_with_alt_e
pick=$(model pick-line) || fail "e2emodel.py pick-line failed: $pick"
expect_log "Quorvel 0.1 by Pelnor

Get GLOBAL
$pick

selected chromosome by getManhattan 3
"
ok "Alt+E: status 0; the log has the pick line \"$pick\""

# --- New File: cancel keeps the view, a one-chromosome file opens its regional view -----------
SCENARIO=newfile
export QUORVEL_E2E_STATE=$WORK/state-$SCENARIO.json
open_main "$WORK/gwas.txt"
tell open-genome "$WORK/gwas.txt"
see same-as-kept "$WORK/genome.rgb" "the genome-wide picture" || fail_app "$SEEN"
tell keep "$SHOT_FILE" "$WORK/before-new-file.rgb"
press alt+n
d=$(wait_window "$FILE_DIALOG" 10) || fail_app "Alt+N showed no file dialog"
focus "$d"
act key Escape
wait_closed "$FILE_DIALOG" 10 || fail "Escape did not close the file dialog"
sleep 0.5
kill -0 "$APP_PID" 2>/dev/null || fail "Escape at a later file dialog ended the program"
look same-as-kept "$WORK/before-new-file.rgb" "the genome-wide picture after Alt+N, Escape" ||
  fail_app "$SEEN"
look check || fail_app "after Alt+N and Escape: $SEEN"
ok "Alt+N, Escape: the program goes on with the genome-wide view unchanged"

press alt+n
choose_file "$WORK/single.txt"
tell open-single "$WORK/single.txt"
see check || fail_app "after Alt+N with single.txt: $SEEN"
ok "Alt+N, single.txt: regional view at once, $SEEN"
tell keep "$SHOT_FILE" "$WORK/single.rgb"
press alt+g
sleep 0.5
look same-as-kept "$WORK/single.rgb" "the picture after Alt+G with a single chromosome" ||
  fail_app "$SEEN"
look check || fail_app "after Alt+G with a single chromosome: $SEEN"
ok "Alt+G with a single chromosome changes nothing"
end_with_alt_e
expect_log $'Quorvel 0.1 by Pelnor\n\nselected chromosome by getManhattan 7\n'
ok "Alt+E: status 0; the log started afresh at each Alt+N and names chromosome 7"

# --- A one-chromosome file at start ----------------------------------------------------------
SCENARIO=single
export QUORVEL_E2E_STATE=$WORK/state-$SCENARIO.json
open_main "$WORK/single.txt"
tell open-single "$WORK/single.txt"
see check || fail_app "single.txt at start: $SEEN"
ok "single.txt at start: regional view at once, $SEEN"
end_with_alt_e
expect_log $'Quorvel 0.1 by Pelnor\n\nselected chromosome by getManhattan 7\n'
ok "Alt+E: status 0; the log reads \"selected chromosome by getManhattan 7\""

echo "all $STEP steps passed in $(($(date +%s) - START)) s"
