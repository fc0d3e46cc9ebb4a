#!/usr/bin/env bash
# Installs what is missing, builds, and converts the shipped sample movie
# through the module: read through the input format "qt", written through the
# output format "qt" (MPEG-4 video, 16-bit big-endian PCM), then described.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh"
mediahost="$BUILD_DIR/bin/mediahost"
out=${OUT_DIR:-$root/out}
mkdir -p "$out"

echo "== the sample, read through the module"
"$mediahost" probe "$root/samples/sample.mov"
echo "== converting it to $out/sample.mov"
"$mediahost" convert -y "$root/samples/sample.mov" "$out/sample.mov"
echo "== the converted movie, read back through the module"
"$mediahost" probe "$out/sample.mov"
