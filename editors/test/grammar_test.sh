#!/usr/bin/env bash
# Checks the TextMate grammar's scopes on the sample story, with
# vscode-textmate and vscode-oniguruma from the npm registry, installed once
# into the build tree from the pinned lock file.
# Usage: grammar_test.sh <grammar> <examples dir> <work dir>
# Exit 77 (skipped) only where node or npm is absent.
set -euo pipefail
grammar="$1"
examples="$2"
work="$3"
here="$(cd "$(dirname "$0")" && pwd)"

status=0
bash "$here/../../scripts/npm-pinned.sh" "$here" "$work" vscode-textmate || status=$?
[ "$status" -eq 0 ] || exit "$status"
node "$here/grammar_test.js" "$work/node_modules" "$grammar" "$examples"
