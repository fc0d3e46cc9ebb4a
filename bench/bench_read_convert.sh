#!/usr/bin/env bash
# Times reading movies through the module against the ffmpeg command as
# users type it: `mediahost convert -y IN -map 0:v:0 -f y4m /dev/null`
# against `ffmpeg -y -i IN -map 0:v:0 -pix_fmt yuv420p -f yuv4mpegpipe
# /dev/null`, for 10 seconds of 1080p H.264 and 2 minutes of 320x240 H.264
# (x264's medium preset, 25 fps). The two run in turn, pair by pair, through
# bench/pair_timing.py, on all processors and pinned to two; each line gives
# the median wall time, processor time and peak memory of both, the medians
# of their ratios and the load average before and after.
#
# Usage: bench/bench_read_convert.sh [IN ...]   (BUILD_DIR defaults to build)
#   PAIRS=...  pairs of runs on each processor set (default 7)
# Without IN the two movies are made once in the build tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
mediahost=$build/bin/mediahost
pairs=${PAIRS:-7}
[ -x "$mediahost" ] || { echo "no $mediahost: build first" >&2; exit 1; }

work=$build/bench_read
mkdir -p "$work"

movie() {
  local size=$1 seconds=$2 out=$work/h264_${1}_${2}s.mov
  if [ ! -f "$out" ]; then
    echo "making $out" >&2
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$size:rate=25" -t "$seconds" \
      -c:v libx264 -preset medium -pix_fmt yuv420p "$out"
  fi
  echo "$out"
}

inputs=("$@")
[ ${#inputs[@]} -gt 0 ] || inputs=("$(movie 1920x1080 10)" "$(movie 320x240 120)")

echo "mediahost convert -y IN -map 0:v:0 -f y4m /dev/null  against"
echo "ffmpeg -y -i IN -map 0:v:0 -pix_fmt yuv420p -f yuv4mpegpipe /dev/null; $pairs pairs, medians"
python3 "$root/bench/pair_timing.py" --header
for in in "${inputs[@]}"; do
  echo "$(basename "$in")"
  for cpus in "" 0,1; do
    python3 "$root/bench/pair_timing.py" --pairs "$pairs" --cpus "$cpus" \
      --label "$([ -z "$cpus" ] && echo "all cores" || echo "2 cores")" -- \
      "$mediahost" convert -y "$in" -map 0:v:0 -f y4m /dev/null \
      --vs ffmpeg -nostdin -y -i "$in" -map 0:v:0 -pix_fmt yuv420p -f yuv4mpegpipe /dev/null
  done
done
echo "goals: 1080p at most 0.8x wall on all cores, 0.95x on 2; 320x240 at most 0.9x and 0.95x;"
echo "       peak memory at most ffmpeg's"
