#!/usr/bin/env bash
# The licence check against a program as built, then with one more library
# pretended into its link, owned by a package whose copyright file the test
# writes: the check must pass the program as it is and fail it exactly when
# the added library is under the GPL alone.
#
#   check-licences-test.sh CHECK_SCRIPT PROGRAM
set -euo pipefail

check=$1
program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

expect() {
  local name=$1 want=$2 got=0
  shift 2
  "$check" "$@" >"$work/out" 2>&1 || got=$?
  if [[ $got -ne $want ]]; then
    echo "FAIL $name: exit $got, expected $want"
    cat "$work/out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# A package named after the case, with a copyright file holding text.
fake_package() {
  mkdir -p "$work/doc/$1"
  cat >"$work/doc/$1/copyright"
}

dep5() {
  printf 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n\n'
  printf 'Files: *\nCopyright: someone\nLicense: %s\n' "$1"
}

expect "the program as built" 0 "$program"

# name, the copyright text, the check's expected exit.
dep5 "GPL-3+" | fake_package gpl-only
dep5 "GPL-3 with Qt-1.0 exception" | fake_package gpl-exception
dep5 "LGPL-2.1+" | fake_package lgpl
dep5 "GPL-2+ or MIT" | fake_package gpl-or-mit
dep5 "AGPL-3" | fake_package agpl
printf 'This library is under the GNU General Public License, version 2.\n' | fake_package gpl-text
{
  dep5 "GPL-2+"
  printf '\nFiles: libfake/*\nCopyright: someone\nLicense: LGPL-2.1+\n'
} | fake_package own-folder-lgpl

while read -r package want; do
  expect "$package added" "$want" --copyright-dir "$work/doc" \
    --add "/usr/lib/libfake.so.1=$package" "$program"
  if [[ $want -ne 0 ]] && ! grep -q "libfake.so.1 .*GPL ONLY" "$work/out"; then
    echo "FAIL $package: the listing does not name the library"
    failures=$((failures + 1))
  fi
done <<'EOF'
gpl-only 1
gpl-exception 0
lgpl 0
gpl-or-mit 0
agpl 1
gpl-text 1
own-folder-lgpl 0
EOF

[[ $failures -eq 0 ]]
