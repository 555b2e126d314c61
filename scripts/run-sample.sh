#!/usr/bin/env bash
# Builds both programs and plays the bundled sample story from its sources:
# talewick-eval compiles each episode by running dsc as a child process.
# Extra arguments go to `talewick-eval play` before the addresses
# (for example --seed 7 or --receipt receipt.json).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target dsc talewick-eval >/dev/null
tools="$PWD/build/default/tools"
exec "$tools/talewick-eval/talewick-eval" play --dsc "$tools/dsc/dsc" \
  --assets examples/assets.json \
  --episode examples/02_storm.ds --episode examples/03_letter.ds \
  "$@" examples/01_arrival.ds
