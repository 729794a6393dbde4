#!/usr/bin/env bash
# The program as a person meets it on a desktop: a virtual X server with a window manager (openbox), the window
# driven with xdotool. Steps: Alt+I, a row clicked and Enter, a double-click on a row, the scroll bar's thumb
# dragged to the end, the window resized. The screen after each step goes to OUT_DIR/NN-step.png; the demo
# savers note every launch in OUT_DIR/launches.txt. The table is one of 60 records made in OUT_DIR/table, every
# EXENAME a demo saver beside the program.
# Usage: scripts/xvfb_desktop_run.sh OUT_DIR [BUILD_DIR]
# Ends with 1 when a step did not do what it should (the reason on standard error).
set -euo pipefail
out=$(realpath -m "${1:?usage: scripts/xvfb_desktop_run.sh OUT_DIR [BUILD_DIR]}")
build=$(realpath -m "${2:-$(dirname "$0")/../build/default}")
bin=$build/app/velmora
ordane=$build/tools/ordane
[ -x "$bin" ] && [ -x "$ordane" ] || { echo "build first: cmake --build --preset default" >&2; exit 1; }
for tool in xvfb-run openbox xdotool xwd xwdtopnm pnmtopng; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
rm -rf "$out"
mkdir -p "$out/table"
savers=(STARS TOASTERS AQUA MYSTIFY MAZE PIPES AURORA CLOCK RAIN FIREWORK BOUNCE DRIZZLE)
{
  echo "TITLE,EXENAME"
  for i in $(seq 1 60); do echo "Saver number $i,${savers[$(( (i - 1) % ${#savers[@]} ))]}.SCR"; done
} > "$out/table/rows.csv"
(cd "$out/table" &&
  "$ordane" create file0feed.dbf --version 0x03 --fields "TITLE C(55); EXENAME C(55)" >/dev/null &&
  "$ordane" import file0feed.dbf --from rows.csv >/dev/null &&
  "$ordane" index file0feed.dbf --create TITLE.NDX --tag TITLE --key TITLE >/dev/null)

unset QT_QPA_PLATFORM
export VELMORA_SAVER_MARKER=$out/launches.txt
# Display numbers from a random start: runs started together do not race for the same free number.
xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 800x640x24" bash -c '
  set -euo pipefail
  bin=$1 out=$2
  # The screen at a failure goes to failed.png, beside the steps that worked.
  fail() {
    xwd -root -silent 2>/dev/null | xwdtopnm 2>/dev/null | pnmtopng > "$out/failed.png" 2>/dev/null || true
    echo "$*" >&2
    exit 1
  }
  # The screen as a PNG; a window that closes while the screen is read fails the read, which is tried again.
  shot() {
    for _ in 1 2 3 4 5; do
      if xwd -root -silent 2>/dev/null | xwdtopnm 2>/dev/null | pnmtopng > "$out/$1.png" 2>/dev/null &&
         [ -s "$out/$1.png" ]; then
        return 0
      fi
      sleep 0.3
    done
    fail "the screen could not be read for $1"
  }
  # Polls until the command succeeds (at most 10 seconds).
  wait_for() { for _ in $(seq 1 100); do if eval "$1"; then return 0; fi; sleep 0.1; done; return 1; }
  launches() { [ -f "$VELMORA_SAVER_MARKER" ] && wc -l < "$VELMORA_SAVER_MARKER" || echo 0; }
  # Runs the input until the launch count reaches n: on a loaded machine the window manager may hand the focus
  # over late, so the input is given again (with the window in front) up to three times.
  until_launch() {
    local n=$1 input=$2
    for _ in 1 2 3; do
      eval "$input"
      for _ in $(seq 1 50); do [ "$(launches)" -ge "$n" ] && return 0; sleep 0.1; done
      xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
    done
    return 1
  }
  settle() { sleep 0.6; }
  # A demo saver shows its window for a moment: the next step waits until it has gone and Velmora is in front.
  saver_gone() {
    wait_for "xdotool search --name \"[.]SCR\$\" >/dev/null 2>&1" || true
    wait_for "! xdotool search --name \"[.]SCR\$\" >/dev/null 2>&1" || fail "a demo saver window stayed"
    xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
    settle
  }

  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 1
  # Say where the window stands before the window manager takes it.
  "$bin" "$out/table" 2> "$out/velmora.err" &
  app=$!
  trap "kill $app $wm 2>/dev/null || true" EXIT
  # Only the shown window: Qt keeps a hidden 1x1 window of the same title.
  win=$(xdotool search --sync --onlyvisible --name "^Velmora\$" | head -1)
  # The window manager may still be starting: activation is asked for until the window is the active one.
  wait_for "xdotool windowactivate \"\$win\" >/dev/null 2>&1 && [ \"\$(xdotool getactivewindow 2>/dev/null)\" = \"\$win\" ]" ||
    fail "the window manager did not activate the window"
  settle
  shot 01-start

  until_launch 1 "xdotool key alt+i" || fail "Alt+I started nothing"
  settle
  shot 02-alt-i
  saver_gone

  # Row 3 of the grid: grid at 16,16, frame 2, title row 18 and rows 17 high with their lines.
  until_launch 2 "xdotool mousemove --window $win 80 78 click 1; sleep 0.2; xdotool key Return" ||
    fail "Enter on a row started nothing"
  grep -q "^AQUA.SCR" "$VELMORA_SAVER_MARKER" || fail "Enter did not start the third row (AQUA.SCR)"
  settle
  shot 03-enter-on-row-3
  saver_gone

  until_launch 3 "xdotool mousemove --window $win 80 129 click --repeat 2 --delay 60 1" ||
    fail "a double-click on a row started nothing"
  grep -q "^PIPES.SCR" "$VELMORA_SAVER_MARKER" || fail "the double-click did not start the sixth row (PIPES.SCR)"
  settle
  shot 04-double-click-row-6
  saver_gone

  # The thumb of the vertical bar (right edge of the grid), brought to the top with Ctrl+Home, dragged to the
  # bottom of its track.
  xdotool key ctrl+Home
  settle
  xdotool mousemove --window "$win" 376 50
  sleep 0.2
  xdotool mousedown 1
  for y in $(seq 60 20 440); do xdotool mousemove --window "$win" 376 "$y"; sleep 0.05; done
  sleep 0.2
  xdotool mouseup 1
  settle
  shot 05-thumb-at-end
  until_launch 4 "xdotool key alt+i" || fail "Alt+I after the thumb drag started nothing"
  tail -1 "$VELMORA_SAVER_MARKER" | grep -q "^DRIZZLE.SCR" || fail "the thumb drag did not reach the last record"
  saver_gone

  xdotool windowsize "$win" 640 560
  settle
  shot 06-resized
  until_launch 5 "xdotool key alt+i" || fail "Alt+I after the resize started nothing"
  settle
  shot 07-resized-alt-i
  kill -0 "$app" || fail "the program ended"
' _ "$bin" "$out"
echo "Screens of the run are in $out"
