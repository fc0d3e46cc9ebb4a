#!/usr/bin/env bash
# Long files through the module against the ffmpeg commands: for 1-, 10- and
# 60-minute files of each container (Matroska, MP4, QuickTime, MPEG-TS,
# WebM; small pictures with sound), it prints
#   open:    `mediahost probe IN`  against `ffprobe -show_format -show_streams IN`
#   convert: `mediahost convert IN -f null -` (every picture and all the sound
#            decoded to raw pictures and PCM, then dropped) against
#            `ffmpeg -i IN -c:v rawvideo -pix_fmt yuv420p -c:a pcm_s16le -f null -`
#            (a null output, since a real muxer's own index grows with the file)
# each with its wall time and peak memory (GNU time's maximum resident set),
# the median of RUNS runs, output to /dev/null. Memory that does not grow with
# the file's length shows as the same peak in the 1- and 60-minute rows.
#
# The files are made with ffmpeg from one minute of each kind, joined end to
# end by the concat demuxer (fast: no second encoding), in a scratch folder
# that is removed at the end (about 1 GB for the 60-minute files).
#
# Usage: bench/bench_long_files.sh          (BUILD_DIR defaults to build)
#   MINUTES="1 10 60"   lengths to measure
#   KINDS="mkv mp4 mov ts webm"
#   RUNS=1              runs of each command (the median is printed)
#   SCRATCH=DIR         where the files are made (default: a new folder in TMPDIR)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
mediahost=$build/bin/mediahost
timer=/usr/bin/time
minutes=${MINUTES:-1 10 60}
kinds=${KINDS:-mkv mp4 mov ts webm}
runs=${RUNS:-1}
[ -x "$mediahost" ] || { echo "no $mediahost: build first" >&2; exit 1; }
[ -x "$timer" ] || { echo "GNU time is missing (apt-get install time)" >&2; exit 1; }

work=${SCRATCH:-$(mktemp -d "${TMPDIR:-/tmp}/bench_long.XXXXXX")}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# One minute of each kind: 160x120 at 25 fps with 48 kHz stereo sound.
make_minute() {
  local kind=$1 out=$work/minute.$1
  local source=(-f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=f=440:r=48000 -ac 2 -t 60)
  case $kind in
    webm) ffmpeg -nostdin -v error -y "${source[@]}" -c:v libvpx-vp9 -deadline realtime -cpu-used 8 \
            -b:v 300k -c:a libopus -b:a 64k "$out" ;;
    *) ffmpeg -nostdin -v error -y "${source[@]}" -c:v libx264 -preset ultrafast -g 50 \
            -pix_fmt yuv420p -c:a aac -b:a 64k "$out" ;;
  esac
}

# The minute of `kind` joined `count` times into one file.
make_long() {
  local kind=$1 count=$2 out=$3 list=$work/list.txt
  : > "$list"
  for ((i = 0; i < count; i++)); do echo "file '$work/minute.$kind'" >> "$list"; done
  local extra=()
  case $kind in
    mp4 | mov) extra=(-movflags +faststart) ;;
  esac
  ffmpeg -nostdin -v error -y -f concat -safe 0 -i "$list" -c copy "${extra[@]}" "$out"
}

# Runs a command under GNU time with its output to /dev/null; prints
# "wall-seconds kilobytes".
measure() {
  local log=$work/time.log
  "$timer" -f '%e %M' -o "$log" "$@" >/dev/null 2>"$work/err.log" </dev/null ||
    { echo "failed: $*" >&2; cat "$work/err.log" "$log" >&2; exit 1; }
  tail -n 1 "$log"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# "seconds megabytes" of a command: the medians of its runs.
figures() {
  local s=() k=()
  for ((r = 0; r < runs; r++)); do
    read -r a b < <(measure "$@")
    s+=("$a"); k+=("$b")
  done
  printf '%s %s\n' "$(printf '%s\n' "${s[@]}" | median)" \
    "$(printf '%s\n' "${k[@]}" | median | awk '{ printf "%.1f", $1 / 1024 }')"
}

printf '%-5s %4s %8s | %-20s %-20s | %-20s %-20s\n' kind min "size MB" \
  "mediahost probe" "ffprobe" "mediahost convert" "ffmpeg"
printf '%-5s %4s %8s | %-20s %-20s | %-20s %-20s\n' "" "" "" "wall, peak memory" \
  "wall, peak memory" "wall, peak memory" "wall, peak memory"
for kind in $kinds; do
  make_minute "$kind"
  for m in $minutes; do
    in=$work/long_${m}min.$kind
    make_long "$kind" "$m" "$in"
    size=$(du -m "$in" | cut -f1)
    read -r ps pk < <(figures "$mediahost" probe "$in")
    read -r fs fk < <(figures ffprobe -v error -show_format -show_streams "$in")
    read -r cs ck < <(figures "$mediahost" convert --quiet "$in" -f null -)
    read -r es ek < <(figures ffmpeg -nostdin -v error -i "$in" -c:v rawvideo -pix_fmt yuv420p \
      -c:a pcm_s16le -f null -)
    printf '%-5s %4s %8s | %7s s %7s MB  %7s s %7s MB | %7s s %7s MB  %7s s %7s MB\n' \
      "$kind" "$m" "$size" "$ps" "$pk" "$fs" "$fk" "$cs" "$ck" "$es" "$ek"
    rm -f "$in"
  done
  rm -f "$work/minute.$kind"
done
