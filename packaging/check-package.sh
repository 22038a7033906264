#!/usr/bin/env bash
# Builds the two .debs from a configured and built tree, then checks them the
# way a user's machine will meet them: the file names, the files each
# installs, the dependencies apt will pull in (none of Qt for the command
# line, which a production line's PC without a screen installs alone), the
# menu entry, the manual pages, the programs themselves once unpacked, and
# lintian's verdict on each.
#
# usage: check-package.sh --build-dir DIR --out-dir DIR --cli-name NAME --panel-name NAME --version VERSION [--cpack CPACK]
set -euo pipefail

usage="usage: $0 --build-dir DIR --out-dir DIR --cli-name NAME --panel-name NAME --version VERSION [--cpack CPACK]"
build_dir='' out_dir='' cli_name='' panel_name='' version='' cpack=cpack
while [[ $# -gt 0 ]]; do
  case $1 in
    --build-dir) build_dir=$2 ;;
    --out-dir) out_dir=$2 ;;
    --cli-name) cli_name=$2 ;;
    --panel-name) panel_name=$2 ;;
    --version) version=$2 ;;
    --cpack) cpack=$2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift 2
done
if [[ -z $build_dir || -z $out_dir || -z $cli_name || -z $panel_name || -z $version ]]; then
  echo "$usage" >&2
  exit 2
