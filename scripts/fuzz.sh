#!/usr/bin/env bash
# Fuzzes the reading side: builds the libFuzzer target (clang, ASan + UBSan)
# in FUZZ_BUILD_DIR, makes the seed corpus and runs the fuzzer over it.
#   FUZZ_SECONDS  how long to run (default 600; 0 runs until stopped)
#   FUZZ_JOBS     parallel fuzzing processes (default 1)
#   FUZZ_CORPUS   corpus folder, kept between runs (default FUZZ_BUILD_DIR/fuzz/corpus)
# Further arguments go to the fuzzer. Crashing inputs land in
# FUZZ_BUILD_DIR/fuzz/artifacts; keep each one under tests/fuzz/regressions
# once it is fixed. Exits non-zero when the fuzzer finds a fault.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-600}
jobs=${FUZZ_JOBS:-1}
work="$build/fuzz"
corpus=${FUZZ_CORPUS:-$work/corpus}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQTP_FUZZ=ON -DQTP_SANITIZE=ON -DQTP_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_read_qt mediahost qt_plugin >/dev/null

mkdir -p "$work/seeds" "$work/artifacts" "$corpus"
if [ -z "$(ls -A "$work/seeds")" ]; then
  ASAN_OPTIONS=detect_leaks=0 "$root/tests/fuzz/make_seed_corpus.sh" "$work/seeds" \
    "$build/bin/mediahost" >/dev/null
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# First every kept regression input once: each of them once crashed the reader.
regressions=()
for f in "$root"/tests/fuzz/regressions/*; do
  [ "$(basename "$f")" = README.md ] || regressions+=("$f")
done
if [ ${#regressions[@]} -gt 0 ]; then
  "$build/bin/fuzz_read_qt" -close_fd_mask=3 "${regressions[@]}"
fi

# The module prints its failure lines and libavformat its warnings: closing
# standard output and error keeps the run quiet and fast; the fuzzer and the
# sanitizers still report on a copy of standard error.
args=(-max_len=65536 -timeout=10 -close_fd_mask=3
      -print_final_stats=1 -artifact_prefix="$work/artifacts/")
[ "$seconds" != 0 ] && args+=(-max_total_time="$seconds")
[ "$jobs" -gt 1 ] && args+=(-fork="$jobs")
echo "fuzz: running ${seconds}s with $jobs job(s); corpus $corpus" >&2
exec "$build/bin/fuzz_read_qt" "${args[@]}" "$@" "$corpus" "$work/seeds" "$root/tests/fuzz/regressions"
