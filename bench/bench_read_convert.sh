#!/usr/bin/env bash
# Times reading a movie through the module against the ffmpeg command:
# `mediahost convert --no-audio IN -f y4m -` against
# `ffmpeg -i IN -an -f yuv4mpegpipe`, both writing to /dev/null so that no
# disk hides the difference. The two run in turn, pair by pair (the machine's
# speed drifts; a ratio taken within a pair does not), on all processors and
# pinned to two; it prints the median wall time and peak memory of each and
# the median of the pairs' ratios.
#
# Usage: bench/bench_read_convert.sh [IN.mov]   (BUILD_DIR defaults to build)
#   PAIRS=...  pairs of runs on each processor set (default 7, at least 5)
# Without IN, a 10-second 1080p H.264 movie is made once in the build tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
mediahost=$build/bin/mediahost
timer=/usr/bin/time
pairs=${PAIRS:-7}
[ -x "$mediahost" ] || { echo "no $mediahost: build first" >&2; exit 1; }
[ -x "$timer" ] || { echo "GNU time is missing (apt-get install time)" >&2; exit 1; }
command -v taskset >/dev/null || { echo "taskset is missing (util-linux)" >&2; exit 1; }
[ "$pairs" -ge 5 ] || { echo "PAIRS must be at least 5" >&2; exit 1; }

work=$build/bench_read
mkdir -p "$work"
in=${1:-$work/h264_1080p_10s.mov}
if [ ! -f "$in" ]; then
  echo "making $in" >&2
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 10 \
    -c:v libx264 -preset medium -pix_fmt yuv420p "$in"
fi

# Runs a command under GNU time with its output to /dev/null; prints
# "wall-seconds kilobytes".
measure() {
  local log=$work/time.log
  "$timer" -f '%e %M' -o "$log" "$@" >/dev/null 2>"$work/err.log" ||
    { cat "$work/err.log" "$log" >&2; exit 1; }
  tail -n 1 "$log"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# One line of figures for the processor set given as taskset's list, or all.
compare() {
  local label=$1 cpus=$2
  local pin=()
  [ "$cpus" = all ] || pin=(taskset -c "$cpus")
  local hs=() hk=() fs=() fk=() ratios=()
  # One pair first, not counted: files and libraries come into the cache.
  measure "${pin[@]}" "$mediahost" convert --no-audio --quiet "$in" -f y4m - >/dev/null
  measure "${pin[@]}" ffmpeg -nostdin -v error -i "$in" -an -f yuv4mpegpipe - >/dev/null
  for ((i = 0; i < pairs; i++)); do
    read -r s1 k1 < <(measure "${pin[@]}" "$mediahost" convert --no-audio --quiet "$in" -f y4m -)
    read -r s2 k2 < <(measure "${pin[@]}" ffmpeg -nostdin -v error -i "$in" -an -f yuv4mpegpipe -)
    hs+=("$s1"); hk+=("$k1"); fs+=("$s2"); fk+=("$k2")
    ratios+=("$(awk -v a="$s1" -v b="$s2" 'BEGIN { print (b > 0 ? a / b : 0) }')")
  done
  local mhs mhk mfs mfk mr rmin rmax
  mhs=$(printf '%s\n' "${hs[@]}" | median); mhk=$(printf '%s\n' "${hk[@]}" | median)
  mfs=$(printf '%s\n' "${fs[@]}" | median); mfk=$(printf '%s\n' "${fk[@]}" | median)
  mr=$(printf '%s\n' "${ratios[@]}" | median)
  rmin=$(printf '%s\n' "${ratios[@]}" | sort -g | head -n 1)
  rmax=$(printf '%s\n' "${ratios[@]}" | sort -g | tail -n 1)
  awk -v l="$label" -v hs="$mhs" -v hk="$mhk" -v fs="$mfs" -v fk="$mfk" -v r="$mr" \
      -v lo="$rmin" -v hi="$rmax" 'BEGIN {
    printf "%-9s %9.2f %9.2f %9.1f %9.1f   %5.2fx (%.2f-%.2f)   %5.2fx\n", l, hs, fs, hk / 1024, fk / 1024, r, lo, hi, hk / fk
  }'
}

echo "$(basename "$in"): $pairs pairs on each processor set, medians"
printf '%-9s %9s %9s %9s %9s   %-18s   %s\n' "" "wall (s)" "ffmpeg" "RSS (MB)" "ffmpeg" \
  "wall ratio (range)" "memory ratio"
compare "all cores" all
compare "2 cores" 0,1
echo "goals: both ratios at most 1.00x"
