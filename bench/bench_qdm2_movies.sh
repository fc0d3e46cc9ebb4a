#!/usr/bin/env bash
# Writes QDesign Music 2 movies through mediahost and prints, for each rate
# and channel count at its default bit rate, and for 44,100 Hz stereo at
# 64 kbit/s, the seconds of sound coded per second of wall time (the fastest
# of the runs of the whole conversion) and what ffmpeg's decode of the
# movie keeps of the source:
# - a 1 kHz sine at -6 dBFS: its frequency (the strongest line of a
#   4096-point transform), its level against the source, and the SNR;
# - a three-tone chord (A major), white noise between 100 Hz and 0.8 of the
#   Nyquist rate, and speech (espeak-ng): the third of an octave from 100 Hz
#   to 0.8 of Nyquist furthest from the source's energy.
# It also writes spectrograms of source (left) and decode (right) side by
# side for the speech and the chord at 44,100 Hz stereo, 64 kbit/s:
#   OUT/qdm2-spectrogram-speech.png, OUT/qdm2-spectrogram-chord.png
#
#   bench/bench_qdm2_movies.sh [SECONDS]      (default 4)
#   BUILD_DIR=...  the build tree holding bin/mediahost and bin/qdm2_quality (default: build)
#   OUT=...        where the spectrograms go (default: BUILD_DIR/bench-qdm2)
#   RUNS=...       timed runs of each conversion; the fastest counts (default 3)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
mediahost=$build/bin/mediahost
quality=$build/bin/qdm2_quality
seconds=${1:-4}
runs=${RUNS:-3}
out=${OUT:-$build/bench-qdm2}
for tool in "$mediahost" "$quality"; do
  [ -x "$tool" ] || { echo "no $tool: build the mediahost and qdm2_quality targets first" >&2; exit 1; }
done
command -v espeak-ng >/dev/null || { echo "no espeak-ng (scripts/setup.sh installs it)" >&2; exit 1; }
mkdir -p "$out"

work=$(mktemp -d "${TMPDIR:-/tmp}/bench_qdm2.XXXXXX")
trap 'rm -rf "$work"' EXIT

espeak-ng -w "$work/speech.wav" "A quick brown fox jumps over the lazy dog, and sings a song of songs. \
QuickTime movies of that time carried their music in QDesign sound, at a fraction of the bytes."

# The sound of kind $1 at rate $2 in $3 channels, $seconds long, into $4.
source_sound() {
  local kind=$1 rate=$2 channels=$3 to=$4 top=$(( $2 * 2 / 5 ))
  local as="-ar $rate -ac $channels -c:a pcm_s16le"
  case $kind in
    sine) ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc=0.5*sin(2*PI*1000*t):s=$rate:d=$seconds" $as "$to" ;;
    chord) ffmpeg -nostdin -v error -y -f lavfi \
      -i "aevalsrc=0.2*sin(2*PI*440*t)+0.2*sin(2*PI*554.37*t)+0.2*sin(2*PI*659.26*t):s=$rate:d=$seconds" $as "$to" ;;
    noise) ffmpeg -nostdin -v error -y -filter_complex \
      "anoisesrc=c=white:r=$rate:a=0.3:seed=7:d=$seconds[l];anoisesrc=c=white:r=$rate:a=0.3:seed=8:d=$seconds[r];[l][r]join=inputs=2:channel_layout=stereo,highpass=f=100,highpass=f=100,lowpass=f=$top,lowpass=f=$top" \
      $as "$to" ;;
    speech) ffmpeg -nostdin -v error -y -i "$work/speech.wav" $as "$to" ;;
  esac
}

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
  printf '%.3f' "$best"
}

raw() { ffmpeg -nostdin -v error -y -i "$1" -f s16le -c:a pcm_s16le "$2"; }

printf '%-7s %-2s %-7s %-7s %9s  %s\n' rate ch bitrate sound "x realtime" "what ffmpeg's decode keeps"
for config in "22050 1" "22050 2" "32000 1" "32000 2" "44100 1" "44100 2" "48000 1" "48000 2" "44100 2 64k"; do
  set -- $config
  rate=$1 channels=$2 asked=${3:-}
  for kind in sine chord noise speech; do
    src=$work/$kind-$rate-$channels.wav
    movie=$work/$kind-$rate-$channels${asked:+-$asked}.mov
    source_sound "$kind" "$rate" "$channels" "$src"
    t=$(fastest "$mediahost" convert --quiet -y -c:a qdm2 ${asked:+-b:a $asked} "$src" "$movie")
    length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$src")
    bitrate=$(ffprobe -v error -show_entries stream=bit_rate -of csv=p=0 "$movie")
    raw "$src" "$work/s.raw"
    raw "$movie" "$work/d.raw"
    figures=$("$quality" "$work/s.raw" "$work/d.raw" "$rate" "$channels")
    if [ "$kind" != sine ]; then figures=${figures##*, }; fi
    printf '%-7s %-2s %-7s %-7s %9.1f  %s\n' "$rate" "$channels" "$(( (bitrate + 500) / 1000 ))k" "$kind" \
      "$(awk -v s="$length" -v t="$t" 'BEGIN { print s / t }')" "$figures"
    if [ "$rate" = 44100 ] && [ "$channels" = 2 ] && [ "$asked" = 64k ] && [ "$kind" != sine ] && [ "$kind" != noise ]; then
      ffmpeg -nostdin -v error -y -i "$src" -i "$movie" -lavfi \
        "[0:a]showspectrumpic=s=640x360:legend=0[a];[1:a]showspectrumpic=s=640x360:legend=0[b];[a][b]hstack" \
        -frames:v 1 "$out/qdm2-spectrogram-$kind.png"
    fi
  done
done
echo "spectrograms (source left, ffmpeg's decode right): $out/qdm2-spectrogram-speech.png, $out/qdm2-spectrogram-chord.png"
