#!/usr/bin/env bash
# Builds the .deb from a configured and built tree, then checks it the way a
# user's machine will meet it: the file name, the files it installs, the
# dependencies apt will pull in, the menu entry, the manual pages, the
# programs themselves once unpacked, and lintian's verdict.
#
# usage: check-package.sh --build-dir DIR --out-dir DIR --name NAME --version VERSION [--cpack CPACK]
set -euo pipefail

build_dir='' out_dir='' name='' version='' cpack=cpack
while [[ $# -gt 0 ]]; do
  case $1 in
    --build-dir) build_dir=$2 ;;
    --out-dir) out_dir=$2 ;;
    --name) name=$2 ;;
    --version) version=$2 ;;
    --cpack) cpack=$2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift 2
done
if [[ -z $build_dir || -z $out_dir || -z $name || -z $version ]]; then
  echo "usage: $0 --build-dir DIR --out-dir DIR --name NAME --version VERSION [--cpack CPACK]" >&2
  exit 2
fi

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# --- build -----------------------------------------------------------------

rm -rf "$out_dir"
mkdir -p "$out_dir"
(cd "$build_dir" && "$cpack" -G DEB --config CPackConfig.cmake -B "$out_dir")

arch=$(dpkg --print-architecture)
deb=$out_dir/${name}_${version}_${arch}.deb
if [[ ! -f $deb ]]; then
  echo "FAIL: cpack did not write $deb; it wrote:" >&2
  ls -l "$out_dir" >&2
  exit 1
fi

# --- control fields ----------------------------------------------------------

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == "$name" ]] || fail "Package is '$(field Package)', not '$name'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', not '$version'"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture is '$(field Architecture)', not '$arch'"

depends=$(field Depends)
echo "Depends: $depends"
# One package name per line, without versions or alternatives.
depends_names=$(tr ',|' '\n' <<<"$depends" | sed -E 's/\(.*\)//; s/:.*//; s/^ +//; s/ +$//' | sort -u)
has_depend() { grep -qxF "$1" <<<"$depends_names"; }
# The Qt 6 Widgets library package is renamed with a t64 suffix on newer
# releases; either is fine.
for wanted in 'libc6' 'libqt6widgets6(t64)?' 'fonts-liberation' 'qt6-qpa-plugins'; do
  grep -qxE "$wanted" <<<"$depends_names" || fail "Depends lacks $wanted"
done
if grep -E -- '-dev$' <<<"$depends_names"; then
  fail "Depends names development packages"
fi

# apt must be able to resolve every dependency from what this release offers.
if ! resolution=$(apt-get install --simulate -q "$deb" 2>&1); then
  fail "apt cannot install the package: $resolution"
fi

# --- files -------------------------------------------------------------------

listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in \
  ./usr/bin/zorit-panel \
  ./usr/bin/zorit-sim \
  ./usr/bin/zorit \
  ./usr/share/bash-completion/completions/zorit \
  ./usr/share/applications/zorit-panel.desktop \
  ./usr/share/icons/hicolor/scalable/apps/zorit-panel.svg \
  ./usr/share/man/man1/zorit-panel.1.gz \
  ./usr/share/man/man1/zorit-sim.1.gz \
  ./usr/share/man/man1/zorit.1.gz \
  ./usr/share/doc/zorit-panel/copyright \
  ./usr/share/doc/zorit-panel/changelog.gz; do
  grep -qxF "$path" <<<"$listing" || fail "the package lacks $path"
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

# --- the menu entry and its icon -----------------------------------------------

desktop=$root/usr/share/applications/zorit-panel.desktop
if [[ -f $desktop ]]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the menu entry"
  entry() { sed -n "s/^$1=//p" "$desktop"; }
  [[ $(entry Name) == 'Панель управления Зорит 2V' ]] || fail "the menu entry is named '$(entry Name)'"
  [[ $(entry Terminal) == false ]] || fail "the menu entry opens a terminal"
  exec_program=$(entry Exec | awk '{print $1}')
  [[ -x $root/usr/bin/$exec_program ]] || fail "the menu entry starts '$exec_program', which the package does not install"
  icon=$root/usr/share/icons/hicolor/scalable/apps/$(entry Icon).svg
  if [[ -f $icon ]]; then
    xmllint --noout "$icon" || fail "the icon is not well-formed SVG"
  else
    fail "the menu entry's icon '$(entry Icon)' is not in the package"
  fi
fi

# --- the programs --------------------------------------------------------------

# Every library a program names directly must come from a package the .deb
# depends on, or apt on a clean machine would leave the program unable to start.
check_libraries() {
  local program=$1 resolved needed lib path owner
  resolved=$(ldd "$program")
  if grep -q 'not found' <<<"$resolved"; then
    fail "$(basename "$program") needs libraries this machine lacks: $(grep 'not found' <<<"$resolved")"
    return
  fi
  needed=$(objdump -p "$program" | awk '$1 == "NEEDED" {print $2}')
  for lib in $needed; do
    path=$(awk -v lib="$lib" '$1 == lib {print $3}' <<<"$resolved")
    owner=
    if [[ -n $path ]]; then
      # The same library may be registered under /lib or /usr/lib.
      owner=$({ dpkg -S "$path" || dpkg -S "${path#/usr}" || dpkg -S "/usr$path"; } 2>/dev/null | head -n1 || true)
      owner=${owner%%:*}
    fi
    if [[ -z $owner ]]; then
      fail "$(basename "$program") needs $lib ($path), which no installed package owns"
    elif ! has_depend "$owner"; then
      fail "$(basename "$program") needs $lib from $owner, which Depends does not name"
    fi
  done
}

