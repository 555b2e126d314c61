#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, ASan + UBSan) and runs every fuzz
# target for a bounded time, all targets side by side, then prints each
# target's executions and coverage from libFuzzer's final statistics.
#
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_TARGETS   targets to run (default: all of them)
#   FUZZ_BUILD_DIR build directory (default build/fuzz)
#
# The grown corpus is kept in <build>/corpus/<target> between runs; inputs
# that fail land in <build>/artifacts/<target>/. Inputs kept under
# fuzz/regressions/<target>/ are replayed first. Exits 1 when any target
# finds a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
seconds="${FUZZ_SECONDS:-60}"
build="${FUZZ_BUILD_DIR:-build/fuzz}"
read -r -a targets <<<"${FUZZ_TARGETS:-compile fix decompile mapping player session}"

cmake -S . -B "$build" --preset fuzz >/dev/null
cmake --build "$build" --target fuzz_targets -j "$(nproc)" >/dev/null

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

# Seeds per target: sources for the text targets, EpisodeJSON for the JSON
# ones, mapping files for the resolver, plus fuzz/seeds/<target>/.
seed_files() {
  case "$1" in
    compile | fix)
      find examples tests -type f \( -name '*.ds' -o -name '*.ds.md' \) ;;
    decompile | player)
      find tests src/player/testdata -type f -name '*.json' ! -name 'assets*.json' \
        ! -name 'mapping.json' ;;
    mapping)
      find examples tests -type f \( -name 'assets*.json' -o -name 'mapping.json' \) ;;
    session) ;;
  esac
  if [ -d "fuzz/seeds/$1" ]; then find "fuzz/seeds/$1" -type f; fi
}

# Keywords of the input language each target reads, for libFuzzer's mutations.
dictionary_of() {
  case "$1" in
    compile | fix) echo fuzz/dictionaries/source.dict ;;
    *) echo fuzz/dictionaries/json.dict ;;
  esac
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

status=0
pids=()
for target in "${targets[@]}"; do
  binary="$build/fuzz/${target}_fuzz"
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  seed_files "$target" | while read -r seed; do
    cp "$seed" "$corpus/seed-$(echo "$seed" | tr '/' '_')"
  done
  regressions=()
  if [ -d "fuzz/regressions/$target" ]; then
    mapfile -t regressions < <(find "fuzz/regressions/$target" -type f | sort)
  fi
  (
    if [ "${#regressions[@]}" -gt 0 ] &&
      ! "$binary" "${regressions[@]}" >"$logs/$target.regressions" 2>&1; then
      echo "regression input fails" >"$logs/$target.failed"
      exit 1
    fi
    # -timeout: one input taking this long is a hang; -rss_limit_mb: one
    # input needing this much memory is a finding too.
    if ! "$binary" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
      -rss_limit_mb=2048 -dict="$(dictionary_of "$target")" \
      -artifact_prefix="$root/$artifacts/" "$corpus" \
      >"$logs/$target.log" 2>&1; then
      echo "fuzzing found a failure" >"$logs/$target.failed"
      exit 1
    fi
  ) &
  pids+=("$!")
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

stat_of() { sed -n "s/^stat::$2: *//p" "$logs/$1.log" | tail -n 1; }
printf '%-10s %12s %10s %8s %8s %8s  %s\n' target executions exec/s cov ft corpus result
for target in "${targets[@]}"; do
  done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$logs/$target.log" 2>/dev/null | tail -n 1 || true)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")"
  corp="$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$done_line")"
  result=ok
  if [ -f "$logs/$target.failed" ]; then result="FAILED: $(cat "$logs/$target.failed")"; fi
  printf '%-10s %12s %10s %8s %8s %8s  %s\n' "$target" \
    "$(stat_of "$target" number_of_executed_units)" "$(stat_of "$target" average_exec_per_sec)" \
    "${cov:--}" "${ft:--}" "${corp:--}" "$result"
done
for target in "${targets[@]}"; do
  if [ -f "$logs/$target.failed" ]; then
    echo
    echo "== $target"
    tail -n 60 "$logs/$target.regressions" "$logs/$target.log" 2>/dev/null || true
  fi
done
exit "$status"
