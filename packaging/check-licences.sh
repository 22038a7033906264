#!/usr/bin/env bash
# Lists the licence of every shared library the given programs load, as the
# Debian package owning the library states it in its copyright file, and fails
# when one of them is under the GPL alone (no LGPL, no choice of a permissive
# licence, no linking exception): the programs are under this project's
# proprietary licence and cannot carry such a library.
#
#   check-licences.sh [--copyright-dir DIR]... [--add LIBRARY=PACKAGE]... PROGRAM...
#
# --copyright-dir  looks for <package>/copyright in DIR before /usr/share/doc
# --add            counts LIBRARY, owned by PACKAGE, as linked into every
#                  program (what a change of the link would bring in)
set -euo pipefail

copyright_dirs=()
added=()
programs=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --copyright-dir) copyright_dirs+=("$2"); shift 2 ;;
    --add) added+=("$2"); shift 2 ;;
    -*) echo "check-licences: unknown option $1" >&2; exit 2 ;;
    *) programs+=("$1"); shift ;;
  esac
done
copyright_dirs+=(/usr/share/doc)
if [[ ${#programs[@]} -eq 0 ]]; then
  echo "usage: check-licences.sh [--copyright-dir DIR]... [--add LIBRARY=PACKAGE]... PROGRAM..." >&2
  exit 2
fi

copyright_file() {
  local dir
  for dir in "${copyright_dirs[@]}"; do
    if [[ -f $dir/$1/copyright ]]; then
      echo "$dir/$1/copyright"
      return
    fi
  done
}

# The packages owning the library files, asked of dpkg in one go (it reads
# its whole database on every call). A library is found through symbolic
# links and the merged /usr, so each spelling of its path is asked.
declare -A owner=()
spellings() {
  local real
  real=$(readlink -f "$1")
  printf '%s\n' "$1" "$real" "${real#/usr}" "/usr$real"
}
find_owners() {
  local -a paths=()
  local path
  while read -r path; do
    mapfile -t -O "${#paths[@]}" paths < <(spellings "$path")
  done
  [[ ${#paths[@]} -eq 0 ]] && return
  while IFS= read -r line; do
    # "libqt6core6:amd64: /usr/lib/x86_64-linux-gnu/libQt6Core.so.6"
    owner[${line##*: }]=${line%%:*}
  done < <(dpkg -S "${paths[@]}" 2>/dev/null || true)
}
owning_package() {
  local spelling
  while read -r spelling; do
    if [[ -n ${owner[$spelling]:-} ]]; then
      echo "${owner[$spelling]}"
      return
    fi
  done < <(spellings "$1")
}

# The licence a copyright file gives the library: in the machine-readable
# format the stanza of the library's own folder (util-linux keeps libmount's
# LGPL apart from the GPL of its tools) or else the one for all files; in a
# free-text file what kind of GNU licence it names, if any.
library_licence() {
  local file=$1 library=$2 stem
  stem=${library%%.so*}
  if grep -qi 'GCC RUNTIME LIBRARY EXCEPTION' "$file"; then
    echo "GPL-3+ with GCC runtime library exception (free text)"
  elif grep -q '^Format:' "$file"; then
    awk -v stem="$stem" '
      BEGIN { RS = "" }
      {
        files = ""; licence = ""
        n = split($0, lines, "\n")
        for (i = 1; i <= n; i++) {
          if (lines[i] ~ /^Files:/) {
            files = lines[i]; sub(/^Files:[ \t]*/, "", files)
            # The list may go on over indented lines.
            for (j = i + 1; j <= n && lines[j] ~ /^[ \t]/; j++) {
              more = lines[j]; sub(/^[ \t]+/, "", more); files = files (files == "" ? "" : " ") more
            }
          }
          if (lines[i] ~ /^License:/ && licence == "") {
            licence = lines[i]; sub(/^License:[ \t]*/, "", licence)
          }
        }
        if (files == "" || licence == "") next
        if (own == "" && index(" " files, " " stem "/") > 0) own = licence
        if (all == "" && files ~ /^\*([ \t]|$)/) all = licence
        if (first == "") first = licence
      }
      END { print (own != "" ? own : (all != "" ? all : (first != "" ? first : "unstated"))) }
    ' "$file"
  elif grep -qi 'lesser general public\|library general public' "$file"; then
    echo "LGPL (free text)"
  elif grep -qi 'general public license' "$file" && grep -qi 'exception' "$file"; then
    echo "GPL with exception (free text)"
  elif grep -qi 'general public license' "$file"; then
    echo "GPL (free text)"
  else
    echo "non-GNU (free text)"
  fi
}

# GPL-only: every alternative ("or") has a GPL or AGPL term with neither
# LGPL nor an exception beside it.
gpl_only() {
  awk -v licence="$1" 'BEGIN {
    n = split(licence, choices, / or /)
    for (i = 1; i <= n; i++) {
      choice = choices[i]
      copyleft = choice ~ /(^|[^L])A?GPL/ && choice !~ /LGPL|[Ee]xception/
      if (!copyleft) exit 1
    }
    exit 0
  }'
}

# "library path" lines: what the program loads, and the libraries added.
linked_libraries() {
  ldd "$1" | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }'
  local entry
  for entry in ${added[@]+"${added[@]}"}; do
    echo "$(basename "${entry%%=*}") ${entry%%=*}"
  done
}

package_of() {
  local path=$1 entry
  for entry in ${added[@]+"${added[@]}"}; do
    if [[ ${entry%%=*} == "$path" ]]; then
      echo "${entry#*=}"
      return
    fi
  done
  owning_package "$path"
}

listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
failed=0
for program in "${programs[@]}"; do
  linked_libraries "$program" | sort -u >"$listing"
  find_owners < <(awk '{ print $2 }' "$listing")
done
for program in "${programs[@]}"; do
  echo "$(basename "$program"):"
  while read -r library path; do
    package=$(package_of "$path")
    if [[ -z $package ]]; then
      printf '  %-32s %-26s %s\n' "$library" "(no package)" "licence unknown"
      continue
    fi
    file=$(copyright_file "$package")
    if [[ -z $file ]]; then
      printf '  %-32s %-26s %s\n' "$library" "$package" "no copyright file: licence unknown"
      failed=1
      continue
    fi
    licence=$(library_licence "$file" "$library")
    verdict=ok
    if gpl_only "$licence"; then
      verdict="GPL ONLY: not allowed in a program under the project's licence"
      failed=1
    fi
    printf '  %-32s %-26s %s  [%s]\n' "$library" "$package" "$licence" "$verdict"
  done < <(linked_libraries "$program" | sort -u)
done


if [[ $failed -ne 0 ]]; then
  echo "check-licences: a library above is under the GPL alone or of unknown licence" >&2
  exit 1
fi