for program in zorit-panel zorit zorit-sim; do
  binary=$root/usr/bin/$program
  [[ -x $binary ]] || continue
  check_libraries "$binary"
done

# --- manual pages --------------------------------------------------------------

for page in zorit-panel zorit zorit-sim; do
  source=$root/usr/share/man/man1/$page.1.gz
  [[ -f $source ]] || continue
  warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$source" 2>&1 >/dev/null || true)
  [[ -z $warnings ]] || fail "man warns about $page(1): $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$source" 2>/dev/null | col -bx)
  # shellcheck disable=SC2016 # the page shows $USER for the reader's shell to expand
  grep -qF 'sudo usermod -aG dialout $USER' <<<"$text" || fail "$page(1) does not say how to join the dialout group"
  if [[ $page == zorit-sim ]]; then
    sim_page_text=$text
  elif [[ $page == zorit ]]; then
    zorit_page_text=$text
  fi
done

sim_start_timeout_s=10

# The port from the first line of the simulator's output; nothing while that
# line is incomplete, since the path may still be on its way.
first_line_port() {
  if [[ $(wc -l <"$1") -ge 1 ]]; then
    sed -n '1s/^Port: //p' "$1"
  fi
}

# Starts the unpacked simulator with the given options, waits for the port it
# prints, checks that the port is a terminal, and ends it.
check_sim_starts() {
  local output pid port='' deadline=$((SECONDS + sim_start_timeout_s))
  # A fresh file each time: the one before may still hold an ended run's port.
  output=$(mktemp -p "$root" sim-output.XXXXXX)
  "$sim" "$@" >"$output" 2>&1 &
  pid=$!
  while [[ -z $port && $SECONDS -lt $deadline ]] && kill -0 "$pid" 2>/dev/null; do
    port=$(first_line_port "$output")
    [[ -n $port ]] || sleep 0.05
  done
  [[ -n $port ]] || port=$(first_line_port "$output")
  if [[ -z $port ]]; then
    fail "zorit-sim $* printed no port: $(cat "$output")"
  elif [[ ! -c $port ]]; then
    fail "zorit-sim $* printed '$port', which is not a terminal"
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# The simulator's manual page and its own --help must name the same options.
sim=$root/usr/bin/zorit-sim
if [[ -x $sim && -n ${sim_page_text:-} ]]; then
  if help=$("$sim" --help 2>&1); then
    help_options=$(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u)
    page_options=$(grep -oE -- '--[a-z][a-z-]*' <<<"$sim_page_text" | sort -u)
    [[ -n $help_options ]] || fail "zorit-sim --help names no options"
    [[ $help_options == "$page_options" ]] ||
      fail "zorit-sim --help names options '${help_options//$'\n'/ }', its manual page '${page_options//$'\n'/ }'"
    # Every fault the simulator offers is described in its manual page, and
    # the packaged simulator starts with it and opens its pseudo-terminal.
    help_faults=$(awk '/^  --/ { in_faults = ($1 == "--fault"); next } in_faults { print $1 }' <<<"$help")
    [[ -n $help_faults ]] || fail "zorit-sim --help lists no faults"
    for fault in $help_faults; do
      grep -qE "^ +$fault +[a-z]" <<<"$sim_page_text" || fail "zorit-sim(1) does not describe the fault '$fault'"
      check_sim_starts --fault "$fault" --channel 2
    done
  else
    fail "zorit-sim --help failed: $help"
  fi
fi

# The command line: every command has its --help, and every option it names
# is in the manual page; the completion script is valid bash; and the packaged
# program reads the packaged simulator's parameters.
zorit=$root/usr/bin/zorit
if [[ -x $zorit && -n ${zorit_page_text:-} ]]; then
  for command in '' ports read write poll calibrate; do
    # shellcheck disable=SC2086 # no command stands for the program's own help
    if command_help=$("$zorit" $command --help 2>&1); then
      while read -r option; do
        grep -qF -- "$option" <<<"$zorit_page_text" || fail "zorit(1) does not describe $option of 'zorit $command'"
      done < <(grep -oE -- '--[a-z][a-z-]*' <<<"$command_help" | sort -u)
    else
      fail "zorit $command --help failed: $command_help"
    fi
  done
  bash -n "$root/usr/share/bash-completion/completions/zorit" || fail "the bash completion is not valid bash"
  if [[ -x $sim ]]; then
    output=$(mktemp -p "$root" sim-output.XXXXXX)
    "$sim" >"$output" 2>&1 &
    sim_pid=$!
    port='' deadline=$((SECONDS + sim_start_timeout_s))
    while [[ -z $port && $SECONDS -lt $deadline ]]; do
      port=$(first_line_port "$output")
      [[ -n $port ]] || sleep 0.05
    done
    table=$("$zorit" --port "$port" --decimal-separator . read --channel 1 2>&1) ||
      fail "the packaged zorit could not read the simulator: $table"
    grep -qxF $'Название\tCH4' <<<"$table" || fail "zorit read printed no name row: $table"
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
fi

# --- lintian -------------------------------------------------------------------

lintian_report=$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)
[[ -z $lintian_report ]] || echo "$lintian_report"
if grep -q '^E: ' <<<"$lintian_report"; then
  fail "lintian reports errors"
fi

if [[ $failures -gt 0 ]]; then
  echo "$failures check(s) failed for $deb" >&2
  exit 1
fi
echo "$deb: all checks passed"
