#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks need.
# Safe to run again: packages already present are left alone. apt's own output
# goes to a log that is shown only when apt fails.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libsimdjson-dev libre2-dev libutf8proc-dev libcurl4-openssl-dev liburing-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  clang libclang-rt-14-dev
  man-db groff-base
  graphviz
  nodejs
)
# The SARIF schema test, the grammar test and the VS Code extension's
# packaging install their npm packages with npm. Some nodejs builds
# bring npm along; Debian's own nodejs needs the npm package beside it.
if ! command -v npm >/dev/null 2>&1; then
  packages+=(npm)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

# env sets DEBIAN_FRONTEND for apt-get alone, also on the far side of sudo,
# which resets the environment.
as_root=(env)
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: not running as root, and sudo is not installed." >&2
    echo "Run this script as root, for example:  su -c 'bash scripts/install-deps.sh'" >&2
    echo "or install these packages as root:  apt-get install ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo env)
fi

log="$(mktemp "${TMPDIR:-/tmp}/install-deps.XXXXXX")"
trap 'rm -f "$log"' EXIT

apt() {
  if ! "${as_root[@]}" DEBIAN_FRONTEND=noninteractive apt-get "$@" >>"$log" 2>&1; then
    echo "install-deps: apt-get $1 failed; its last lines:" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
}

echo "install-deps: installing ${#missing[@]} packages: ${missing[*]}" >&2
apt update -q
apt install -y -q --no-install-recommends -o Dpkg::Use-Pty=0 "${missing[@]}"
echo "install-deps: done" >&2
