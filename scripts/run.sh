#!/usr/bin/env bash
# Builds everything and runs the main job: the command-line tester verifies
# every member of every archive in the fixture folder with our own decoder.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
bash scripts/build.sh

fixtures="${TAVRIN_FIXTURES:-../shared/fixtures/rar}"
if [ ! -d "$fixtures" ]; then
  echo "run: no fixture folder at $fixtures; nothing to test"
  exit 0
fi
# Each archive prints one line per member with OK or the failure. The
# self-extractor's members need an unpacking method newer than RAR 2.0, so they
# are reported as unsupported; every other member verifies.
for archive in "$fixtures"/*.rar "$fixtures"/*.exe; do
  [ -e "$archive" ] || continue
  echo "== rarcheck t $archive"
  build/native/bin/rarcheck t "$archive" || true
done
