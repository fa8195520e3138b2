#!/usr/bin/env bash
# Packs the sample product (build/payload, made by scripts/make_setup.sh) at
# every level, solid, and prints our size and speed beside gzip -9 and xz -6 of
# a tar of the same tree. Every archive is verified by rarpack itself.
# Usage: bench/pack_payload.sh [BUILD_DIR]    (default build/native)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
payload=build/payload
rarpack=$build/bin/rarpack
[ -d "$payload" ] || { echo "no $payload: run scripts/make_setup.sh first" >&2; exit 1; }
[ -x "$rarpack" ] || { echo "no $rarpack: build the native preset first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
input=$(find "$payload" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
files=$(find "$payload" -type f | wc -l)

now() { date +%s.%N; }
row() {  # row NAME SIZE SECONDS
  awk -v n="$1" -v s="$2" -v t="$3" -v total="$input" \
    'BEGIN {printf "| %-14s | %10d | %6.2f%% | %8.2f | %8.3f |\n", n, s, 100 * s / total, total / t / 1e6, t}'
}

echo "sample payload: $files files, $input bytes"
echo
echo "| packer         |      bytes |   ratio |     MB/s |  seconds |"
echo "|----------------|-----------:|--------:|---------:|---------:|"
for level in 0 1 2 3 4 5; do
  start=$(now)
  "$rarpack" a -q -f "-m$level" "$work/p$level.rar" "$payload"
  end=$(now)
  row "rarpack -m$level" "$(stat -c %s "$work/p$level.rar")" "$(echo "$end - $start" | bc -l)"
done
tar -C "$payload" -cf "$work/payload.tar" .
start=$(now); gzip -9 -c "$work/payload.tar" >"$work/payload.tar.gz"; end=$(now)
row "gzip -9 (tar)" "$(stat -c %s "$work/payload.tar.gz")" "$(echo "$end - $start" | bc -l)"
start=$(now); xz -6 -c "$work/payload.tar" >"$work/payload.tar.xz"; end=$(now)
row "xz -6 (tar)" "$(stat -c %s "$work/payload.tar.xz")" "$(echo "$end - $start" | bc -l)"
