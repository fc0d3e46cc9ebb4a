#!/usr/bin/env bash
# Times reading a movie through the module against the ffmpeg command, in one
# run: `mediahost convert --no-audio IN OUT.y4m` versus
# `ffmpeg -i IN -an -f yuv4mpegpipe -pix_fmt yuv420p OUT.y4m`, wall time and
# peak memory of each, and their ratios.
#
# Usage: bench/bench_read_convert.sh [IN.mov]   (BUILD_DIR defaults to build)
# Without IN, a 10-second 1080p H.264 movie is made once in the build tree.
# Each command runs RUNS times (default 3), alternating; the best wall time
# of each is shown (the machine may be busy), with the largest peak memory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
mediahost=$build/bin/mediahost
timer=/usr/bin/time
[ -x "$mediahost" ] || { echo "no $mediahost: build first" >&2; exit 1; }
[ -x "$timer" ] || { echo "GNU time is missing (apt-get install time)" >&2; exit 1; }

work=$build/bench_read
mkdir -p "$work"
in=${1:-$work/h264_1080p_10s.mov}
if [ ! -f "$in" ]; then
  echo "making $in" >&2
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 10 \
    -c:v libx264 -preset medium -pix_fmt yuv420p "$in"
fi

# Runs a command under GNU time; prints "wall-seconds kilobytes cpu-seconds".
measure() {
  local log=$work/time.log
  "$timer" -v "$@" >/dev/null 2>"$log" || { cat "$log" >&2; exit 1; }
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log" |
         awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  cpu=$(awk -F': ' '/(User|System) time \(seconds\)/ {s += $2} END {print s}' "$log")
  echo "$wall $rss $cpu"
}

out=$work/out.y4m
runs=${RUNS:-3}
host_s=; host_kb=0; host_cpu=; ff_s=; ff_kb=0; ff_cpu=
for ((i = 0; i < runs; i++)); do
  read -r s kb cpu < <(measure "$mediahost" convert --no-audio --quiet -y "$in" "$out")
  host_s=$(awk -v a="$s" -v b="${host_s:-$s}" 'BEGIN { print (a < b ? a : b) }')
  host_cpu=$(awk -v a="$cpu" -v b="${host_cpu:-$cpu}" 'BEGIN { print (a < b ? a : b) }')
  host_kb=$(( kb > host_kb ? kb : host_kb ))
  read -r s kb cpu < <(measure ffmpeg -nostdin -v error -y -i "$in" -an -f yuv4mpegpipe \
                               -pix_fmt yuv420p "$out")
  ff_s=$(awk -v a="$s" -v b="${ff_s:-$s}" 'BEGIN { print (a < b ? a : b) }')
  ff_cpu=$(awk -v a="$cpu" -v b="${ff_cpu:-$cpu}" 'BEGIN { print (a < b ? a : b) }')
  ff_kb=$(( kb > ff_kb ? kb : ff_kb ))
done
rm -f "$out"
echo "$runs runs each" >&2

awk -v hs="$host_s" -v hk="$host_kb" -v hc="$host_cpu" \
    -v fs="$ff_s" -v fk="$ff_kb" -v fc="$ff_cpu" 'BEGIN {
  printf "%-10s %10s %14s %10s\n", "", "wall (s)", "peak RSS (MB)", "CPU (s)"
  printf "%-10s %10.2f %14.1f %10.2f\n", "mediahost", hs, hk / 1024, hc
  printf "%-10s %10.2f %14.1f %10.2f\n", "ffmpeg", fs, fk / 1024, fc
  printf "%-10s %9.2fx %13.2fx %9.2fx   (goals: wall at most 1.2x, memory 1.5x)\n", \
    "ratio", hs / fs, hk / fk, hc / fc
}'
