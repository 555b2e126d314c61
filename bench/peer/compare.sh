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

# The inkjs figure is its compile in process: Compiler(source).Compile() and
# ToJson() on the source already in memory, without node's start-up or any
# file reading or writing. dsc's like-for-like figure is the same work in
# process (bench_tool compile-in-process): the directory compiled into
# memory on every core, as dsc does it (reading its files), and, for the
# same work on one core, the sources compiled from memory on one thread.
# The whole dsc process (start-up, the walk, 2,000 opens and reads, and the
# output) is shown beside them: written to standard output, and with -o
# replacing an existing file, where ext4 starts writing the new file's data
# on the rename.
read -r dsc_all_cores dsc_one_thread < <("$tool" compile-in-process "$work/dusk" "$repeat")
dsc_stdout="$("$tool" run "$repeat" "$dsc" compile "$work/dusk" | cut -d' ' -f1)"
"$dsc" compile "$work/dusk" -o "$work/story.json" 2>/dev/null
dsc_replace="$("$tool" run "$repeat" "$dsc" compile "$work/dusk" -o "$work/story.json" | cut -d' ' -f1)"
# The players' speeds swing with the machine's moment (threefold within a
# minute on the machine measured), so each is measured three times, in
# turns, and the medians are compared; so is inkjs's compile.
ink_compiles=() ink_choice_runs=() moment_runs=()
for round in 1 2 3; do
  read -r compiled chosen < <(NODE_PATH="$inkjs_dir/node_modules" node "$here/inkjs.js" \
    "$work/story.ink" "$repeat" 3)
  ink_compiles+=("$compiled") ink_choice_runs+=("$chosen")
  moment_runs+=("$("$tool" moments "$work/story.json" 3 | cut -d' ' -f1)")
done
median_of_three() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
ink_compile="$(median_of_three "${ink_compiles[@]}")"
ink_choices="$(median_of_three "${ink_choice_runs[@]}")"
moments="$(median_of_three "${moment_runs[@]}")"
# Every episode but the last ends in one choice, so choices per second are
# moments per second times episodes / (episodes + 1): the end is a moment too.
dusk_choices="$(awk "BEGIN { printf \"%.0f\", $moments * $episodes / ($episodes + 1) }")"

row() { printf '%-40s %-12s %-12s %-10s %-8s %s\n' "$@"; }
ratio() { awk "BEGIN { printf \"%.1f\", $1 / $2 }"; }
verdict() { if awk "BEGIN { exit !($1) }"; then echo ok; else echo MISSED; fi; }
row figure dusk inkjs ratio target verdict
row "compile in process, every core" "${dsc_all_cores} s" "${ink_compile} s" \
  "$(ratio "$ink_compile" "$dsc_all_cores")x" ">= 150x" \
  "$(verdict "$ink_compile / $dsc_all_cores >= 150")"
row "compile in process, one thread" "${dsc_one_thread} s" "${ink_compile} s" \
  "$(ratio "$ink_compile" "$dsc_one_thread")x" "-" "-"
row "compile, whole dsc process, stdout" "${dsc_stdout} s" "${ink_compile} s" \
  "$(ratio "$ink_compile" "$dsc_stdout")x" "-" "-"
row "compile, whole dsc process, -o replacing" "${dsc_replace} s" "${ink_compile} s" \
  "$(ratio "$ink_compile" "$dsc_replace")x" "-" "-"
row "choices per second" "$dusk_choices" "$ink_choices" \
  "$(ratio "$dusk_choices" "$ink_choices")x" ">= 40x" \
  "$(verdict "$dusk_choices / $ink_choices >= 40")"
echo "($episodes episodes; inkjs in process, its start-up not counted; medians of $repeat runs;"
echo " inkjs's compile and both players: medians of three turns)"
