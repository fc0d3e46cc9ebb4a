#!/usr/bin/env bash
# Times taking the sound out of a movie with pictures through the module
# against the ffmpeg command: `mediahost convert IN OUT.wav` against
# `ffmpeg -i IN -map 0:a:0 OUT.wav`, for 20- and 40-second 1080p H.264 movies
# with AAC sound. Nothing of the pictures should be decoded or drawn, so the
# two should take about the same. They run in turn, pair by pair (the
# machine's speed drifts; a ratio taken within a pair does not), and it
# prints the median wall and processor time (user + system) of each and the
# median of the pairs' ratios, with the load average before and after.
#
# Usage: bench/bench_sound_only.sh   (BUILD_DIR defaults to build)
#   PAIRS=...  pairs of runs for each movie (default 7, at least 5)
# The movies are made once in the build tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
mediahost=$build/bin/mediahost
timer=/usr/bin/time
pairs=${PAIRS:-7}
[ -x "$mediahost" ] || { echo "no $mediahost: build first" >&2; exit 1; }
[ -x "$timer" ] || { echo "GNU time is missing (apt-get install time)" >&2; exit 1; }
[ "$pairs" -ge 5 ] || { echo "PAIRS must be at least 5" >&2; exit 1; }

work=$build/bench_sound_only
mkdir -p "$work"

movie() {
  local seconds=$1 path=$work/h264_aac_1080p_${1}s.mov
  if [ ! -f "$path" ]; then
    echo "making $path" >&2
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 \
      -f lavfi -i sine=f=440:sample_rate=48000 -t "$seconds" -c:v libx264 -preset ultrafast \
      -pix_fmt yuv420p -c:a aac -ac 2 "$path"
  fi
  echo "$path"
}

# Runs a command under GNU time; prints "wall-seconds cpu-seconds".
measure() {
  local log=$work/time.log
  "$timer" -f '%e %U %S' -o "$log" "$@" >/dev/null 2>"$work/err.log" ||
    { cat "$work/err.log" "$log" >&2; exit 1; }
  tail -n 1 "$log" | awk '{ print $1, $2 + $3 }'
}

load() { cut -d ' ' -f 1 /proc/loadavg; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

compare() {
  local in=$1
  local ours=$work/mediahost.wav theirs=$work/ffmpeg.wav
  local hs=() hc=() fs=() fc=() ratios=() cpu_ratios=()
  local load_before
  load_before=$(load)
  # One pair first, not counted: the file and the libraries come into the cache.
  measure "$mediahost" convert -y --quiet "$in" "$ours" >/dev/null
  measure ffmpeg -nostdin -v error -y -i "$in" -map 0:a:0 "$theirs" >/dev/null
  for ((i = 0; i < pairs; i++)); do
    read -r s1 c1 < <(measure "$mediahost" convert -y --quiet "$in" "$ours")
    read -r s2 c2 < <(measure ffmpeg -nostdin -v error -y -i "$in" -map 0:a:0 "$theirs")
    hs+=("$s1"); hc+=("$c1"); fs+=("$s2"); fc+=("$c2")
    ratios+=("$(awk -v a="$s1" -v b="$s2" 'BEGIN { print (b > 0 ? a / b : 0) }')")
    cpu_ratios+=("$(awk -v a="$c1" -v b="$c2" 'BEGIN { print (b > 0 ? a / b : 0) }')")
  done
  local mhs mhc mfs mfc mr mcr
  mhs=$(printf '%s\n' "${hs[@]}" | median); mfs=$(printf '%s\n' "${fs[@]}" | median)
  mhc=$(printf '%s\n' "${hc[@]}" | median); mfc=$(printf '%s\n' "${fc[@]}" | median)
  mr=$(printf '%s\n' "${ratios[@]}" | median); mcr=$(printf '%s\n' "${cpu_ratios[@]}" | median)
  awk -v l="$(basename "$in")" -v hs="$mhs" -v fs="$mfs" -v r="$mr" -v hc="$mhc" -v fc="$mfc" \
      -v cr="$mcr" -v la="$load_before" -v lb="$(load)" 'BEGIN {
    printf "%-26s %7.3f %7.3f   %5.2fx   %7.3f %7.3f   %5.2fx   %s-%s\n", l, hs, fs, r, hc, fc, cr, la, lb
  }'
  # The same sound, or the figures mean nothing.
  cmp -s <(ffmpeg -nostdin -v error -i "$ours" -f s16le -) <(ffmpeg -nostdin -v error -i "$theirs" -f s16le -) ||
    echo "  the two WAVE files hold different sound" >&2
}

echo "sound alone into .wav: $pairs pairs for each movie, medians"
printf '%-26s %7s %7s   %6s   %7s %7s   %6s   %s\n' "" "wall s" "ffmpeg" "ratio" "cpu s" "ffmpeg" \
  "ratio" "load"
compare "$(movie 20)"
compare "$(movie 40)"
echo "goal: wall and processor time ratios at most 1.20x"
