#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer
# (-DQTP_SANITIZE=ON) into ASAN_BUILD_DIR (default build-asan) and runs every
# test with leak detection. Fails on a failed test and on any sanitizer
# report, also one from a program a test starts (mediahost, the module),
# where a test that expects a refusal would not notice it.
#   JOBS  parallel build and test jobs (default: the number of cores)
# Built with clang: its UndefinedBehaviorSanitizer also checks calls through
# function pointers of the wrong type, and with ASan beside it gcc's writes
# its reports to standard error only, never to the report files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build=${ASAN_BUILD_DIR:-$root/build-asan}
jobs=${JOBS:-$(nproc)}

# Never the fuzz targets' instrumentation, which a folder configured for them
# before would keep.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQTP_SANITIZE=ON \
  -DQTP_FUZZ=OFF -DQTP_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs"

# Every report also lands in a file, whichever process makes it.
reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"

status=0
(cd "$build" && ctest --output-on-failure -j"$jobs" --output-log "$reports/../ctest.log") ||
  status=$?

shopt -s nullglob
found=("$reports"/*)
# Reports a test printed itself (from the test program) are in the log.
if grep -qE "(Address|Leak|UndefinedBehavior)Sanitizer|runtime error:" "$reports/../ctest.log"; then
  echo "run-sanitized-tests: the test log holds sanitizer output:" >&2
  grep -nE "(Address|Leak|UndefinedBehavior)Sanitizer|runtime error:" "$reports/../ctest.log" |
    head -n 40 >&2
  status=1
fi
if [ ${#found[@]} -gt 0 ]; then
  echo "run-sanitized-tests: ${#found[@]} sanitizer report(s):" >&2
  for f in "${found[@]}"; do
    echo "== $f" >&2
    head -n 60 "$f" >&2
  done
  status=1
fi
[ "$status" -eq 0 ] && echo "run-sanitized-tests: all tests passed, no sanitizer report" >&2
exit "$status"
