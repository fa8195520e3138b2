#!/usr/bin/env bash
# Packs the four compressed reference members of the fixture archives, each
# alone and not solid, and prints our packed size beside the size the
# original archiver reached for the same data (as stored in the fixtures).
# Usage: bench/pack_reference.sh [BUILD_DIR] [LEVEL]
#   BUILD_DIR defaults to build/native, LEVEL to 5; TAVRIN_NATIVE_BIN names
#   the folder of rarpack and rarcheck instead of BUILD_DIR/bin.
# The last line is our goal, a total at most GOAL bytes, and whether it is
# met; bench/run.sh reads the "total" and "goal" lines.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/native} level=${2:-5}
fixtures=$here/../../shared/fixtures/rar
bin=${TAVRIN_NATIVE_BIN:-$build/bin}
rarpack=$bin/rarpack rarcheck=$bin/rarcheck
# About 3 % below the original archiver's total of the same four members.
goal=99481

if [ ! -d "$fixtures" ]; then
  echo "SKIPPED: fixture folder $fixtures is absent"
  exit 0
fi
command -v unar >/dev/null || { echo "unar is missing" >&2; exit 1; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

unar -q -o "$work/mixed" -D "$fixtures/mixed-v20.rar" >/dev/null || exit 1
unar -q -o "$work/wave" -D "$fixtures/wave-v20.rar" >/dev/null || exit 1
text=$(find "$work/mixed" -maxdepth 1 -type f -name '*.txt' | head -n 1)

# label | extracted file | size the original archiver packed it to
members="exe\\test.exe|$work/mixed/exe/test.exe|18349
jpg\\test.jpg|$work/mixed/jpg/test.jpg|38952
text (15498 bytes)|$text|2706
BoatModernEnglish.wav|$work/wave/BoatModernEnglish.wav|42551"

printf '%-24s %10s %10s %10s %9s %8s\n' member size original ours "ours/orig" seconds
total_orig=0 total_ours=0 status=0
while IFS='|' read -r label file orig; do
  # Under a plain name: the packed size does not depend on it, and the text's
  # own name (from the fixture's Unicode field) has no Windows-1252 form.
  dir=$work/one/$(basename "$file").d
  mkdir -p "$dir" && cp "$file" "$dir/member.bin"
  start=$(date +%s.%N)
  if ! "$rarpack" a -q -f "-m$level" -s- "$work/out.rar" "$dir"; then
    echo "FAIL: rarpack could not pack $label"; status=1; continue
  fi
  end=$(date +%s.%N)
  # The member's packed size as the archive records it.
  ours=$("$rarcheck" l "$work/out.rar" | sed -n 4p | awk '{print $2}')
  size=$(stat -c %s "$file")
  printf '%-24s %10d %10d %10d %8.2f%% %8.2f\n' "$label" "$size" "$orig" "$ours" \
    "$(echo "100 * $ours / $orig" | bc -l)" "$(echo "$end - $start" | bc -l)"
  total_orig=$((total_orig + orig)) total_ours=$((total_ours + ours))
done <<<"$members"
printf '%-24s %10s %10d %10d %8.2f%%\n' total "" "$total_orig" "$total_ours" \
  "$(echo "100 * $total_ours / $total_orig" | bc -l)"
if [ "$total_ours" -lt "$total_orig" ]; then echo "below the original archiver: yes ($total_ours < $total_orig)"
else echo "below the original archiver: no ($total_ours >= $total_orig)"; fi
if [ "$total_ours" -le "$goal" ]; then echo "goal: at most $goal bytes in total: met"
else echo "goal: at most $goal bytes in total: missed"; fi
exit $status
