#!/usr/bin/env bash
# Coverage-guided fuzzing of the portable core with libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer. Builds the targets in fuzz/ with CMake
# (-DTAVRIN_FUZZ=ON, clang) into FUZZ_BUILD_DIR, builds the seed
# corpora from the fixture archives, then runs each target in turn, one
# process at a time.
#
# Usage: scripts/fuzz.sh [SECONDS]      seconds per target, default 60
# Environment:
#   FUZZ_BUILD_DIR   where binaries, logs and findings go   (build/fuzz)
#   FUZZ_CORPUS_DIR  seed and working corpora                (build/fuzz-corpus)
#   TAVRIN_FIXTURES  folder of real archives used as seeds   (../shared/fixtures/rar)
#   FUZZ_TARGETS     which targets to run        ("fuzz_archive fuzz_decoder fuzz_pack")
#   FUZZ_CXX, FUZZ_CC  the compilers             (clang++, clang)
#
# Exits non-zero on any crash, leak, time-out, out-of-memory or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

seconds="${1:-60}"
build="${FUZZ_BUILD_DIR:-$root/build/fuzz}"
corpus="${FUZZ_CORPUS_DIR:-$root/build/fuzz-corpus}"
fixtures="${TAVRIN_FIXTURES:-$root/../shared/fixtures/rar}"
targets="${FUZZ_TARGETS:-fuzz_archive fuzz_decoder fuzz_pack}"
CXX="${FUZZ_CXX:-clang++}"

# --- tools ---------------------------------------------------------------
bash scripts/bootstrap.sh fuzz >/dev/null

# --- build ---------------------------------------------------------------
# The targets come from CMake (option TAVRIN_FUZZ), over the same source
# lists as the libraries of the other builds.
CC_FOR_CXX="${FUZZ_CC:-${CXX/clang++/clang}}"
mkdir -p "$build/artifacts"
cmake -S "$root" -B "$build" -G Ninja -DTAVRIN_FUZZ=ON -DCMAKE_BUILD_TYPE= \
  -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_C_COMPILER="$CC_FOR_CXX" >"$build/configure.log" 2>&1 ||
  { echo "!! fuzz: configuring $build failed; see $build/configure.log" >&2; tail -n 20 "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --target fuzz_archive fuzz_decoder fuzz_pack seed_extract \
  -j "$(nproc 2>/dev/null || echo 2)" >"$build/build.log" 2>&1 ||
  { echo "!! fuzz: building the targets failed; see $build/build.log" >&2; grep -E 'error|Error' "$build/build.log" | head -n 20 >&2; exit 1; }
bin="$build/bin"

# --- seed corpora ----------------------------------------------------------
# Copied afresh from the fixtures on every run; the working corpora keep what
# earlier runs found.
rm -rf "$corpus/fuzz_archive-seeds" "$corpus/fuzz_decoder-seeds" "$corpus/fuzz_pack-seeds"
mkdir -p "$corpus/fuzz_archive-seeds" "$corpus/fuzz_decoder-seeds" "$corpus/fuzz_pack-seeds" \
         "$corpus/fuzz_archive" "$corpus/fuzz_decoder" "$corpus/fuzz_pack"
# The packer starts from the project's own texts and sources.
for f in README.md payload/files/*.* unpack/lz.cpp; do
  [ -f "$f" ] && cp "$f" "$corpus/fuzz_pack-seeds/"
done
if [ -d "$fixtures" ]; then
  shopt -s nullglob
  archives=("$fixtures"/*)
  shopt -u nullglob
  if [ "${#archives[@]}" -gt 0 ]; then
    cp "${archives[@]}" "$corpus/fuzz_archive-seeds/"
    "$bin/seed_extract" "$corpus/fuzz_decoder-seeds" "${archives[@]}" || true
  fi
else
  echo "note: fixture folder $fixtures is absent; fuzzing starts from empty corpora" >&2
fi

# --- runs ------------------------------------------------------------------
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

status=0
for target in $targets; do
  log="$build/$target.log"
  before="$(ls "$build/artifacts" | wc -l)"
  echo "== $target for ${seconds}s (log: $log)"
  set +e
  # stderr of the code under test (progress labels, error boxes) is closed;
  # libFuzzer and the sanitizers keep their own copy of it for reports.
  "$bin/$target" "$corpus/$target" "$corpus/$target-seeds" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -detect_leaks=1 \
    -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" >"$log" 2>&1
  rc=$?
  set -e
  after="$(ls "$build/artifacts" | wc -l)"
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)|cov:' "$log" | tail -n 3 || true
  if [ "$rc" -ne 0 ] || [ "$after" -ne "$before" ] ||
     grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$log"; then
    echo "!! $target: finding (exit $rc); see $log and $build/artifacts" >&2
    grep -E 'ERROR:|runtime error:|Test unit written' "$log" | head -n 5 >&2 || true
    status=1
  fi
done
exit "$status"
