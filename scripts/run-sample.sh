#!/usr/bin/env bash
# Installs what is missing, builds, and runs mediahost on the shipped sample.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh"
"$BUILD_DIR/bin/mediahost" formats
