#!/usr/bin/env bash
# The archive that carries a built Windows library from one machine's cache to
# another's: a good archive is unpacked and stamped; a changed byte, a missing
# or wrong checksum, or a folder of another key is refused with the reason and
# leaves the cache as it was.
set -uo pipefail
. "$(dirname "$0")/../../scripts/lib/cache-archive.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0
check() {
  local what=$1
  shift
  if "$@"; then
    passes=$((passes + 1))
  else
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}

key=qt-6.4.2-mingw-w64-gcc12-posix-crt10.0.0
built=$work/built/$key
mkdir -p "$built/bin" "$built/licenses"
printf 'dll\n' >"$built/bin/Qt6Core.dll"
printf 'Qt from Debian source\n' >"$built/SOURCE.txt"
printf 'licence\n' >"$built/licenses/LGPL-3.0-only.txt"
date >"$built/$cache_stamp_name"
archive=$work/out/$key.tar.xz
mkdir -p "$work/out"
pack_cache_folder "$built" "$archive" 2>/dev/null

check "the archive has a checksum beside it" grep -q "  $key.tar.xz\$" "$archive.sha256"
check "the stamp stays out of the archive" bash -c "! tar -tJf '$archive' | grep -q '$cache_stamp_name'"

# Unpacks the archive into a fresh cache; prints what was said on stderr.
unpack_into_fresh_cache() {
  local archive=$1 cache=$2
  rm -rf "$cache"
  unpack_cache_archive "$archive" "$cache/$key" 2>"$cache.err"
}

cache=$work/cache
check "a good archive is taken" unpack_into_fresh_cache "$archive" "$cache"
check "its files are in place" cmp -s "$built/bin/Qt6Core.dll" "$cache/$key/bin/Qt6Core.dll"
check "its licences are in place" test -f "$cache/$key/licenses/LGPL-3.0-only.txt"
check "it is stamped as built" test -s "$cache/$key/$cache_stamp_name"
check "nothing is left beside it" bash -c "[[ \$(ls -A '$cache') == '$key' ]]"

# Each refusal: how the archive is spoiled, and what the reason must say.
refused_case() {
  local name=$1 spoil=$2 reason=$3 bad=$work/$1/$key.tar.xz
  rm -rf "$work/$name"
  mkdir -p "$work/$name"
  cp "$archive" "$archive.sha256" "$work/$name/"
  eval "$spoil"
  if unpack_into_fresh_cache "$bad" "$work/$name-cache"; then
    echo "FAILED: $name: taken" >&2
    failures=$((failures + 1))
    return
  fi
  check "$name: says why ($reason)" grep -q "$reason" "$work/$name-cache.err"
  check "$name: cache left without the folder" test ! -e "$work/$name-cache/$key"
}

refused_case one_byte_changed \
  'printf "\x00" | dd of="$bad" bs=1 seek=4000 conv=notrunc status=none' "its SHA-256 is"
refused_case no_checksum 'rm "$bad.sha256"' "no .*sha256 beside it"
refused_case empty_checksum ': >"$bad.sha256"' "holds no SHA-256"
refused_case missing 'rm "$bad"' "no such file"
other=qt-6.4.2-mingw-w64-gcc13-posix-crt11.0.0
refused_case other_toolchain \
  'mkdir -p "$work/$name/src/$other" && echo x >"$work/$name/src/$other/f" &&
   pack_cache_folder "$work/$name/src/$other" "$bad" 2>/dev/null' "does not hold $key alone"
refused_case not_an_archive \
  'echo text >"$bad" && (cd "$(dirname "$bad")" && sha256sum "$(basename "$bad")" >"$bad.sha256")' \
  "not a readable"

# A refused archive leaves an earlier good unpack alone.
check "a refused archive does not remove a cache already there" bash -c "
  . '$(dirname "$0")/../../scripts/lib/cache-archive.sh'
  ! unpack_cache_archive '$work/one_byte_changed/$key.tar.xz' '$cache/$key' 2>/dev/null &&
  test -f '$cache/$key/bin/Qt6Core.dll'"

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
