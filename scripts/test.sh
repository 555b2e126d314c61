#!/usr/bin/env bash
# Builds the default and the sanitizer configurations and runs every test in both.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
for preset in default sanitize; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
