#!/usr/bin/env bash
# Times reading a movie through the module against the ffmpeg command:
# `mediahost convert --no-audio IN -f y4m -` against
# `ffmpeg -i IN -an -f yuv4mpegpipe`, both writing to /dev/null so that no
# disk hides the difference. The two run in turn, pair by pair (the machine's
# speed drifts; a ratio taken within a pair does not), on all processors and
# pinned to two; it prints the median wall time, processor time (user +
# system) and peak memory of each and the median of the pairs' ratios. On a
# shared machine the processor time is the steadier figure; the load average
# before and after each line says how shared it was.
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
# "wall-seconds cpu-seconds kilobytes".
measure() {
  local log=$work/time.log
  "$timer" -f '%e %U %S %M' -o "$log" "$@" >/dev/null 2>"$work/err.log" ||
    { cat "$work/err.log" "$log" >&2; exit 1; }
  tail -n 1 "$log" | awk '{ print $1, $2 + $3, $4 }'
}

load() { cut -d ' ' -f 1 /proc/loadavg; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# One line of figures for the processor set given as taskset's list, or all.
compare() {
  local label=$1 cpus=$2
  local pin=()
  [ "$cpus" = all ] || pin=(taskset -c "$cpus")
  local hs=() hc=() hk=() fs=() fc=() fk=() ratios=() cpu_ratios=()
  local load_before
  load_before=$(load)
  # One pair first, not counted: files and libraries come into the cache.
  measure "${pin[@]}" "$mediahost" convert --no-audio --quiet "$in" -f y4m - >/dev/null
  measure "${pin[@]}" ffmpeg -nostdin -v error -i "$in" -an -f yuv4mpegpipe - >/dev/null
  for ((i = 0; i < pairs; i++)); do
    read -r s1 c1 k1 < <(measure "${pin[@]}" "$mediahost" convert --no-audio --quiet "$in" -f y4m -)
    read -r s2 c2 k2 < <(measure "${pin[@]}" ffmpeg -nostdin -v error -i "$in" -an -f yuv4mpegpipe -)
    hs+=("$s1"); hc+=("$c1"); hk+=("$k1"); fs+=("$s2"); fc+=("$c2"); fk+=("$k2")
    ratios+=("$(awk -v a="$s1" -v b="$s2" 'BEGIN { print (b > 0 ? a / b : 0) }')")
    cpu_ratios+=("$(awk -v a="$c1" -v b="$c2" 'BEGIN { print (b > 0 ? a / b : 0) }')")
  done
  local mhs mhc mhk mfs mfc mfk mr rmin rmax mcr
  mhs=$(printf '%s\n' "${hs[@]}" | median); mhk=$(printf '%s\n' "${hk[@]}" | median)
  mfs=$(printf '%s\n' "${fs[@]}" | median); mfk=$(printf '%s\n' "${fk[@]}" | median)
  mhc=$(printf '%s\n' "${hc[@]}" | median); mfc=$(printf '%s\n' "${fc[@]}" | median)
  mr=$(printf '%s\n' "${ratios[@]}" | median)
  rmin=$(printf '%s\n' "${ratios[@]}" | sort -g | head -n 1)
  rmax=$(printf '%s\n' "${ratios[@]}" | sort -g | tail -n 1)
  mcr=$(printf '%s\n' "${cpu_ratios[@]}" | median)
  awk -v l="$label" -v hs="$mhs" -v hk="$mhk" -v fs="$mfs" -v fk="$mfk" -v r="$mr" \
      -v lo="$rmin" -v hi="$rmax" -v hc="$mhc" -v fc="$mfc" -v cr="$mcr" \
      -v la="$load_before" -v lb="$(load)" 'BEGIN {
    printf "%-9s %7.2f %7.2f   %5.2fx (%.2f-%.2f)   %7.2f %7.2f   %5.2fx   %7.1f %7.1f   %5.2fx   %s-%s\n", \
      l, hs, fs, r, lo, hi, hc, fc, cr, hk / 1024, fk / 1024, hk / fk, la, lb
  }'
}

echo "$(basename "$in"): $pairs pairs on each processor set, medians"
printf '%-9s %7s %7s   %-18s   %7s %7s   %6s   %7s %7s   %6s   %s\n' "" "wall s" "ffmpeg" \
  "wall ratio (range)" "cpu s" "ffmpeg" "ratio" "RSS MB" "ffmpeg" "ratio" "load"
compare "all cores" all
compare "2 cores" 0,1
echo "goals: wall and memory ratios at most 1.00x on both processor sets"
