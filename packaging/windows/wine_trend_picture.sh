#!/usr/bin/env bash
# Takes the README's picture of the trend under Wine: the zip's panel in a fresh Wine prefix on the X server of DISPLAY, polling the simulated device through COM5, its trend open, cut from a capture of the screen.
#   wine_trend_picture.sh ZIP ZORIT_SIM PICTURE.png   (run on an X display, e.g. under xvfb-run -a)
set -euo pipefail
zip=$1
simulator=$2
picture=$3

here=$(dirname "${BASH_SOURCE[0]}")
. "$here/../../cmake/wine-env.sh"
. "$here/under_wine.sh"

work=$(mktemp -d)
sim_pid=
panel_pid=
cleanup() {
  [[ -n $panel_pid ]] && kill "$panel_pid" 2>/dev/null
  [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null
  WINEPREFIX=$work/prefix "$wineserver" -k 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

unpack_into_fresh_prefix_with_device_on_com5 "$zip" "$simulator"

# The window of the panel, or the reason it showed none.
panel_window() {
  find_window "$1" || { echo "no window \"$1\"" >&2; cat "$work/panel.out" >&2; exit 1; }
}

(cd "$folder" && exec "$wine" zorit-panel.exe --port COM5) >"$work/panel.out" 2>&1 &
panel_pid=$!
window=$(panel_window 'Панель управления Зорит 2V')
eval "$(xdotool getwindowgeometry --shell "$window")"
# The client area is 847 by 562; anything more is the frame and the caption
# that Wine draws around it.
frame=$(((WIDTH - 847) / 2))
caption=$((HEIGHT - 562 - 2 * frame))

# "Считывать измерения" (its box at 574, 472 in the client area) does
# nothing while the panel is still connecting, so it is clicked again until
# the device sees polls; a poll comes each second once it is ticked.
requests() { grep -c '^Request:' "$work/sim.out" || true; }
polling=0
for _ in $(seq 15); do
  before=$(requests)
  xdotool mousemove --window "$window" $((frame + 574)) $((frame + caption + 472)) click 1
  sleep 2.5
  if (($(requests) > before + 1)); then
    polling=1
    break
  fi
done
((polling)) || { echo "ticking the poll box started no polls" >&2; cat "$work/sim.out" >&2; exit 1; }

# Both channels' "Считать" (at 120, 520 and 320, 520, 81 by 25): the trend
# names each axis after the device once its parameters are read.
for x in 120 320; do
  xdotool mousemove --window "$window" $((frame + x + 40)) $((frame + caption + 520 + 12)) click 1
  sleep 1
done
# The clicks gave the window the keyboard; Ctrl+T opens the trend.
xdotool key ctrl+t
trend=$(panel_window 'Тренд')
# Under Wine on an X server without a window manager the trend, a window
# owned by the main one, stays black on the screen until the X server moves
# it (the exchange log, a window of its own, does not); a move from outside
# makes Wine put the whole window on the screen.
sleep 1
xdotool windowmove "$trend" 40 40
sleep 8
check_window_on_screen_and_painted "$trend" "the trend" "$work/trend.ppm"
pnmtopng -compression 9 "$work/trend.ppm" >"$picture"
echo "the trend after $(requests) requests: $picture"
