#!/usr/bin/env bash
# Builds both programs and plays the bundled sample story from its sources:
# talewick-eval compiles each episode by running dsc as a child process.
# Extra arguments go to `talewick-eval play` before the addresses
# (for example --seed 7 or --receipt receipt.json).
set -euo pipefail
cd "$(dirname "$0")/.."
# One line while building; the build's own output only when it fails.
echo "run-sample: building dsc and talewick-eval in build/default (a few minutes the first time) ..." >&2
log="$(mktemp "${TMPDIR:-/tmp}/run-sample.XXXXXX")"
trap 'rm -f "$log"' EXIT
if ! { cmake --preset default && cmake --build --preset default --target dsc talewick-eval; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "run-sample: the build failed (output above)" >&2
  exit 1
fi
rm -f "$log"  # exec below skips the EXIT trap
tools="$PWD/build/default/tools"
exec "$tools/talewick-eval/talewick-eval" play --dsc "$tools/dsc/dsc" \
  --assets examples/assets.json \
  --episode examples/02_storm.ds --episode examples/03_letter.ds \
  "$@" examples/01_arrival.ds