fi
# cmake from the same installation as cpack, to install the tree as it is.
cmake=cmake
[[ $cpack != */* ]] || cmake=$(dirname "$cpack")/cmake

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
cli_deb=$out_dir/${cli_name}_${version}_${arch}.deb
panel_deb=$out_dir/${panel_name}_${version}_${arch}.deb
written=$(find "$out_dir" -maxdepth 1 -name '*.deb' -printf '%f\n' | sort)
expected=$(printf '%s\n' "$(basename "$cli_deb")" "$(basename "$panel_deb")" | sort)
if [[ ! -f $cli_deb || ! -f $panel_deb ]]; then
  echo "FAIL: cpack did not write $cli_deb and $panel_deb; it wrote:" >&2
  ls -l "$out_dir" >&2
  exit 1
fi
[[ $written == "$expected" ]] || fail "cpack wrote the packages '${written//$'\n'/ }', not '${expected//$'\n'/ }'"

# --- control fields ----------------------------------------------------------

field() { dpkg-deb -f "$1" "$2"; }
# One package name per line, without versions or alternatives.
dependency_names() {
  tr ',|' '\n' <<<"$1" | sed -E 's/\(.*\)//; s/:.*//; s/^ +//; s/ +$//' | sort -u
}

for deb in "$cli_deb" "$panel_deb"; do
  name=$(basename "$deb" | cut -d_ -f1)
  [[ $(field "$deb" Package) == "$name" ]] || fail "$deb: Package is '$(field "$deb" Package)', not '$name'"
  [[ $(field "$deb" Version) == "$version" ]] || fail "$deb: Version is '$(field "$deb" Version)', not '$version'"
  [[ $(field "$deb" Architecture) == "$arch" ]] || fail "$deb: Architecture is '$(field "$deb" Architecture)', not '$arch'"
  if grep -E -- '-dev$' <<<"$(dependency_names "$(field "$deb" Depends)")"; then
    fail "$name depends on development packages"
  fi
done

cli_depends=$(field "$cli_deb" Depends)
panel_depends=$(field "$panel_deb" Depends)
echo "$cli_name Depends: $cli_depends"
echo "$panel_name Depends: $panel_depends"
cli_depends_names=$(dependency_names "$cli_depends")
panel_depends_names=$(dependency_names "$panel_depends")

# The command line goes onto machines without a screen: nothing of Qt, and
# nothing beyond the C and C++ runtimes it links and SQLite, which keeps the
# calibration records (the t64 suffix of newer releases either way).
if grep -i 'qt' <<<"$cli_depends_names"; then
  fail "$cli_name depends on Qt"
fi
while read -r dependency; do
  grep -qxE 'libc6|libstdc\+\+6|libgcc-s1|libsqlite3-0(t64)?' <<<"$dependency" ||
    fail "$cli_name depends on $dependency, which is neither a C or C++ runtime nor SQLite"
done <<<"$cli_depends_names"
for wanted in 'libc6' 'libsqlite3-0(t64)?'; do
  grep -qxE "$wanted" <<<"$cli_depends_names" || fail "$cli_name Depends lacks $wanted"
done

# The panel comes with the command line of exactly its own version.
tr ',' '\n' <<<"$panel_depends" | sed -E 's/^ +//; s/ +$//' | grep -qxF "$cli_name (= $version)" ||
  fail "$panel_name Depends lacks '$cli_name (= $version)'"
# The Qt 6 Widgets library package is renamed with a t64 suffix on newer
# releases; either is fine.
for wanted in 'libc6' 'libqt6widgets6(t64)?' 'fonts-liberation' 'qt6-qpa-plugins' 'qt6-translations-l10n'; do
  grep -qxE "$wanted" <<<"$panel_depends_names" || fail "$panel_name Depends lacks $wanted"
done

# apt must be able to resolve every dependency from what this release offers:
# the command line alone, and the panel with it.
if ! resolution=$(apt-get install --simulate -q "$cli_deb" 2>&1); then
  fail "apt cannot install $cli_name alone: $resolution"
fi
if ! resolution=$(apt-get install --simulate -q "$cli_deb" "$panel_deb" 2>&1); then
  fail "apt cannot install $panel_name with $cli_name: $resolution"
fi

# --- files -------------------------------------------------------------------

# The files (not directories) a package installs, one a line, sorted.
package_files() { dpkg-deb -c "$1" | awk '{print $NF}' | grep -v '/$' | sort; }

# Each package installs exactly its own files, so the two never claim the same
# path and neither carries what belongs to the other.
check_files() {
  local deb=$1 name actual wanted path
  shift
  name=$(field "$deb" Package)
  actual=$(package_files "$deb")
  wanted=$(printf '%s\n' "$@" | sort)
  for path in $wanted; do
    grep -qxF "$path" <<<"$actual" || fail "$name lacks $path"
  done
  for path in $actual; do
    grep -qxF "$path" <<<"$wanted" || fail "$name installs $path, which is not its own"
  done
}
check_files "$cli_deb" \
  ./usr/bin/zorit \
  ./usr/share/bash-completion/completions/zorit \
  ./usr/share/man/man1/zorit.1.gz \
  "./usr/share/doc/$cli_name/copyright" \
  "./usr/share/doc/$cli_name/changelog.gz"
check_files "$panel_deb" \
  ./usr/bin/zorit-panel \
  ./usr/bin/zorit-sim \
  ./usr/share/applications/zorit-panel.desktop \
  ./usr/share/icons/hicolor/scalable/apps/zorit-panel.svg \
  ./usr/share/man/man1/zorit-panel.1.gz \
  ./usr/share/man/man1/zorit-sim.1.gz \
  "./usr/share/doc/$panel_name/copyright" \
  "./usr/share/doc/$panel_name/changelog.gz"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

# Everything the build installs is in one of the two packages: a file
# installed without naming its package would be left out of both.
installed=$root/installed
DESTDIR=$installed "$cmake" --install "$build_dir" --prefix /usr >/dev/null
installed_files=$(cd "$installed" && find . ! -type d | sort)
packaged_files=$({ package_files "$cli_deb"; package_files "$panel_deb"; } | sort)
for path in $installed_files; do
  grep -qxF "$path" <<<"$packaged_files" || fail "the build installs $path, which neither package carries"
done
rm -rf "$installed"

# Both packages unpacked into one tree, as on a machine with the panel.
dpkg -x "$cli_deb" "$root"
dpkg -x "$panel_deb" "$root"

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

# Every library a program names directly must come from a package its own
# .deb depends on, or apt on a clean machine would leave the program unable to
# start.
check_libraries() {
  local program=$1 depends_names=$2 resolved needed lib path owner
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
    elif ! grep -qxF "$owner" <<<"$depends_names"; then
      fail "$(basename "$program") needs $lib from $owner, which its package's Depends does not name"
    fi
  done
}

check_programs() {
  local depends_names=$1 program
  shift
  for program in "$@"; do
    if [[ -x $root/usr/bin/$program ]]; then
      check_libraries "$root/usr/bin/$program" "$depends_names"
    fi
  done
}
check_programs "$cli_depends_names" zorit
check_programs "$panel_depends_names" zorit-panel zorit-sim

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
  for command in '' ports read write poll calibrate bump; do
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

for deb in "$cli_deb" "$panel_deb"; do
  lintian_report=$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)
  [[ -z $lintian_report ]] || echo "$lintian_report"
  if grep -q '^E: ' <<<"$lintian_report"; then
    fail "lintian reports errors for $(field "$deb" Package)"
  fi
done

if [[ $failures -gt 0 ]]; then
  echo "$failures check(s) failed for $cli_deb and $panel_deb" >&2
  exit 1
fi
echo "$cli_deb, $panel_deb: all checks passed"
