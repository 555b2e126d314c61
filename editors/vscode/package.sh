#!/usr/bin/env bash
# Packages the VS Code extension with @vscode/vsce: stages the extension
# with the grammar into <out-dir>/stage, installs the pinned npm packages
# there and writes <out-dir>/dusk-script-<version>.vsix.
# Usage: package.sh <out-dir>
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: package.sh <out-dir>" >&2
  exit 1
fi
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$1"
out="$(cd "$1" && pwd)"
stage="$out/stage"

for tool in node npm; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "error: $tool is needed to package the extension" >&2
    exit 1
  fi
done

mkdir -p "$stage/syntaxes"
cp "$here/package.json" "$here/package-lock.json" "$here/extension.js" \
  "$here/language-configuration.json" "$here/README.md" "$here/.vscodeignore" "$stage/"
# The grammar is shared with other editors; the link in syntaxes/ is copied as a file.
cp -L "$here/syntaxes/dusk-script.tmLanguage.json" "$stage/syntaxes/"
if ! cmp -s "$here/package-lock.json" "$stage/.installed-lock" ||
  [ ! -x "$stage/node_modules/.bin/vsce" ]; then
  (cd "$stage" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$here/package-lock.json" "$stage/.installed-lock"
fi
version="$(node -p "require('$stage/package.json').version")"
(cd "$stage" && ./node_modules/.bin/vsce package --skip-license --allow-missing-repository \
  --out "$out/dusk-script-$version.vsix")
echo "$out/dusk-script-$version.vsix"
