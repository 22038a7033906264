# Carries a built cache folder (named by its key: library version and toolchain)
# from one machine to another as a .tar.xz with a .sha256 beside it. Sourced,
# not run. A folder counts as built only when its stamp file is there, so an
# archive is unpacked beside the cache and moved into place before the stamp is
# written: a stopped unpack never looks like a finished one.

cache_stamp_name=.zorit-built

# Packs folder into archive (a .tar.xz holding the folder under its own name) and
# writes archive.sha256 in sha256sum's form. The stamp stays out: the machine
# that unpacks the archive writes its own once the archive passed its checks.
pack_cache_folder() {
  local folder=$1 archive=$2 tmp
  tmp=$archive.partial
  tar -C "$(dirname "$folder")" --sort=name --owner=0 --group=0 --numeric-owner \
    --exclude="$(basename "$folder")/$cache_stamp_name" \
    -cJf "$tmp" "$(basename "$folder")"
  mv "$tmp" "$archive"
  (cd "$(dirname "$archive")" && sha256sum "$(basename "$archive")") >"$archive.sha256"
  echo "Packed $folder into $archive ($(du -h "$archive" | cut -f1))" >&2
}

# Says on standard error why the archive is not taken, and fails.
archive_refused() {
  echo "Not taking the archive $1: $2; building from source instead" >&2
  return 1
}

# Unpacks archive into folder when the archive's SHA-256 matches the one in
# archive.sha256 and every member lies in a folder of folder's own name (its key:
# another Qt version or toolchain gives another name). Fails, saying why, on any
# mismatch; the cache is then left as it was.
unpack_cache_archive() {
  local archive=$1 folder=$2 key expected actual members staging
  key=$(basename "$folder")
  [[ -f $archive ]] || { archive_refused "$archive" "no such file"; return 1; }
  [[ -f $archive.sha256 ]] || { archive_refused "$archive" "no $archive.sha256 beside it"; return 1; }
  expected=$(awk 'NR == 1 { print $1 }' "$archive.sha256")
  actual=$(sha256sum "$archive" | awk '{ print $1 }')
  if [[ ! $expected =~ ^[0-9a-f]{64}$ ]]; then
    archive_refused "$archive" "$archive.sha256 holds no SHA-256"
    return 1
  fi
  if [[ $actual != "$expected" ]]; then
    archive_refused "$archive" "its SHA-256 is $actual, not $expected as $archive.sha256 says"
    return 1
  fi
  if ! members=$(tar -tJf "$archive" 2>/dev/null); then
    archive_refused "$archive" "it is not a readable .tar.xz"
    return 1
  fi
  if grep -qvE "^(\./)?$key(/|$)" <<<"$members" || grep -qE '(^|/)\.\.(/|$)' <<<"$members"; then
    archive_refused "$archive" "it does not hold $key alone (built for another Qt version or toolchain)"
    return 1
  fi
  mkdir -p "$(dirname "$folder")"
  staging=$(mktemp -d "$(dirname "$folder")/.unpack-XXXXXX")
  if ! tar -C "$staging" --no-same-owner -xJf "$archive" || [[ ! -d $staging/$key ]]; then
    rm -rf "$staging"
    archive_refused "$archive" "it did not unpack"
    return 1
  fi
  rm -f "$staging/$key/$cache_stamp_name"
  rm -rf "$folder"
  mv "$staging/$key" "$folder"
  rm -rf "$staging"
  date -u +%FT%TZ >"$folder/$cache_stamp_name"
  echo "Took $key from $archive" >&2
}
