#!/usr/bin/env bash
# Runs every test: the unit and fixture suites natively, under AddressSanitizer
# and UndefinedBehaviorSanitizer, and as Win32 programs under Wine; then the
# end-to-end runs of the real setup under Wine and Xvfb, and a bounded fuzzing
# run of the archive walk and the decoder.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
bash scripts/build.sh native native-asan win32

for preset in native native-asan win32; do
  echo "== ctest $preset"
  ctest --preset "$preset"
done

echo "== end-to-end runs of the setup under Wine"
bash e2e/run.sh

echo "== fuzzing the archive walk and the decoder (60 s each)"
bash scripts/fuzz.sh 60
