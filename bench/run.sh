#!/usr/bin/env bash
# Compares our packer, our decoder and the setup with peer tools on one corpus
# and writes a Markdown report to build/bench/report.md (also printed).
#
# usage: bench/run.sh [--small]
#   --small  a corpus of about 6 MiB and one run per figure, three per
#            decoder (a quick check that the script works); without it about
#            68 MiB, the median of three runs for the fast packers and of
#            twenty-one for the decoders.
#
# Every figure is measured in this run. Speeds are bytes per CPU second
# (user + system), not per wall-clock second: the machine may be shared. A
# measurement that fails (a tool exits non-zero, or its output does not match
# the corpus) is printed as "failed", never as a number, and makes the run
# fail; a missed target is only reported.
#
# Needs the native build (build/native/bin: rarpack, rarcheck), the Win32
# build's setup.exe and driver.exe and build/QXTavrinSetup.exe with
# build/payload (scripts/make_setup.sh). Work files go to build/bench/ and
# /dev/shm; the report is build/bench/report.md, its chart
# build/bench/chart.png.
#
# The parts, sourced in this order:
#   bench/corpus.sh    the corpus and its tar
#   bench/measure.sh   CPU time and peak RSS (bench/cputime.py); the packers,
#                      the decoders, the setup at every level, the reference
#                      members (bench/pack_reference.sh)
#   bench/installs.sh  our setup and NSIS installers under Wine (e2e/lib.sh)
#   bench/report.sh    the chart (gnuplot) and the report
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BENCH_SOURCE="$ROOT/bench"
OUT="$ROOT/build/bench"
CORPUS="$OUT/corpus"
BIN="${TAVRIN_NATIVE_BIN:-$ROOT/build/native/bin}"
SETUP="${TAVRIN_SETUP:-$ROOT/build/QXTavrinSetup.exe}"
PAYLOAD="${TAVRIN_PAYLOAD:-$ROOT/build/payload}"
DRIVER="${TAVRIN_DRIVER:-$ROOT/build/win32/bin/driver.exe}"
STUB="${TAVRIN_STUB:-$ROOT/build/win32/bin/setup.exe}"
NODE_MODULES="${TAVRIN_NPM_PREFIX:-$ROOT/build/npm}/node_modules"
SHM="/dev/shm/qxtavrin-bench-$$"

SMALL=0
case "${1:-}" in
  --small) SMALL=1 ;;
  "") ;;
  *) echo "usage: bench/run.sh [--small]" >&2; exit 2 ;;
esac

MIB=1048576
# Decoding is quick: more runs steady its medians at little cost. On a shared
# machine one run of a tenth of a second varies by a tenth between rounds, so
# the decoders run 21 rounds, interleaved.
if [ "$SMALL" -eq 1 ]; then
  RUNS=1 WINE_RUNS=1 SLOW_RUNS=1 DECODE_RUNS=3
  TEXT_CAP=$((3 * MIB / 4)) BIN_CAP=$((3 * MIB / 4)) PACKED_CAP=$((MIB / 2))
  FILE_CAP=$((256 * 1024))
else
  # Every packer runs three times: the -m5 against xz -6 targets are within
  # the machine's noise of one run.
  RUNS=3 WINE_RUNS=3 SLOW_RUNS=3 DECODE_RUNS=21
  TEXT_CAP=$((26 * MIB)) BIN_CAP=$((26 * MIB)) PACKED_CAP=$((10 * MIB))
  FILE_CAP=$((4 * MIB))
fi

# NSIS, time, python3, gnuplot, the stream packers, unar, node with
# node-unrar-js, Wine and Xvfb.
bash "$ROOT/scripts/bootstrap.sh" bench >&2 || { echo "bench: bootstrap failed" >&2; exit 1; }

# shellcheck source=bench/corpus.sh
source "$BENCH_SOURCE/corpus.sh"
# shellcheck source=bench/measure.sh
source "$BENCH_SOURCE/measure.sh"
# shellcheck source=bench/installs.sh
source "$BENCH_SOURCE/installs.sh"
# shellcheck source=bench/report.sh
source "$BENCH_SOURCE/report.sh"

for f in "$BIN/rarpack" "$BIN/rarcheck"; do
  [ -x "$f" ] || { echo "bench: missing $f (scripts/build.sh native)" >&2; exit 1; }
done
[ -f "$STUB" ] || { echo "bench: missing $STUB (scripts/build.sh win32)" >&2; exit 1; }
[ -d "$PAYLOAD" ] || { echo "bench: missing $PAYLOAD (scripts/make_setup.sh)" >&2; exit 1; }

mkdir -p "$OUT"
WORK="$OUT/work"
rm -rf "$WORK" "$SHM"
mkdir -p "$WORK" "$SHM"
cleanup() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    timeout 20 wineserver -w 2>/dev/null || wineserver -k 2>/dev/null || true
  fi
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$SHM"
  wait 2>/dev/null
}
trap cleanup EXIT

log "building the corpus in $CORPUS"
build_corpus
log "corpus: $CORPUS_FILES files, $CORPUS_TOTAL bytes"
build_tar "$WORK/corpus.tar"

measure_packers
measure_decoders
measure_setups
measure_reference
measure_installs

REPORT="$OUT/report.md"
rm -f "$OUT/chart.png"
write_chart "$OUT/chart.png"
write_report "$REPORT"
cat "$REPORT"
# The run fails when a measurement failed; a missed target is reported, not failed,
# since timings on a shared machine vary.
[ "$FAILURES" -eq 0 ]
