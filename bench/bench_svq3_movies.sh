#!/usr/bin/env bash
# Sorenson Video 3 movies written through mediahost beside Sorenson Video
# (SVQ1, libavcodec's encoder behind the same component):
#
# Quality: 4 s of testsrc2 and of mandelbrot at 352x288, 25 pictures a
# second, written with --vcodec svq3 at each --quality and with --vcodec svq1
# at normal; for each the file size and the PSNR of ffmpeg's decode against
# the source (ffmpeg's psnr filter on the pictures as 4:2:0 video range: Y,
# U, V and their average).
#
# Speed: pictures per second of whole conversions (y4m in, movie out; the
# fastest of RUNS) at 352x288 (4 s) and 1280x720 (2 s) of testsrc2, pinned to
# one processor and on all of them, for mediahost svq3, mediahost svq1 and
# `ffmpeg -c:v svq1` (libavcodec's SVQ1 encoder alone).
#
#   bench/bench_svq3_movies.sh
#   BUILD_DIR=...  the build tree holding bin/mediahost (default: build)
#   RUNS=...       timed runs of each conversion; the fastest counts (default 3)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
mediahost=$build/bin/mediahost
runs=${RUNS:-3}
[ -x "$mediahost" ] || { echo "no $mediahost: build the mediahost target first" >&2; exit 1; }
command -v taskset >/dev/null || { echo "taskset is missing (util-linux)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/bench_svq3.XXXXXX")
trap 'rm -rf "$work"' EXIT

make_source() {  # name lavfi-source size seconds
  ffmpeg -nostdin -v error -f lavfi -i "$2=size=$3:rate=25" -t "$4" -pix_fmt yuv420p "$work/$1.y4m"
}
make_source testsrc2 testsrc2 352x288 4
make_source mandelbrot mandelbrot 352x288 4
make_source testsrc2-720p testsrc2 1280x720 2

# "Y U V average" of ffmpeg's decode of $1 against $2.
psnr() {
  ffmpeg -nostdin -hide_banner -i "$1" -i "$2" \
    -lavfi '[0:v]format=yuv420p[a];[a][1:v]psnr' -f null - 2>&1 |
    sed -n 's/.*PSNR y:\([0-9.inf]*\) u:\([0-9.inf]*\) v:\([0-9.inf]*\) average:\([0-9.inf]*\).*/\1 \2 \3 \4/p'
}

echo "quality: 4 s at 352x288, 25 pictures a second, a key picture a second"
printf '%-11s %-6s %-8s %10s %7s %7s %7s %8s\n' source codec quality bytes "Y dB" "U dB" "V dB" "avg dB"
for source in testsrc2 mandelbrot; do
  for row in "svq1 normal" "svq3 low" "svq3 normal" "svq3 high" "svq3 max"; do
    read -r codec quality <<<"$row"
    out=$work/$source-$codec-$quality.mov
    # (--quiet keeps one line: the format no longer plays in QuickTime Player.)
    "$mediahost" convert --quiet -y --vcodec "$codec" --quality "$quality" "$work/$source.y4m" \
      "$out" 2>/dev/null
    read -r y u v avg <<<"$(psnr "$out" "$work/$source.y4m")"
    printf '%-11s %-6s %-8s %10d %7.2f %7.2f %7.2f %8.2f\n' "$source" "$codec" "$quality" \
      "$(stat -c %s "$out")" "$y" "$u" "$v" "$avg"
  done
done

# The fastest wall time of a command, in seconds.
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
  echo "$best"
}

first_cpu=$(taskset -pc $$ | sed 's/.*: *//; s/[,-].*//')
echo
echo "speed: pictures per second of the whole conversion, the fastest of $runs runs"
echo "(load average before: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors)"
printf '%-9s %-22s %12s %12s\n' size encoder "1 processor" "all"
for row in "testsrc2 352x288 100" "testsrc2-720p 1280x720 50"; do
  read -r source size pictures <<<"$row"
  in=$work/$source.y4m
  for encoder in "mediahost svq3" "mediahost svq1" "ffmpeg svq1"; do
    if [ "$encoder" = "ffmpeg svq1" ]; then
      cmd=(ffmpeg -nostdin -v error -y -i "$in" -c:v svq1 -q:v 1 -g 25 "$work/speed.mov")
    else
      cmd=("$mediahost" convert --quiet -y --vcodec "${encoder#mediahost }" "$in" "$work/speed.mov")
    fi
    one=$(fastest taskset -c "$first_cpu" "${cmd[@]}")
    all=$(fastest "${cmd[@]}")
    printf '%-9s %-22s %12.1f %12.1f\n' "$size" "$encoder" \
      "$(awk -v n="$pictures" -v t="$one" 'BEGIN { print n / t }')" \
      "$(awk -v n="$pictures" -v t="$all" 'BEGIN { print n / t }')"
  done
done
echo "(load average after: $(cut -d' ' -f1-3 /proc/loadavg))"
