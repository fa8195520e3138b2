#!/usr/bin/env bash
# Packs a generated tree at every level, solid and not, and checks that three
# independent decoders give back the same bytes: our own (rarcheck t and
# rarcheck x), unar, and node-unrar-js. Also packs the same tree behind a stub
# and checks that the archive is found there.
# Usage: pack_roundtrip.sh RARPACK RARCHECK WORK_DIR [SEED]
set -u
rarpack=$1 rarcheck=$2 work=$3 seed=${4:-20240611}
here=$(cd "$(dirname "$0")" && pwd)

# The tools and node-unrar-js come from scripts/bootstrap.sh (group test);
# this test installs nothing itself.
for tool in unar node python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (run: bash scripts/bootstrap.sh test)" >&2; exit 1; }
done
export TZ=${TZ:-Europe/Berlin} GNUSTEP_TZ=${TZ:-Europe/Berlin}

# node-unrar-js lives in the npm prefix under the build folder.
modules=${TAVRIN_NPM_PREFIX:-$(cd "$here/../.." && pwd)/build/npm}
[ -f "$modules/node_modules/node-unrar-js/package.json" ] ||
  { echo "FAIL: node-unrar-js is missing under $modules (run: bash scripts/bootstrap.sh test)" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work"
src=$work/src
python3 "$here/gen_tree.py" "$src" "$seed" || { echo "FAIL: cannot generate the tree"; exit 1; }

passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@" >/dev/null 2>&1; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $what"; fi
}
same_files() {  # every file of the source is in the folder with the same bytes, and no others
  diff -r "$src" "$1"
}

for level in 0 1 2 3 4 5; do
  for solid in -s -s-; do
    name=m$level$solid archive=$work/m$level$solid.rar
    check "$name: rarpack writes and verifies the archive" "$rarpack" a -q "-m$level" "$solid" "$archive" "$src"
    [ -f "$archive" ] || continue
    check "$name: rarcheck t verifies every member" "$rarcheck" t "$archive"
    mkdir -p "$work/$name.ours" "$work/$name.unar" "$work/$name.node"
    check "$name: rarcheck x installs it" "$rarcheck" x "$archive" "$work/$name.ours"
    check "$name: rarcheck x gives the same bytes" same_files "$work/$name.ours"
    check "$name: unar extracts it" unar -q -D -f -o "$work/$name.unar" "$archive"
    check "$name: unar gives the same bytes" same_files "$work/$name.unar"
    check "$name: node-unrar-js extracts it" node "$here/unrar_extract.js" "$modules" "$archive" "$work/$name.node"
    check "$name: node-unrar-js gives the same bytes" same_files "$work/$name.node"
    rm -rf "$work/$name.ours" "$work/$name.unar" "$work/$name.node"
  done
done

# Behind a stub: the archive is found inside the executable by every decoder.
# A stand-in stub of 30000 bytes with the headers a PE image starts with.
python3 "$here/../support/make_pe_stub.py" "$work/stub.bin" 30000
# The generated tree is not the product: no check for the setup's files.
check "sfx: rarpack writes the self-extracting file" "$rarpack" sfx -q -m3 --no-product-check "$work/stub.bin" "$work/setup.exe" "$src"
check "sfx: rarcheck t finds and verifies the archive" "$rarcheck" t "$work/setup.exe"
check "sfx: rarcheck l reports it at the stub's end" sh -c "'$rarcheck' l '$work/setup.exe' | grep -q 'kind 3) at offset 30000'"
mkdir -p "$work/sfx.unar"
check "sfx: unar extracts it" unar -q -D -f -o "$work/sfx.unar" "$work/setup.exe"
check "sfx: unar gives the same bytes" same_files "$work/sfx.unar"

echo "pack round trip: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
