#!/usr/bin/env bash
# Runs every test: the unit and fixture suites natively, under AddressSanitizer
# and UndefinedBehaviorSanitizer, and as Win32 programs under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
bash scripts/build.sh native native-asan win32

for preset in native native-asan win32; do
  echo "== ctest $preset"
  ctest --preset "$preset"
done
