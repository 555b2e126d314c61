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

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "node or npm is absent: grammar test skipped"
  exit 77
fi

mkdir -p "$work"
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" ||
  [ ! -d "$work/node_modules/vscode-textmate" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
fi
node "$here/grammar_test.js" "$work/node_modules" "$grammar" "$examples"
