#!/usr/bin/env bash
# CI's fuzzing step, which gives one result for one tree: for each fuzz
# target, every kept regression input and every seed once, then a fixed
# number of runs from a fixed seed, in one process (no -fork), from a fresh
# corpus folder, with every decoder and encoder on one thread and the
# address space laid out the same each time (the fuzzer steers by the values
# it sees compared, pointers among them). Fails when an input crashes, leaks,
# shows undefined behaviour or hangs; the input is kept in
# FUZZ_BUILD_DIR/fuzz/artifacts. About a minute on 2 cores.
#   FUZZ_SEED       the fuzzer's seed (default 1)
#   FUZZ_READ_RUNS  runs of fuzz_read_qt (default 16000)
#   FUZZ_WRITE_RUNS runs of fuzz_write_inputs (default 3000)
#   JOBS            parallel build jobs (default: the number of cores)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# A build folder of its own: the fuzz targets' coverage instrumentation
# would otherwise reach the sanitized suite's programs (the module would
# import the fuzzer's symbols), and scripts/fuzz.sh builds the same.
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seed=${FUZZ_SEED:-1}
jobs=${JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQTP_FUZZ=ON -DQTP_SANITIZE=ON -DQTP_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target fuzz_read_qt fuzz_write_inputs mediahost qt_plugin >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts="$build/fuzz/artifacts"
mkdir -p "$artifacts"
ASAN_OPTIONS=detect_leaks=0 "$root/tests/fuzz/make_seed_corpus.sh" read "$work/seeds-read" \
  "$build/bin/mediahost" >/dev/null
"$root/tests/fuzz/make_seed_corpus.sh" write "$work/seeds-write" >/dev/null

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The same addresses each run.
same_layout=(setarch "$(uname -m)" -R)
if ! "${same_layout[@]}" true 2>/dev/null; then
  echo "ci-fuzz: cannot turn address randomisation off; runs may differ" >&2
  same_layout=()
fi

# fuzz TARGET RUNS SEEDS: replays, then fuzzes; prints the run count.
fuzz() {
  local target=$1 runs=$2 seeds=$3 bin="$build/bin/$1" log="$work/$1.log"
  local inputs=()
  for f in "$root"/tests/fuzz/regressions/* "$seeds"/*; do
    [ "$(basename "$f")" = README.md ] || inputs+=("$f")
  done
  # In a fixed order, which the fuzzer keeps among inputs of one size.
  mapfile -t inputs < <(printf '%s\n' "${inputs[@]}" | LC_ALL=C sort)
  if ! "${same_layout[@]}" "$bin" -close_fd_mask=3 -timeout=60 \
      -artifact_prefix="$artifacts/$target-" "${inputs[@]}" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "ci-fuzz: $target: a kept input or seed fails (see $artifacts)" >&2
    return 1
  fi
  (IFS=,; printf '%s' "${inputs[*]}") >"$work/$target.inputs"
  mkdir "$work/corpus-$target"
  if ! "${same_layout[@]}" "$bin" -seed="$seed" -runs="$runs" -max_len=65536 -timeout=60 \
      -reload=0 -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
      -seed_inputs=@"$work/$target.inputs" "$work/corpus-$target" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "ci-fuzz: $target: the fuzzer found a fault (the input is in $artifacts)" >&2
    return 1
  fi
  local done_line executed
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  # What the run reached, without its speed and memory, which vary.
  local reached
  reached=$(sed -E 's/.*DONE +//; s/ +exec\/s:.*//' <<<"$done_line")
  echo "fuzz: $target: ${#inputs[@]} inputs replayed, then $executed runs from seed $seed: $reached"
}

status=0
fuzz fuzz_read_qt "${FUZZ_READ_RUNS:-16000}" "$work/seeds-read" || status=1
fuzz fuzz_write_inputs "${FUZZ_WRITE_RUNS:-3000}" "$work/seeds-write" || status=1
exit "$status"
