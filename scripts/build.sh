#!/usr/bin/env bash
# Configures and builds every preset (native, native-asan, win32), then
# assembles the sample product and the setup with it appended:
# build/QXTavrinSetup.exe.
# Usage: scripts/build.sh [preset ...]   (the setup is assembled when both
# native and win32 are among them)
set -euo pipefail
cd "$(dirname "$0")/.."

presets=("$@")
[ "${#presets[@]}" -gt 0 ] || presets=(native native-asan win32)
jobs="$(nproc 2>/dev/null || echo 2)"

for preset in "${presets[@]}"; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

if [[ " ${presets[*]} " == *" native "* && " ${presets[*]} " == *" win32 "* ]]; then
  echo "== assemble build/QXTavrinSetup.exe"
  bash scripts/make_setup.sh
fi
