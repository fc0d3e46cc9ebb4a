#!/usr/bin/env bash
# Times describing a 60-minute movie through the module against ffprobe as
# users type it: `mediahost probe IN` against
# `ffprobe -show_streams -show_format IN`, for MP4 and QuickTime files of
# H.264 with B-frames (composition offsets) and AAC sound, and for the same
# 60 minutes ten times larger (bigger pictures), which should open in about
# the same time: opening costs in proportion to the movie's index, not to
# its bytes. Pairs run in turn (bench/pair_timing.py) on all processors and
# pinned to two; each line gives the median wall time, processor time and
# peak memory of both and the medians of their ratios, with the load
# average before and after.
#
# Usage: bench/bench_probe_long.sh     (BUILD_DIR defaults to build)
#   PAIRS=...  pairs of runs on each processor set (default 7)
# The movies are made once in the build tree (about 1.1 GB).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
mediahost=$build/bin/mediahost
pairs=${PAIRS:-7}
[ -x "$mediahost" ] || { echo "no $mediahost: build first" >&2; exit 1; }

work=$build/bench_probe
mkdir -p "$work"

# One minute of 160x120 (or, `big`, 640x480 at ten times the bytes),
# joined 60 times without a second encoding.
movie() {
  local kind=$1 ext=$2 out=$work/long_60min_$1.$2
  [ -f "$out" ] && { echo "$out"; return; }
  local minute=$work/minute_$kind.mp4 list=$work/list_$kind.txt size=160x120 rate=()
  [ "$kind" = big ] && size=640x480 rate=(-b:v 2000k)
  if [ ! -f "$minute" ]; then
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$size:rate=25" \
      -f lavfi -i sine=f=440:r=48000 -ac 2 -t 60 -c:v libx264 -preset veryfast -bf 3 -g 50 \
      "${rate[@]}" -pix_fmt yuv420p -c:a aac -b:a 64k "$minute"
  fi
  for ((i = 0; i < 60; i++)); do echo "file '$minute'"; done > "$list"
  echo "making $out" >&2
  ffmpeg -nostdin -v error -y -f concat -safe 0 -i "$list" -c copy "$out"
  echo "$out"
}

row() {
  local label=$1 cpus=$2 in=$3
  python3 "$root/bench/pair_timing.py" --pairs "$pairs" --cpus "$cpus" --label "$label" -- \
    "$mediahost" probe "$in" --vs ffprobe -show_streams -show_format "$in"
}

echo "mediahost probe IN  against  ffprobe -show_streams -show_format IN; $pairs pairs, medians"
python3 "$root/bench/pair_timing.py" --header
for target in "mp4 small" "mov small" "mp4 big"; do
  read -r ext kind <<<"$target"
  in=$(movie "$kind" "$ext")
  echo "$(basename "$in"): $(du -m "$in" | cut -f1) MB"
  row "all cores" "" "$in"
  row "2 cores" 0,1 "$in"
done
echo "goals: wall ratio at most 1.3x on both processor sets; peak memory at most ffprobe's"
