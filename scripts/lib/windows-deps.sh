# Shared by the scripts that build the Windows libraries from Debian's own
# source packages with Debian's MinGW-w64 (POSIX-threads flavour). Sourced,
# not run. Each library is built once per machine into a cache folder outside
# the work tree, keyed by its version and the toolchain.

triplet=x86_64-w64-mingw32
cc=$triplet-gcc-posix
cxx=$triplet-g++-posix
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/zorit

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)

# GCC's own version ("12-posix") and the MinGW-w64 runtime's: either one
# changing makes another build.
toolchain_key() {
  local crt
  crt=$(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev 2>/dev/null || echo unknown)
  echo "gcc$("$cxx" -dumpversion)-crt${crt%%-*}"
}

# apt-get source needs a deb-src entry. When the machine has none, one is made
# from its own Debian entries (same mirrors, suites and keys), in a file of its
# own so the machine's files stay as they were.
has_deb_src() {
  grep -qsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources
}
add_deb_src() {
  local out=/etc/apt/sources.list.d/zorit-deb-src.sources tmp
  tmp=$(mktemp)
  # deb822 files: every stanza of type deb, also as deb-src.
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*deb([ \n]|$)/ && /(^|\n)URIs:[^\n]*debian/ {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print
         }' "$f" >>"$tmp"
  done
  # One-line files: every deb line, also as deb-src.
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $f ]] || continue
    sed -n 's/^[[:space:]]*deb\([[:space:]].*debian.*\)$/deb-src\1/p' "$f" >>"$tmp"
  done
  if [[ ! -s $tmp ]]; then
    rm -f "$tmp"
    echo "No Debian entry in apt's sources to derive a deb-src entry from" >&2
    exit 1
  fi
  if grep -q '^Types:' "$tmp"; then
    "${sudo[@]}" install -m 644 "$tmp" "$out"
  else
    "${sudo[@]}" install -m 644 "$tmp" "${out%.sources}.list"
  fi
  rm -f "$tmp"
}

# Unpacks Debian's source package into dest (once; an unpacked tree is marked
# so a stopped run starts from it again) and prints dest.
fetch_debian_source() {
  local package=$1 dest=$2 work src i
  if [[ -f $dest/.zorit-unpacked ]]; then
    echo "$dest"
    return
  fi
  if ! has_deb_src; then
    add_deb_src
  fi
  # dpkg's lock may be held by another installer for a while.
  for i in 1 2 3 4 5 6; do
    "${sudo[@]}" apt-get update -qq >&2 && break
    sleep 10
  done
  work=$(dirname "$dest")/src-$package
  rm -rf "$work"
  mkdir -p "$work"
  (cd "$work" && apt-get source -q "$package" >&2)
  src=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1)
  [[ -n $src ]] || { echo "apt-get source $package unpacked nothing" >&2; exit 1; }
  rm -rf "$dest"
  mv "$src" "$dest"
  rm -rf "$work"
  touch "$dest/.zorit-unpacked"
  echo "$dest"
}

# The Debian version of an unpacked source package.
debian_version() {
  dpkg-parsechangelog -l "$1/debian/changelog" -S Version 2>/dev/null || echo unknown
}
