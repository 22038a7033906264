# Shared by the scripts that run Windows programs under Wine (wine-run beside
# this file, and the Windows zip's check): sourced, not run. Finds Wine, sets
# it up quiet and without prompts, and waits for a simulated device's port.

find_wine_tool() {
  local name
  for name in "$@"; do
    if command -v "$name" >/dev/null; then command -v "$name"; return; fi
    # Debian's wine64 package keeps its programs out of PATH.
    if [[ -x /usr/lib/wine/$name ]]; then echo "/usr/lib/wine/$name"; return; fi
  done
  echo "$(basename "$0"): no Wine found (Debian package wine64)" >&2
  exit 2
}
wine=$(find_wine_tool wine wine64)
wineserver=$(find_wine_tool wineserver)

export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs .NET or HTML, so Wine never asks.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

# Waits for the first line of zorit-sim (process pid, output in file out),
# "Port: PATH", and prints PATH.
port_of_sim() {
  local out=$1 pid=$2 tries=0 line
  while (( tries < 500 )); do
    line=$(head -n 1 "$out" 2>/dev/null || true)
    if [[ $line == Port:\ * ]]; then echo "${line#Port: }"; return; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
    tries=$((tries + 1))
  done
  echo "$(basename "$0"): zorit-sim gave no port" >&2
  exit 2
}
