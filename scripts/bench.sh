#!/usr/bin/env bash
# Builds the release preset, generates the benchmark corpora in a temporary
# directory (removed on every way out) and prints one table: each figure, the
# same machine's limit for it, and the target it is held to.
#
#   BENCH_BUILD_DIR  build directory (default build/release)
#   BENCH_REPEAT     runs per timed figure; the median is shown (default 5)
#
# Throughput is in MB/s (10^6 bytes per second) of input, wall time of whole
# program runs from start to exit, including reading and writing the files.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BENCH_BUILD_DIR:-build/release}"
repeat="${BENCH_REPEAT:-5}"

cmake -S . -B "$build" --preset release >/dev/null
cmake --build "$build" -j "$(nproc)" --target dsc talewick-eval bench_tool bench_trivial \
  explore_bench >/dev/null
dsc="$PWD/$build/tools/dsc/dsc"
eval_program="$PWD/$build/tools/talewick-eval/talewick-eval"
tool="$PWD/$build/bench/tool/bench_tool"
trivial="$PWD/$build/bench/tool/bench_trivial"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Figures as awk computes them; every value is a plain number.
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
size_of() { stat -c %s "$1"; }
median_of() { cut -d' ' -f1 <<<"$1"; }
rss_of() { cut -d' ' -f3 <<<"$1"; }
verdict() { if awk "BEGIN { exit !($1) }"; then echo ok; else echo MISSED; fi; }

row() { printf '%-34s %-24s %-34s %-16s %s\n' "$@"; }
row figure value "limit (same machine)" target verdict
row "------" "-----" "--------------------" "------" "-------"

# dsc compile at three sizes, against cat reading the same file: at least
# 60 MB/s on 1 MB and 100 MB/s from 10 MB up, end to end, with a peak
# memory of at most 8 times the input. Each run but the first replaces the
# output of the one before, as an author's next compile does; the old
# file's final release, which on ext4 mounted with discard waits for the
# device, is left to a kernel worker where the system has io_uring. The
# "new output" row is the same compile with the old output removed first,
# untimed.
for size in 1000000 10000000 33554432; do
  case "$size" in
    1000000) label="1 MB" target=60 ;;
    10000000) label="10 MB" target=100 ;;
    *) label="32 MiB" target=100 ;;
  esac
  source="$work/source-$size.ds"
  "$tool" source "$size" "$source"
  bytes="$(size_of "$source")"
  compiled="$("$tool" run "$repeat" "$dsc" compile "$source" -o "$work/compiled-$size.json")"
  cat_run="$("$tool" run "$repeat" cat "$source")"
  speed="$(calc %.1f "$bytes / 1e6 / $(median_of "$compiled")")"
  cat_speed="$(calc %.0f "$bytes / 1e6 / $(median_of "$cat_run")")"
  ratio="$(calc %.3f "$speed / $cat_speed")"
  row "dsc compile $label ($bytes B)" "$speed MB/s" "cat $cat_speed MB/s (ratio $ratio)" \
    ">= $target MB/s" "$(verdict "$speed >= $target")"
  fresh="$("$tool" run-new "$repeat" "$work/new-$size.json" "$dsc" compile "$source" \
    -o "$work/new-$size.json")"
  row "dsc compile $label, new output" \
    "$(calc %.1f "$bytes / 1e6 / $(median_of "$fresh")") MB/s" "no old output to release" "-" "-"
  rm -f "$work/new-$size.json"
  peak_kib="$(rss_of "$compiled")"
  times="$(calc %.1f "$peak_kib * 1024 / $bytes")"
  row "dsc compile $label peak memory" "$(calc %.1f "$peak_kib / 1024") MiB (${times}x input)" \
    "cat $(calc %.1f "$(rss_of "$cat_run") / 1024") MiB" "<= 8x input" \
    "$(verdict "$times <= 8")"
done

# dsc compile on a directory of 30,000 generated sources of about 3 kB, on one
# thread and on eight, timed to standard output (with -o, the write and sync
# of the 460 MB result is one more fixed cost for both); the two outputs are
# checked to be the same bytes.
story="$work/compile-story"
mkdir -p "$story"
"$tool" directory 30000 2000 "$story"
bytes="$(find "$story" -name '*.ds' -exec cat {} + | wc -c)"
one="$("$tool" run "$repeat" "$dsc" compile "$story" -j 1)"
eight="$("$tool" run "$repeat" "$dsc" compile "$story" -j 8)"
"$dsc" compile "$story" -j 1 -o "$work/story-1.json" 2>/dev/null
"$dsc" compile "$story" -j 8 -o "$work/story-8.json" 2>/dev/null
cmp -s "$work/story-1.json" "$work/story-8.json" || { echo "-j 8 output differs from -j 1" >&2; exit 1; }
cat_run="$("$tool" run "$repeat" find "$story" -name '*.ds' -exec cat {} +)"
row "dsc compile 30,000 files -j 1" "$(calc %.1f "$bytes / 1e6 / $(median_of "$one")") MB/s" \
  "cat $(calc %.0f "$bytes / 1e6 / $(median_of "$cat_run")") MB/s" "-" "-"
