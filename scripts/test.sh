#!/usr/bin/env bash
# Runs every test: the format check, the unit and fixture suites natively,
# under AddressSanitizer and UndefinedBehaviorSanitizer, and as Win32 programs
# under Wine; then a sweep of damaged copies of the built setup, a second
# build from a fresh clone compared byte for byte, the end-to-end runs of the
# real setup under Wine and Xvfb, a bounded fuzzing run, and the benchmark on
# a small corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
echo "== every C and C++ file follows .clang-format"
bash scripts/check_format.sh
bash scripts/build.sh native native-asan win32

for preset in native native-asan win32; do
  echo "== ctest $preset"
  ctest --preset "$preset"
done

echo "== the built setup, cut and bit-flipped: rarcheck t must fail on every damaged copy"
python3 tests/damage_sweep.py build/QXTavrinSetup.exe build/native/bin/rarcheck

echo "== a second build from a fresh clone, in another zone, gives the same setup"
bash scripts/check_reproducible.sh

echo "== end-to-end runs of the setup under Wine"
bash e2e/run.sh

echo "== fuzzing the archive walk, the decoder and the packer (60 s each)"
bash scripts/fuzz.sh 60

echo "== benchmark on a small corpus (proves that it runs; figures in build/bench/report.md)"
bash bench/run.sh --small
