#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the whole
# suite, then the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer with leak detection, then CI's fuzzing step:
# both fuzz targets, a fixed number of runs from a fixed seed.
#   QTP_QUICK=1  only the first pass (for a quick local check)
#   JOBS         parallel build, test and fuzz-build jobs (default: the number of cores)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh"
(cd "$BUILD_DIR" && ctest --output-on-failure -j"${JOBS:-$(nproc)}")
[ "${QTP_QUICK:-0}" = 1 ] && exit 0

echo "== the suite again, under the sanitizers"
"$root/scripts/run-sanitized-tests.sh"
echo "== fuzzing, a fixed run"
"$root/scripts/ci-fuzz.sh"
