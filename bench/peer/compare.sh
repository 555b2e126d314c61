#!/usr/bin/env bash
# Compares dsc and talewick-eval with the ink toolchain (inkjs) on the same
# story, generated twice by generate.js. inkjs is a peer, not a dependency:
# install it first with
#
#   npm install --prefix bench/peer inkjs@2.4.0
#
# or set INKJS_DIR to a folder whose node_modules holds it. Without it the
# script says so and exits 0.
#
#   PEER_EPISODES   episodes in the story (default 2000)
#   BENCH_REPEAT    runs per compile figure; the median is shown (default 5)
#   BENCH_BUILD_DIR build directory (default build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
here="$PWD/bench/peer"
inkjs_dir="${INKJS_DIR:-$here}"
episodes="${PEER_EPISODES:-2000}"
repeat="${BENCH_REPEAT:-5}"
build="${BENCH_BUILD_DIR:-build/release}"

if ! command -v node >/dev/null || [ ! -d "$inkjs_dir/node_modules/inkjs" ]; then
  echo "inkjs is not installed: npm install --prefix bench/peer inkjs@2.4.0"
  exit 0
fi

cmake -S . -B "$build" --preset release >/dev/null
cmake --build "$build" -j "$(nproc)" --target dsc bench_tool >/dev/null
dsc="$PWD/$build/tools/dsc/dsc"
tool="$PWD/$build/bench/tool/bench_tool"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
node "$here/generate.js" "$episodes" "$work/dusk" "$work/story.ink"

# dsc compile as a whole process (start-up, reading and writing included);
# inkjs compile in process (its start-up not counted).
dsc_compile="$("$tool" run "$repeat" "$dsc" compile "$work/dusk" -o "$work/story.json" | cut -d' ' -f1)"
read -r ink_compile ink_choices < <(NODE_PATH="$inkjs_dir/node_modules" node "$here/inkjs.js" \
  "$work/story.ink" "$repeat" 3)
# Every episode but the last ends in one choice, so choices per second are
# moments per second times episodes / (episodes + 1): the end is a moment too.
moments="$("$tool" moments "$work/story.json" 3 | cut -d' ' -f1)"
dusk_choices="$(awk "BEGIN { printf \"%.0f\", $moments * $episodes / ($episodes + 1) }")"

row() { printf '%-26s %-16s %-16s %-12s %s\n' "$@"; }
ratio() { awk "BEGIN { printf \"%.1f\", $1 / $2 }"; }
row figure dusk inkjs ratio target
row "compile ($episodes episodes)" "${dsc_compile} s" "${ink_compile} s" \
  "$(ratio "$ink_compile" "$dsc_compile")x" ">= 150x"
row "choices per second" "$dusk_choices" "$ink_choices" \
  "$(ratio "$dusk_choices" "$ink_choices")x" ">= 40x"
