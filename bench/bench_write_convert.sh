#!/usr/bin/env bash
# Times writing movies through the module against the ffmpeg command, in one
# run, on 1080p pictures: Photo JPEG against ffmpeg's mjpeg at -q:v 3, and
# MPEG-4 video against ffmpeg's mpeg4. Prints both wall times, their ratio
# and the PSNR of both outputs against the source.
#
#   bench/bench_write_convert.sh [SECONDS]      (default 6)
#   BUILD_DIR=...  the build tree holding bin/mediahost (default: build)
#   RUNS=...       timed runs of each command; the fastest counts (default 3)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
mediahost=$build/bin/mediahost
seconds=${1:-6}
runs=${RUNS:-3}
[ -x "$mediahost" ] || { echo "no $mediahost: build the mediahost target first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/bench_write.XXXXXX")
trap 'rm -rf "$work"' EXIT
src=$work/in.y4m

echo "source: ${seconds} s of 1920x1080 testsrc2 at 25 fps, yuv420p"
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -t "$seconds" \
  -pix_fmt yuv420p "$src"

# Wall time in seconds of the fastest of $runs runs of the command.
fastest() {
  local best=""
  for _ in $(seq "$runs"); do
    local start end t
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  printf '%.3f' "$best"
}

psnr() {
  ffmpeg -nostdin -hide_banner -i "$1" -i "$src" -lavfi '[0:v][1:v]psnr' -f null - 2>&1 |
    grep -o 'average:[0-9.inf]*' | cut -d: -f2
}

compare() {
  local label=$1 vcodec=$2
  shift 2
  local ours=$work/ours-$vcodec.mov theirs=$work/ffmpeg-$vcodec.mov
  local t_ours t_theirs
  t_ours=$(fastest "$mediahost" convert --quiet -y --input-format host --vcodec "$vcodec" "$src" "$ours")
  t_theirs=$(fastest ffmpeg -nostdin -y -v error -i "$src" "$@" "$theirs")
  printf '%-6s mediahost --vcodec %-5s %7.3f s  PSNR %s dB  %s bytes\n' "$label" "$vcodec" \
    "$t_ours" "$(psnr "$ours")" "$(stat -c %s "$ours")"
  printf '%-6s ffmpeg %-17s %7.3f s  PSNR %s dB  %s bytes\n' "$label" "$*" "$t_theirs" \
    "$(psnr "$theirs")" "$(stat -c %s "$theirs")"
  printf '%-6s ratio mediahost / ffmpeg: %.2fx\n' "$label" \
    "$(awk -v a="$t_ours" -v b="$t_theirs" 'BEGIN { print a / b }')"
}

compare jpeg jpeg -c:v mjpeg -q:v 3
compare mpeg4 mp4v -c:v mpeg4
