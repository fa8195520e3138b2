# Corpus building for bench/run.sh (sourced): copies of this machine's texts,
# programs and already-compressed files, and the sample product, into
# $CORPUS, and the tar of it that the stream packers work on.
# Reads: CORPUS, OUT, PAYLOAD, TEXT_CAP, BIN_CAP, PACKED_CAP, FILE_CAP.
# Sets: GROUP_FILES, GROUP_BYTES, CORPUS_TOTAL, CORPUS_FILES, TAR, TAR_SIZE.
# shellcheck shell=bash disable=SC2034

# Sorted file lists and fixed caps: the same machine gives the same corpus.
# Only plain names (no blanks or other characters) are taken.
CORPUS_TOTAL=0
declare -A GROUP_FILES GROUP_BYTES

plain_name() { [[ "$1" =~ ^[A-Za-z0-9._+/-]+$ ]]; }

# add_files GROUP STRIP CAP: copies the files named on stdin (sorted) into
# corpus/GROUP with STRIP removed from their paths, until the group holds CAP
# bytes. Empty files and files above FILE_CAP are left out.
add_files() {
  local group="$1" strip="$2" cap="$3" src rel size
  while IFS= read -r src; do
    [ "${GROUP_BYTES[$group]:-0}" -ge "$cap" ] && break
    plain_name "$src" || continue
    size=$(stat -c %s "$src" 2>/dev/null) || continue
    [ "$size" -gt 0 ] && [ "$size" -le "$FILE_CAP" ] || continue
    rel="$group/${src#"$strip"}"
    mkdir -p "$CORPUS/${rel%/*}"
    cp "$src" "$CORPUS/$rel" || continue
    GROUP_FILES[$group]=$(( ${GROUP_FILES[$group]:-0} + 1 ))
    GROUP_BYTES[$group]=$(( ${GROUP_BYTES[$group]:-0} + size ))
  done
}

# add_man_pages CAP: man pages uncompressed, into corpus/text/man.
add_man_pages() {
  local cap="$1" src rel size
  while IFS= read -r src; do
    [ "${GROUP_BYTES[text]:-0}" -ge "$cap" ] && break
    plain_name "$src" || continue
    rel="text/man/${src#/usr/share/man/}"
    rel="${rel%.gz}"
    mkdir -p "$CORPUS/${rel%/*}"
    zcat "$src" > "$CORPUS/$rel" 2>/dev/null || { rm -f "$CORPUS/$rel"; continue; }
    size=$(stat -c %s "$CORPUS/$rel")
    if [ "$size" -eq 0 ] || [ "$size" -gt "$FILE_CAP" ]; then rm -f "$CORPUS/$rel"; continue; fi
    GROUP_FILES[text]=$(( ${GROUP_FILES[text]:-0} + 1 ))
    GROUP_BYTES[text]=$(( ${GROUP_BYTES[text]:-0} + size ))
  done
}

is_text() { LC_ALL=C grep -Iq . "$1" 2>/dev/null; }
is_elf() { [ "$(head -c 4 "$1" 2>/dev/null | od -An -c | tr -d ' ')" == '177ELF' ]; }

sorted_files() { find "$@" -type f 2>/dev/null | LC_ALL=C sort; }

build_corpus() {
  rm -rf "$CORPUS"
  mkdir -p "$CORPUS"
  local half
  # Text: the licence texts, man pages (half the text), then documentation.
  add_files text /usr/share/ "$TEXT_CAP" < <(sorted_files /usr/share/common-licenses)
  half=$((TEXT_CAP / 2))
  add_man_pages "$half" < <(sorted_files /usr/share/man/man[1-8] -name '*.gz')
  add_files text /usr/share/ "$TEXT_CAP" < <(sorted_files /usr/share/doc ! -name '*.gz' ! -name '*.bz2' ! -name '*.xz' |
    while IFS= read -r f; do is_text "$f" && printf '%s\n' "$f"; done)
  # Programs and libraries: /usr/bin for half, then /usr/lib.
  half=$((BIN_CAP / 2))
  add_files bin /usr/ "$half" < <(sorted_files /usr/bin | while IFS= read -r f; do is_elf "$f" && printf '%s\n' "$f"; done)
  add_files bin /usr/ "$BIN_CAP" < <(sorted_files /usr/lib \( -name '*.so' -o -name '*.so.*' -o -perm -u+x \) |
    while IFS= read -r f; do is_elf "$f" && printf '%s\n' "$f"; done)
  # Already compressed: gzip files of the documentation, then pictures.
  add_files packed /usr/share/ "$((PACKED_CAP * 3 / 4))" < <(sorted_files /usr/share/doc -name '*.gz')
  add_files packed /usr/share/ "$PACKED_CAP" < <(sorted_files /usr/share \( -name '*.png' -o -name '*.jpg' \))
  # Fixed times for the copies; the product keeps the times of its build.
  find "$CORPUS" -exec touch -h -d @1700000000 {} +
  chmod -R u+w,go-w "$CORPUS"
  # The sample product as it is shipped.
  mkdir -p "$CORPUS/product"
  cp -a "$PAYLOAD/." "$CORPUS/product/"
  GROUP_FILES[product]=$(find "$CORPUS/product" -type f | wc -l)
  GROUP_BYTES[product]=$(find "$CORPUS/product" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
  CORPUS_TOTAL=$(find "$CORPUS" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
  CORPUS_FILES=$(find "$CORPUS" -type f | wc -l)
}

# build_tar TAR: the corpus as one tar with fixed names, times and owners.
build_tar() {
  TAR="$1"
  tar --sort=name --mtime=@1700000000 --owner=0 --group=0 --numeric-owner \
    -cf "$TAR" -C "$OUT" corpus
  TAR_SIZE=$(stat -c %s "$TAR")
}
