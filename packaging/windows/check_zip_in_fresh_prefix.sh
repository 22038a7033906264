#!/usr/bin/env bash
# Checks the Windows zip as a technician meets it: unpacked into a folder of
# its own and run under a Wine prefix made for this check alone, with nothing
# in it but Wine's own files. A simulated device is mapped to COM5; zorit.exe
# must read it, and the panel, started on an X server with --port COM5, must
# show its window, connect, and send channel 1's parameter read when its
# "Считать" button is clicked. A capture of the screen must then show every
# column of the window painted; and on a second X server of 1024 by 768, a
# small workshop screen, the window must lie inside the screen, painted in
# every column.
#   check_zip_in_fresh_prefix.sh ZIP ZORIT_SIM     (run on an X display)
set -euo pipefail
zip=$1
simulator=$2

. "$(dirname "${BASH_SOURCE[0]}")/../../cmake/wine-env.sh"
. "$(dirname "${BASH_SOURCE[0]}")/under_wine.sh"

work=$(mktemp -d)
sim_pid=
panel_pid=
small_x_pid=
cleanup() {
  [[ -n $panel_pid ]] && kill "$panel_pid" 2>/dev/null
  [[ -n $small_x_pid ]] && kill "$small_x_pid" 2>/dev/null
  [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null
  WINEPREFIX=$work/prefix "$wineserver" -k 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

unpack_into_fresh_prefix_with_device_on_com5 "$zip" "$simulator"

# Channel 1's table as text: its device name is the simulated device's.
(cd "$folder" && "$wine" zorit.exe --port COM5 read --channel 1) >"$work/read.out"
grep -q 'CH4' "$work/read.out" || { echo "zorit.exe read no table:" >&2; cat "$work/read.out" >&2; exit 1; }
echo "zorit.exe read channel 1 through COM5"

# Starts the panel on DISPLAY and sets window to its main window's X id.
start_panel() {
  (cd "$folder" && exec "$wine" zorit-panel.exe --port COM5) >"$work/panel.out" 2>&1 &
  panel_pid=$!
  if ! window=$(find_window 'Панель управления Зорит 2V'); then
    echo "the panel showed no window:" >&2
    cat "$work/panel.out" >&2
    exit 1
  fi
}

start_panel
echo "the panel shows its window"
# The window's client area is 847 by 562 at 96 dpi, and "Считать" of channel 1
# is 81 by 25 at (120, 520) in it; the X window around it also holds the
# frame and the caption that Wine draws, the frame as wide on every side.
eval "$(xdotool getwindowgeometry --shell "$window")"
frame=$(((WIDTH - 847) / 2))
caption=$((HEIGHT - 562 - 2 * frame))
# Until the panel shows "Подключено" its tables are greyed and a click does
# nothing, so the click is made again each second until the device sees the
# read (a read changes nothing on the device).
read_request='Request: 01 03 00 00 00 1A C4 01'
for _ in $(seq 30); do
  xdotool mousemove --window "$window" $((frame + 120 + 40)) $((frame + caption + 520 + 12)) click 1
  sleep 1
  grep -q "$read_request" "$work/sim.out" && break
done
if ! grep -q "$read_request" "$work/sim.out"; then
  echo "no click on Считать sent a read; the device saw:" >&2
  cat "$work/sim.out" >&2
  exit 1
fi
echo "the panel read channel 1 through COM5"

# Wine paints only the part of a window that lies within the screen as it
# knows it: a window reaching past the edge keeps a strip the colour of
# whatever was below (black on Xvfb), though the program drew all of it.
check_window_on_screen_and_painted "$window" "on the first screen" "$work/panel.ppm"
echo "every column of the window is painted on the screen"

# The same on a 1024 by 768 screen. Wine's desktop keeps the display it
# started on, so the prefix's programs end first and the next one starts a
# desktop on the small screen. The window's first frames may still be
# unpainted, so the capture is taken again until it is whole.
kill "$panel_pid" 2>/dev/null || true
panel_pid=
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
exec 3>"$work/small-display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
small_x_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [[ -s $work/small-display ]] && break
  sleep 0.1
done
export DISPLAY=:$(head -n1 "$work/small-display")
start_panel
painted=0
for _ in $(seq 20); do
  if check_window_on_screen_and_painted "$window" "on a 1024x768 screen" "$work/small.ppm" 2>"$work/small.err"; then
    painted=1
    break
  fi
  sleep 0.5
done
if ((!painted)); then
  cat "$work/small.err" >&2
  exit 1
fi
echo "on a 1024x768 screen the window lies inside the screen, every column painted"
