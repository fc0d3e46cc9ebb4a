#!/usr/bin/env bash
# The open-ended fuzzer, for long runs: builds the fuzz targets (clang, ASan +
# UBSan) in FUZZ_BUILD_DIR and fuzzes each from its kept corpus, its seeds
# and the kept regression inputs. A finding does not stop it: each crashing,
# leaking or hanging input is saved and the fuzzing goes on.
#   FUZZ_SECONDS  how long to run (default 600; 0 runs until stopped)
#   FUZZ_JOBS     fuzzing processes per target (default 1)
#   FUZZ_TARGETS  which targets, side by side (default: fuzz_read_qt fuzz_write_inputs)
#   JOBS          parallel build jobs (default: the number of cores)
#   FUZZ_CORPUS   folder of the corpora, one per target, kept between runs
#                 (default FUZZ_BUILD_DIR/fuzz/corpus)
# Further arguments go to the fuzzer. Every finding lands in
# FUZZ_BUILD_DIR/fuzz/artifacts; minimise it (the fuzzer's -minimize_crash=1
# -runs=N with the input) and keep it under tests/fuzz/regressions once it
# is fixed. Exits non-zero when this run found a fault. The targets read
# and write their inputs in memory: nothing is left in /dev/shm or /tmp.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-600}
jobs=${FUZZ_JOBS:-1}
targets=(${FUZZ_TARGETS:-fuzz_read_qt fuzz_write_inputs})
fuzzdir="$build/fuzz"
corpora=${FUZZ_CORPUS:-$fuzzdir/corpus}
artifacts="$fuzzdir/artifacts"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQTP_FUZZ=ON -DQTP_SANITIZE=ON -DQTP_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target "${targets[@]}" mediahost qt_plugin >/dev/null

mkdir -p "$artifacts" "$corpora"
for kind in read write; do
  if [ -z "$(ls -A "$fuzzdir/seeds-$kind" 2>/dev/null)" ]; then
    ASAN_OPTIONS=detect_leaks=0 "$root/tests/fuzz/make_seed_corpus.sh" "$kind" \
      "$fuzzdir/seeds-$kind" "$build/bin/mediahost" >/dev/null
  fi
done

# The fuzzer's own scratch files (those of its -fork jobs) stay in here.
work=$(mktemp -d "$fuzzdir/run.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
touch "$work/started"

# The module prints its failure lines and libavformat its warnings: closing
# standard output and error keeps the run quiet and fast; the fuzzer and the
# sanitizers still report on a copy of standard error. -fork keeps the
# fuzzing going past a crash, a time-out or running out of memory.
args=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_len=65536
      -timeout=10 -close_fd_mask=3)
[ "$seconds" != 0 ] && args+=(-max_total_time="$seconds")
echo "fuzz: ${targets[*]} for ${seconds}s with $jobs job(s) each; corpora in $corpora" >&2
pids=()
for target in "${targets[@]}"; do
  kind=read
  [ "$target" = fuzz_write_inputs ] && kind=write
  mkdir -p "$corpora/$target"
  "$build/bin/$target" "${args[@]}" -artifact_prefix="$artifacts/$target-" "$@" \
    "$corpora/$target" "$fuzzdir/seeds-$kind" "$root/tests/fuzz/regressions" \
    >"$work/$target.log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

found=0
for target in "${targets[@]}"; do
  # The fork mode's last status line counts the runs of all its jobs.
  last=$(grep -E '^#[0-9]+:' "$work/$target.log" | tail -n 1 || true)
  echo "fuzz: $target: ${last:-no runs}" >&2
  while IFS= read -r f; do
    echo "fuzz: $target found a fault: $f" >&2
    found=1
  done < <(find "$artifacts" -name "$target-*" -newer "$work/started" -type f)
done
[ "$found" = 0 ] && [ "$status" = 0 ] || exit 1
