#!/usr/bin/env bash
# Checks that dsc check's SARIF output is valid SARIF 2.1.0, with the
# schema and validator from the npm registry, installed once into the build
# tree from the pinned lock file. Usage: validate.sh <dsc> <fixtures> <work-dir>
# Exit 77 (skipped) only where node or npm is absent.
set -euo pipefail
dsc="$1"
fixtures="$2"
work="$3"
here="$(cd "$(dirname "$0")" && pwd)"

status=0
bash "$here/../../../scripts/npm-pinned.sh" "$here" "$work" @microsoft/jest-sarif || status=$?
[ "$status" -eq 0 ] || exit "$status"

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
# The story with every kind of finding (dsc exits 1 for its errors), the
# clean sample story (a run without results) and the checked-in golden file.
status=0
(cd "$fixtures" && "$dsc" check story --assets assets.json --format sarif) > "$logs/story.sarif" ||
  status=$?
[ "$status" -eq 1 ] || { echo "dsc check exited $status on the story"; exit 1; }
"$dsc" check "$here/../../../examples" --format sarif > "$logs/examples.sarif"
node "$here/validate.js" "$work" "$logs/story.sarif" "$logs/examples.sarif" "$fixtures/story.sarif"
