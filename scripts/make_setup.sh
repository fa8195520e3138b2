#!/usr/bin/env bash
# Packs a product folder behind the setup program.
#
# usage: scripts/make_setup.sh [PRODUCT_DIR [OUTPUT]]
#   PRODUCT_DIR  the folder to ship, packed as it is (names, times and the
#                read-only bit of its files); without it the sample product is
#                assembled in build/payload: the committed files of
#                payload/files, QXTV.EXE and UNINST.EXE from the Win32 build,
#                and the generated bulk data (DATA\...), with fixed times
#   OUTPUT       the setup to write (build/QXTavrinSetup.exe); an existing one
#                is replaced only once the new one is complete and verified
# Needs the native build (rarpack, gen_bulk) and the Win32 build (setup.exe,
# QXTV.exe, UNINST.exe); scripts/build.sh makes both. The folders can be
# overridden with TAVRIN_NATIVE_BIN, TAVRIN_WIN32_BIN and TAVRIN_BUILD.
#
# The setup is packed at -m5, the smallest level: it is packed once and
# downloaded many times, and every level decodes at about the same speed.
set -euo pipefail
cd "$(dirname "$0")/.."

native_bin="${TAVRIN_NATIVE_BIN:-build/native/bin}"
win32_bin="${TAVRIN_WIN32_BIN:-build/win32/bin}"
build="${TAVRIN_BUILD:-build}"
product="${1:-}"
output="${2:-$build/QXTavrinSetup.exe}"
level=-m5

if [ -n "$product" ]; then
  for f in "$native_bin/rarpack" "$win32_bin/setup.exe"; do
    [ -f "$f" ] || { echo "make_setup: missing: $f (build it first: scripts/build.sh native win32)" >&2; exit 1; }
  done
  [ -d "$product" ] || { echo "make_setup: $product: not a folder" >&2; exit 1; }
  echo "make_setup: $product holds $(find "$product" -type f | wc -l) files, $(du -sb "$product" | cut -f1) bytes"
  "$native_bin/rarpack" sfx -q -f "$level" "$win32_bin/setup.exe" "$output" "$product"
  echo "make_setup: wrote $output ($(stat -c %s "$output") bytes)"
  exit 0
fi

payload="$build/payload"
missing=()
for f in "$native_bin/rarpack" "$native_bin/gen_bulk" "$win32_bin/setup.exe" \
         "$win32_bin/QXTV.exe" "$win32_bin/UNINST.exe"; do
  [ -f "$f" ] || missing+=("$f")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "make_setup: missing: ${missing[*]}" >&2
  echo "make_setup: build them first (scripts/build.sh native win32)" >&2
  exit 1
fi

# A fresh tree every time; a read-only file of an earlier run must not stop cp.
rm -rf "$payload"
mkdir -p "$payload"
cp -R payload/files/. "$payload/"
cp "$win32_bin/QXTV.exe" "$payload/QXTV.EXE"
cp "$win32_bin/UNINST.exe" "$payload/UNINST.EXE"
"$native_bin/gen_bulk" "$payload"

# Release times, fixed so that every build packs the same bytes. They lie in
# winter and in summer time and have odd seconds, which the archive's
# two-second MS-DOS times round down.
stamp() { TZ=Europe/Berlin touch -d "$1" "$payload/$2"; }
find "$payload" -exec env TZ=Europe/Berlin touch -d "2026-03-02 09:30:17" {} +
stamp "2026-01-15 03:00:01" LICENSE.TXT
stamp "2026-07-04 12:34:57" ORDER.HTM
stamp "2026-07-04 12:35:10" BESTELL.HTM
stamp "2025-11-30 23:59:59" TAVPACK.SET
stamp "2026-08-20 18:05:33" QXTV.EXE
stamp "2026-08-20 18:05:40" UNINST.EXE
stamp "2026-06-01 08:00:03" QXTV_DE.HLP
stamp "2026-06-01 08:00:05" QXTV_US.HLP
stamp "2026-02-28 16:45:00" DATA/NOTES03.TXT
# One read-only file: the installed copy must get the read-only attribute.
chmod a-w "$payload/QXTV_DE.HLP"

size=$(du -sb "$payload" | cut -f1)
echo "make_setup: $payload holds $(find "$payload" -type f | wc -l) files, $size bytes"
"$native_bin/rarpack" sfx -q -f "$level" --time-zone Europe/Berlin "$win32_bin/setup.exe" "$output" "$payload"
echo "make_setup: wrote $output ($(stat -c %s "$output") bytes)"
