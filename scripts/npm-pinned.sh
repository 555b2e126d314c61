#!/usr/bin/env bash
# Installs the npm packages that <dir>/package-lock.json pins into <work>,
# once: again only when the lock file changes or <module> is missing.
# Exits 77 where node or npm is absent, so that a test calling it is skipped.
# Usage: npm-pinned.sh <dir> <work> <module>
set -euo pipefail
dir="$1"
work="$2"
module="$3"

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "node or npm is absent: skipped"
  exit 77
fi

mkdir -p "$work"
if ! cmp -s "$dir/package-lock.json" "$work/package-lock.json" ||
  [ ! -d "$work/node_modules/$module" ]; then
  cp "$dir/package.json" "$dir/package-lock.json" "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
fi
