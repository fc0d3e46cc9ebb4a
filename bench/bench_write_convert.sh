#!/usr/bin/env bash
# Times writing movies through the module against the ffmpeg command as
# users type it, on 1080p pictures from a y4m file:
# `mediahost convert -y IN.y4m -c:v mp4v OUT.mov` against
# `ffmpeg -y -i IN.y4m -c:v mpeg4 -q:v 3 OUT.mov`, `-c:v jpeg` against
# `-c:v mjpeg -q:v 3`, and `-c:v mjpb` (format B, which ffmpeg does not
# write) against the same mjpeg command. The two run in turn, pair by pair,
# through bench/pair_timing.py, on all processors and pinned to two; each
# line gives the median wall time, processor time and peak memory of both,
# the medians of their ratios and the load average before and after. Then
# the PSNR and size of both outputs, and whether they are the same bytes.
#
#   bench/bench_write_convert.sh [SECONDS]      (default 6)
#   BUILD_DIR=...  the build tree holding bin/mediahost (default: build)
#   PAIRS=...      pairs of runs on each processor set (default 7)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
mediahost=$build/bin/mediahost
seconds=${1:-6}
pairs=${PAIRS:-7}
[ -x "$mediahost" ] || { echo "no $mediahost: build the mediahost target first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/bench_write.XXXXXX")
trap 'rm -rf "$work"' EXIT
src=$work/in.y4m

echo "source: ${seconds} s of 1920x1080 testsrc2 at 25 fps, yuv420p; $pairs pairs each, medians"
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -t "$seconds" \
  -pix_fmt yuv420p "$src"

psnr() {
  ffmpeg -nostdin -hide_banner -i "$1" -i "$src" -lavfi '[0:v][1:v]psnr' -f null - 2>&1 |
    grep -o 'average:[0-9.inf]*' | cut -d: -f2
}

# Whether the coded pictures of two movies are the same bytes, whatever the
# two containers add around them.
same_pictures() {
  cmp -s <(ffmpeg -nostdin -v quiet -i "$1" -map 0:v -c copy -f rawvideo - 2>/dev/null) \
         <(ffmpeg -nostdin -v quiet -i "$2" -map 0:v -c copy -f rawvideo - 2>/dev/null)
}

compare() {
  local vcodec=$1
  shift
  local ours=$work/ours-$vcodec.mov theirs=$work/ffmpeg-$vcodec.mov
  echo "mediahost convert -y IN.y4m -c:v $vcodec OUT.mov  against  ffmpeg -y -i IN.y4m $* OUT.mov"
  for cpus in "" 0,1; do
    python3 "$root/bench/pair_timing.py" --pairs "$pairs" --cpus "$cpus" \
      --label "$([ -z "$cpus" ] && echo "all cores" || echo "2 cores")" -- \
      "$mediahost" convert -y "$src" -c:v "$vcodec" "$ours" \
      --vs ffmpeg -nostdin -y -i "$src" "$@" "$theirs"
  done
  local so st
  so=$(stat -c %s "$ours"); st=$(stat -c %s "$theirs")
  printf '  mediahost PSNR %s dB, %s bytes; ffmpeg PSNR %s dB, %s bytes; size %.4fx\n' \
    "$(psnr "$ours")" "$so" "$(psnr "$theirs")" "$st" "$(awk -v a="$so" -v b="$st" 'BEGIN { print a / b }')"
  if same_pictures "$ours" "$theirs"; then
    echo "  the same coded pictures, byte for byte"
  else
    echo "  coded pictures differ"
  fi
  # MPEG-4 is coded in four slices on any machine: the pictures of ffmpeg
  # on four threads, whatever its own default here.
  if [ "$vcodec" = mp4v ]; then
    local four=$work/ffmpeg-$vcodec-threads4.mov
    ffmpeg -nostdin -v error -y -i "$src" -threads 4 "$@" "$four"
    if same_pictures "$ours" "$four"; then
      echo "  the coded pictures of ffmpeg -threads 4 $*, byte for byte"
    else
      echo "  coded pictures differ from those of ffmpeg -threads 4 $*"
    fi
  fi
}

python3 "$root/bench/pair_timing.py" --header
compare mp4v -c:v mpeg4 -q:v 3
compare jpeg -c:v mjpeg -q:v 3
# ffmpeg writes no Motion JPEG B: its pictures are those of mjpeg at the
# same quantiser, in format B's layout.
compare mjpb -c:v mjpeg -q:v 3
echo "goals: mp4v and jpeg at most 0.8x wall on all cores and 0.9x on 2; peak memory at most"
echo "       ffmpeg's; size within 1% of ffmpeg's at the same PSNR"
