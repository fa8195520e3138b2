#!/usr/bin/env bash
# Builds the shipped programs and the finished setup a second time, from a
# fresh clone of the same commit, in another folder and another time zone,
# and compares them byte for byte with this tree's build (scripts/build.sh
# must have run). One line per file, then "reproducible: N passed, M failed".
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

git clone -q "$root" "$work/clone"
(
  cd "$work/clone"
  export TZ=America/New_York
  cmake --preset native >/dev/null
  cmake --build --preset native -j "$(nproc)" --target rarpack payload_bulk >/dev/null
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 -j "$(nproc)" --target setup payload_qxtv payload_uninst >/dev/null
  bash scripts/make_setup.sh >/dev/null
) > "$work/build.log" 2>&1 || { cat "$work/build.log"; echo "reproducible: 0 passed, 1 failed"; exit 1; }

passed=0 failed=0
for file in build/win32/bin/setup.exe build/win32/bin/QXTV.exe build/win32/bin/UNINST.exe build/QXTavrinSetup.exe; do
  if cmp -s "$root/$file" "$work/clone/$file"; then
    passed=$((passed + 1))
    echo "PASS $file: the same $(stat -c %s "$root/$file") bytes"
  else
    failed=$((failed + 1))
    echo "FAIL $file: $(cmp "$root/$file" "$work/clone/$file" 2>&1 | head -1)"
  fi
done
echo "reproducible: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
