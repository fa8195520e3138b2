#!/usr/bin/env bash
# Fails when a C or C++ file of the tree does not follow .clang-format (the
# tree's one style). Fix with: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format: clang-format is missing (run: bash scripts/bootstrap.sh test)"; exit 1; }
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if clang-format --dry-run --Werror "${files[@]}"; then
  echo "format: ${#files[@]} files follow .clang-format"
else
  echo "format: the files above differ from .clang-format"
  exit 1
fi
