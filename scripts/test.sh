#!/usr/bin/env bash
# Builds everything and runs every test, in the normal preset and in the sanitizer preset.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
for preset in default sanitize; do
  # Everything, also where scripts/run.sh configured the same folder for the program alone.
  bench=OFF; [ "$preset" = default ] && bench=ON
  cmake --preset "$preset" -DVELMORA_BUILD_TESTS=ON -DVELMORA_BUILD_PYTHON=ON -DVELMORA_BUILD_BENCH=$bench
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
