#!/usr/bin/env bash
# The bounded fuzzing run of CI: about a minute of fuzzing from the seed
# corpus and the kept regression inputs, after building the target.
# Fails when the fuzzer finds a crash, a leak, undefined behaviour or a hang.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export FUZZ_SECONDS=${FUZZ_SECONDS:-60}
export FUZZ_JOBS=${FUZZ_JOBS:-1}
# The sanitized suite's build (scripts/run-sanitized-tests.sh) is configured the
# same way but for the fuzz target, so the two share one build folder.
export FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-$root/build-asan}
# A fresh corpus each time, so that runs are comparable.
export FUZZ_CORPUS=${FUZZ_CORPUS:-$(mktemp -d)}
trap 'rm -rf "$FUZZ_CORPUS"' EXIT
"$root/scripts/fuzz.sh" "$@"
