# Shared by the scripts that look at Windows programs under Wine on an X
# server (the zip's check, the README's picture of the trend): sourced, not
# run, after cmake/wine-env.sh and with $work set. A window is taken from a capture of the whole screen (xwd), so what is
# seen is what Wine put on the screen, not what the program drew for itself.

# The zip unpacked into $work/unpacked (its folder in $folder) and a Wine
# prefix of its own in $work/prefix, with nothing in it but Wine's files;
# the simulated device, started with --trace (its pid in $sim_pid, its
# output in $work/sim.out), on COM5 of that prefix.
unpack_into_fresh_prefix_with_device_on_com5() {
  local zip=$1 simulator=$2 port
  unzip -q "$zip" -d "$work/unpacked"
  folder=$(find "$work/unpacked" -mindepth 1 -maxdepth 1 -type d)
  export WINEPREFIX=$work/prefix
  "$wine" wineboot -i >/dev/null 2>&1
  "$wineserver" -w
  "$simulator" --trace >"$work/sim.out" 2>&1 &
  sim_pid=$!
  port=$(port_of_sim "$work/sim.out" "$sim_pid")
  ln -s "$port" "$WINEPREFIX/dosdevices/com5"
}

# Prints the id of the first window whose name begins with name, searched
# again and again for a minute rather than with --sync: Wine makes and
# drops windows while a program starts, and xdotool gives up with an X
# error when one of them goes while it looks at it. Fails when none shows.
find_window() {
  local name=$1 found=
  for _ in $(seq 120); do
    found=$(xdotool search --name "^$name" 2>/dev/null | head -n1) || true
    [[ -n $found ]] && { echo "$found"; return 0; }
    sleep 0.5
  done
  return 1
}

# Writes window (an X window id) as a PPM file, 8 bits a sample.
capture_window_ppm() {
  local window=$1 out=$2
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xwd -root -silent | xwdtopnm 2>/dev/null | pamcut -left "$X" -top "$Y" -width "$WIDTH" \
    -height "$HEIGHT" | pamdepth 255 >"$out"
}

# Prints how many columns of a PPM file are black from top to bottom. On
# Xvfb a part of a window that nothing painted is black; the panel's own
# grey, white and text never fill a whole column with black.
unpainted_columns() {
  pnmtoplainpnm "$1" | awk '
    NR == 1 || NR == 3 { next }
    NR == 2 { width = $1; next }
    { for (i = 1; i <= NF; i++) { if ($i > 0) lit[int(n / 3) % width] = 1; n++ } }
    END { for (c = 0; c < width; c++) if (!(c in lit)) unlit++; print unlit + 0 }'
}

# Fails, naming what, when window reaches past the screen or has a column
# that was never painted.
check_window_on_screen_and_painted() {
  local window=$1 what=$2 picture=$3 screen_width screen_height unlit
  read -r screen_width screen_height < <(xdotool getdisplaygeometry)
  eval "$(xdotool getwindowgeometry --shell "$window")"
  if ((X < 0 || Y < 0 || X + WIDTH > screen_width || Y + HEIGHT > screen_height)); then
    echo "$what: the window (${WIDTH}x$HEIGHT at $X,$Y) reaches past the ${screen_width}x$screen_height screen" >&2
    return 1
  fi
  capture_window_ppm "$window" "$picture"
  unlit=$(unpainted_columns "$picture")
  if ((unlit > 0)); then
    echo "$what: $unlit of the window's $WIDTH columns were never painted on the screen" >&2
    return 1
  fi
}
