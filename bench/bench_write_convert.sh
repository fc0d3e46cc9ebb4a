#!/usr/bin/env bash
# Times writing movies through the module against the ffmpeg command, on
# 1080p pictures from a y4m file, with the command as users type it:
# `mediahost convert IN.y4m OUT.mov --vcodec jpeg` (and `--vcodec mjpb`,
# which ffmpeg cannot write) against ffmpeg's mjpeg at -q:v 3, and `--vcodec mp4v` against ffmpeg's mpeg4 at the same quantiser
# (-q:v 3, what the module's "normal" quality uses). The two commands run in
# turn, pair by pair, on all processors and pinned to two; it prints the
# median wall time of each, the median of the pairs' ratios, the median ratio
# of their processor times (user + system; on a shared machine the steadier
# figure), the median peak memory of each and of their ratios, the load
# average before and after, and the PSNR and size of both
# outputs.
#
#   bench/bench_write_convert.sh [SECONDS]      (default 6)
#   BUILD_DIR=...  the build tree holding bin/mediahost (default: build)
#   PAIRS=...      pairs of runs on each processor set (default 5, at least 5)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
mediahost=$build/bin/mediahost
seconds=${1:-6}
pairs=${PAIRS:-5}
timer=/usr/bin/time
[ -x "$mediahost" ] || { echo "no $mediahost: build the mediahost target first" >&2; exit 1; }
[ -x "$timer" ] || { echo "GNU time is missing (apt-get install time)" >&2; exit 1; }
command -v taskset >/dev/null || { echo "taskset is missing (util-linux)" >&2; exit 1; }
[ "$pairs" -ge 5 ] || { echo "PAIRS must be at least 5" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/bench_write.XXXXXX")
trap 'rm -rf "$work"' EXIT
src=$work/in.y4m

echo "source: ${seconds} s of 1920x1080 testsrc2 at 25 fps, yuv420p; $pairs pairs each, medians"
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -t "$seconds" \
  -pix_fmt yuv420p "$src"

# "wall-seconds cpu-seconds peak-kilobytes" of one run (output thrown away).
wall() {
  "$timer" -f '%e %U %S %M' -o "$work/time.log" "$@" >/dev/null 2>"$work/err.log" ||
    { cat "$work/err.log" >&2; exit 1; }
  tail -n 1 "$work/time.log" | awk '{ print $1, $2 + $3, $4 }'
}

load() { cut -d ' ' -f 1 /proc/loadavg; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

psnr() {
  ffmpeg -nostdin -hide_banner -i "$1" -i "$src" -lavfi '[0:v][1:v]psnr' -f null - 2>&1 |
    grep -o 'average:[0-9.inf]*' | cut -d: -f2
}

# Times the pair on one processor set; prints "ours theirs ratio ratio-min
# ratio-max cpu-ratio ours-peak-MB theirs-peak-MB peak-ratio load-before
# load-after".
pair_times() {
  local cpus=$1 vcodec=$2 ours=$3 theirs=$4
  shift 4
  local pin=()
  [ "$cpus" = all ] || pin=(taskset -c "$cpus")
  local a=() b=() r=() rc=() ka=() kb=() rk=() load_before
  load_before=$(load)
  wall "${pin[@]}" "$mediahost" convert --quiet -y --vcodec "$vcodec" "$src" "$ours" >/dev/null
  wall "${pin[@]}" ffmpeg -nostdin -y -v error -i "$src" "$@" "$theirs" >/dev/null
  for ((i = 0; i < pairs; i++)); do
    local t1 c1 k1 t2 c2 k2
    read -r t1 c1 k1 < <(wall "${pin[@]}" "$mediahost" convert --quiet -y --vcodec "$vcodec" "$src" "$ours")
    read -r t2 c2 k2 < <(wall "${pin[@]}" ffmpeg -nostdin -y -v error -i "$src" "$@" "$theirs")
    a+=("$t1"); b+=("$t2"); ka+=("$k1"); kb+=("$k2")
    rk+=("$(awk -v x="$k1" -v y="$k2" 'BEGIN { print (y > 0 ? x / y : 0) }')")
    r+=("$(awk -v x="$t1" -v y="$t2" 'BEGIN { print (y > 0 ? x / y : 0) }')")
    rc+=("$(awk -v x="$c1" -v y="$c2" 'BEGIN { print (y > 0 ? x / y : 0) }')")
  done
  echo "$(printf '%s\n' "${a[@]}" | median) $(printf '%s\n' "${b[@]}" | median)" \
       "$(printf '%s\n' "${r[@]}" | median) $(printf '%s\n' "${r[@]}" | sort -g | head -n 1)" \
       "$(printf '%s\n' "${r[@]}" | sort -g | tail -n 1) $(printf '%s\n' "${rc[@]}" | median)" \
       "$(printf '%s\n' "${ka[@]}" | median | awk '{ print $1 / 1024 }')" \
       "$(printf '%s\n' "${kb[@]}" | median | awk '{ print $1 / 1024 }')" \
       "$(printf '%s\n' "${rk[@]}" | median) $load_before $(load)"
}

compare() {
  local label=$1 vcodec=$2
  shift 2
  local ours=$work/ours-$vcodec.mov theirs=$work/ffmpeg-$vcodec.mov
  local cpus
  for cpus in all 0,1; do
    read -r ta tb r lo hi rc ma mb rm l1 l2 < <(pair_times "$cpus" "$vcodec" "$ours" "$theirs" "$@")
    printf '%-6s %-9s mediahost %6.2f s   ffmpeg %6.2f s   ratio %.2fx (%.2f-%.2f)   cpu %.2fx   peak %.1f / %.1f MB %.2fx   load %s-%s\n' \
      "$label" "$([ "$cpus" = all ] && echo "all cores" || echo "2 cores")" "$ta" "$tb" "$r" "$lo" \
      "$hi" "$rc" "$ma" "$mb" "$rm" "$l1" "$l2"
  done
  local so st
  so=$(stat -c %s "$ours"); st=$(stat -c %s "$theirs")
  printf '%-6s mediahost --vcodec %-5s PSNR %s dB  %s bytes\n' "$label" "$vcodec" "$(psnr "$ours")" "$so"
  printf '%-6s ffmpeg %-17s PSNR %s dB  %s bytes\n' "$label" "$*" "$(psnr "$theirs")" "$st"
  printf '%-6s size ratio mediahost / ffmpeg: %.3fx\n' "$label" "$(awk -v a="$so" -v b="$st" 'BEGIN { print a / b }')"
}

compare jpeg jpeg -c:v mjpeg -q:v 3
# ffmpeg writes no Motion JPEG B: its pictures are those of mjpeg at the
# same quantiser, coded as one slice (format B has no restart markers).
compare mjpb mjpb -c:v mjpeg -q:v 3
compare mpeg4 mp4v -c:v mpeg4 -q:v 3
echo "goals: wall ratios at most 1.00x, PSNR no lower, JPEG size at most 1.02x"