scaling="$(calc %.2f "$(median_of "$one") / $(median_of "$eight")")"
row "dsc compile 30,000 files -j 8" "$(calc %.1f "$bytes / 1e6 / $(median_of "$eight")") MB/s" \
  "-j 1 time / -j 8 time" ">= 6x" "$(verdict "$scaling >= 6") (${scaling}x)"
rm -rf "$story" "$work/story-1.json" "$work/story-8.json"

# dsc check on a directory of 500 generated episodes of about 100 kB (one file
# each, gates chained from one to the next), files checked on every core.
story="$work/check-story"
mkdir -p "$story"
"$tool" source 100000 "$work/check-one.ds"
for i in $(seq 1 500); do
  sed -e "s/main:02/next:$((i + 1))/g" -e "s/main:01/next:$i/g" "$work/check-one.ds" \
    >"$story/$(printf %03d "$i").ds"
done
bytes="$(cat "$story"/*.ds | wc -c)"
checked="$("$tool" run "$repeat" "$dsc" check "$story")"
cat_run="$("$tool" run "$repeat" cat "$story"/*.ds)"
speed="$(calc %.1f "$bytes / 1e6 / $(median_of "$checked")")"
row "dsc check 500 files ($bytes B)" "$speed MB/s" \
  "cat $(calc %.0f "$bytes / 1e6 / $(median_of "$cat_run")") MB/s" ">= 50 MB/s" \
  "$(verdict "$speed >= 50")"

# dsc fix on a legacy source with repairs, written to another file.
legacy="$work/legacy.ds"
"$tool" legacy 10000000 "$legacy"
bytes="$(size_of "$legacy")"
fixed="$("$tool" run "$repeat" "$dsc" fix "$legacy" -o "$work/fixed.ds")"
cat_run="$("$tool" run "$repeat" cat "$legacy")"
row "dsc fix 10 MB ($bytes B)" "$(calc %.1f "$bytes / 1e6 / $(median_of "$fixed")") MB/s" \
  "cat $(calc %.0f "$bytes / 1e6 / $(median_of "$cat_run")") MB/s" "-" "-"

# dsc decompile and JSON reading on the EpisodeJSON of the 10 MB source.
json="$work/compiled-10000000.json"
bytes="$(size_of "$json")"
decompiled="$("$tool" run "$repeat" "$dsc" decompile "$json" -o "$work/decompiled")"
cat_run="$("$tool" run "$repeat" cat "$json")"
cat_speed="$(calc %.0f "$bytes / 1e6 / $(median_of "$cat_run")")"
row "dsc decompile ($bytes B JSON)" \
  "$(calc %.1f "$bytes / 1e6 / $(median_of "$decompiled")") MB/s" "cat $cat_speed MB/s" "-" "-"
read_json="$("$tool" read-json "$json" "$repeat")"
row "JSON reading ($bytes B)" "$(calc %.1f "$bytes / 1e6 / $(median_of "$read_json")") MB/s" \
  "cat $cat_speed MB/s" "-" "-"

# dsc decompile of 100,000 short episodes, one file each, into a fresh
# directory and again over the files of that run.
episodes="$work/episodes.json"
"$tool" episodes 100000 "$episodes"
rm -rf "$work/episodes"
fresh="$("$tool" run 1 "$dsc" decompile "$episodes" -o "$work/episodes")"
row "dsc decompile 100,000 episodes" "$(calc %.2f "$(median_of "$fresh")") s" "-" "< 10 s" \
  "$(verdict "$(median_of "$fresh") < 10")"
again="$("$tool" run "$repeat" "$dsc" decompile "$episodes" -o "$work/episodes")"
row "dsc decompile 100,000 again" "$(calc %.2f "$(median_of "$again")") s" "-" "< 10 s" \
  "$(verdict "$(median_of "$again") < 10")"
rm -rf "$work/episodes"

# Player moments per second in process, on a generated 1 MiB story.
story="$work/story.json"
"$tool" story 1048576 "$story"
moments="$("$tool" moments "$story" 2)"
row "player moments (1 MiB story)" "$(cut -d' ' -f1 <<<"$moments") moments/s" "-" "-" "-"

