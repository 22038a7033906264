# Shared by the scripts that look at Windows programs under Wine on an X
# server (the zip's check, the README's picture of the trend): sourced, not
# run. A window is taken from a capture of the whole screen (xwd), so what is
# seen is what Wine put on the screen, not what the program drew for itself.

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
