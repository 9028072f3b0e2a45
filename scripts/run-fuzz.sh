#!/usr/bin/env bash
# Builds the fuzz targets for afl++ (see fuzz/CMakeLists.txt) and runs each under afl-fuzz for a bounded
# time, then prints what each run did. Exits 1 when a run saved a crash or a hang.
#
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_TARGETS   the targets to run (default: all of fuzz/*.cpp)
#   FUZZ_BUILD     the build folder (default: build-fuzz); findings go to $FUZZ_BUILD/findings/<target>
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build-fuzz}
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  targets=()
  for source in fuzz/*.cpp; do
    name=$(basename "$source" .cpp)
    case $name in replay_main | trace_pc_hook) ;; *) targets+=("$name") ;; esac
  done
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENDA_TESTS=OFF -DQUENDA_FUZZ=ON >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

# No UI, no CPU pinning (the machine is shared), and no insistence on core_pattern settings
# that a container cannot change.
export AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_NO_AFFINITY=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_AUTORESUME=1

dictionary() {
  case $1 in
    vrx_* | quick_json) echo fuzz/dict/vrx_json.dict ;;
    monitor_*) echo fuzz/dict/monitor.dict ;;
    az_*) echo fuzz/dict/az_answers.dict ;;
    *) [ -f "fuzz/dict/$1.dict" ] && echo "fuzz/dict/$1.dict" ;;
  esac
}

for target in "${targets[@]}"; do
  out="$build/findings/$target"
  mkdir -p "$out"
  args=(-i "fuzz/corpus/$target" -o "$out" -V "$seconds")
  dict=$(dictionary "$target" || true)
  [ -n "$dict" ] && args+=(-x "$dict")
  # A generous time-out: on a shared machine the first runs can be slow, and the HTTP target
  # waits up to a second on its local server.
  args+=(-t "${FUZZ_TIMEOUT_MS:-5000}")
  echo "== $target: ${seconds}s" >&2
  afl-fuzz "${args[@]}" -- "$build/fuzz/fuzz_$target" >"$out/afl-fuzz.log" 2>&1 || {
    echo "afl-fuzz failed for $target; see $out/afl-fuzz.log" >&2
    tail -20 "$out/afl-fuzz.log" >&2
    exit 1
  }
done

status=0
printf '%-22s %12s %10s %8s %10s %8s %6s\n' target executions exec/s paths coverage crashes hangs
for target in "${targets[@]}"; do
  stats="$build/findings/$target/default/fuzzer_stats"
  value() { sed -n "s/^$1 *: *//p" "$stats"; }
  printf '%-22s %12s %10s %8s %10s %8s %6s\n' "$target" "$(value execs_done)" "$(value execs_per_sec)" \
    "$(value corpus_count)" "$(value bitmap_cvg)" "$(value saved_crashes)" "$(value saved_hangs)"
  if [ "$(value saved_crashes)" != 0 ] || [ "$(value saved_hangs)" != 0 ]; then status=1; fi
done
[ $status -eq 0 ] || echo "findings under $build/findings/*/default/{crashes,hangs}" >&2
exit $status