# Loading a 30 MB compiled story (dsc's output for a 6.3 MB generated
# source): read, decode and create the first player.
big_source="$work/story30.ds"
big_story="$work/story30.json"
"$tool" source 6300000 "$big_source"
"$dsc" compile "$big_source" -o "$big_story" >/dev/null 2>&1
loaded="$("$tool" load-bundle "$big_story" "$repeat")"
row "player load ($(wc -c <"$big_story") B compiled story)" \
  "$(calc %.0f "$(median_of "$loaded") * 1000") ms" "-" "< 100 ms" \
  "$(verdict "$(median_of "$loaded") < 0.1")"
rm -f "$big_source" "$big_story"

# The explorer on the sample story, in process: random runs on 1 and 8
# threads (scaling is the 8-thread rate over 8 times the 1-thread rate) and
# one exhaustive search. Each figure is the median of five runs, the runs
# of the three taken in random order, so that a moment of the machine's
# speed does not decide the ratio.
explore_csv="$("$PWD/$build/bench/explore/explore_bench" --benchmark_format=csv \
  --benchmark_filter='BM_RandomRuns/(1|8)/|BM_ExhaustiveSample' --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  2>/dev/null)"
# The value of a column of the row whose name starts with the given text.
explore_value() {
  awk -F, -v name="$1" -v column="$2" '
    NR == 1 { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); if ($i == column) wanted = i } next }
    index($1, "\"" name) == 1 { print $wanted; exit }' <<<"$explore_csv"
}
one_thread="$(explore_value BM_RandomRuns/1/real_time_median items_per_second)"
eight_threads="$(explore_value BM_RandomRuns/8/real_time_median items_per_second)"
scaling="$(calc %.2f "$eight_threads / (8 * $one_thread)")"
# The same machine's limit for 8 threads: 8 processes of one thread each,
# all at once, which share no memory (their runs per second added up). One
# thread alone runs faster than each of 8 busy cores can.
processes="$work/explore-processes"
mkdir "$processes"
for i in 1 2 3 4 5 6 7 8; do
  "$PWD/$build/bench/explore/explore_bench" --benchmark_format=csv \
    --benchmark_filter='BM_RandomRuns/1/' >"$processes/$i.csv" 2>/dev/null &
done
wait
eight_processes="$(cat "$processes"/*.csv | awk -F, '
  NR == 1 { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); if ($i == "items_per_second") wanted = i } }
  index($1, "\"BM_RandomRuns/1/") == 1 { sum += $wanted; count++ }
  END { if (count == 8) print sum; else print 0 }')"
row "explore random, 1 thread" "$(calc %.0f "$one_thread") runs/s" "-" ">= 20000 runs/s" \
  "$(verdict "$one_thread >= 20000")"
row "explore random, 8 threads" "$(calc %.0f "$eight_threads") runs/s" \
  "8 processes $(calc %.0f "$eight_processes") ($(calc %.2f \
  "$eight_threads / ($eight_processes + 1e-9)")x)" ">= 0.7x linear" \
  "$(verdict "$scaling >= 0.7") (${scaling}x)"
exhaustive_ms="$(explore_value BM_ExhaustiveSample/real_time_median real_time)"
row "explore exhaustive, sample" "$(calc %.2f "$exhaustive_ms") ms" "-" "< 50 ms" \
  "$(verdict "$exhaustive_ms < 50")"

# session step as the stored responses grow; growth is at most linear when
# ten times the responses never costs more than ten times the time.
previous=""
for stored in 10 100 1000 10000; do
  dir="$work/session-$stored"
  next="$("$tool" session "$dir" "$stored")"
  stepped="$("$tool" session-step "$repeat" "$dir" "$eval_program" session step \
    --session-dir "$dir" "$next")"
  seconds="$(median_of "$stepped")"
  if [ -z "$previous" ]; then
    growth="-"
    check="-"
  else
    growth="$(calc %.1f "$seconds / $previous")x the time of 1/10"
    check="$(verdict "$seconds / $previous <= 10")"
  fi
  row "session step, $stored responses" "$(calc %.2f "$seconds * 1000") ms" "$growth" \
    "at most linear" "$check"
  previous="$seconds"
done

# Process start to first output, against a trivial C++ program.
trivial_start="$(median_of "$("$tool" first-output 30 "$trivial")")"
for program in dsc talewick-eval; do
  if [ "$program" = dsc ]; then
    started="$("$tool" first-output 30 "$dsc")"
  else
    started="$("$tool" first-output 30 "$eval_program" version)"
  fi
  milliseconds="$(calc %.2f "$(median_of "$started") * 1000")"
  row "$program start to first output" "$milliseconds ms" \
    "trivial C++ $(calc %.2f "$trivial_start * 1000") ms" "< 5 ms" \
    "$(verdict "$milliseconds < 5")"
done
