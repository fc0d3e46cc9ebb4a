#!/usr/bin/env bash
# Writes MACE 3:1 and 6:1 movies through mediahost from ten seconds of sound
# at 22,050 Hz (a 1 kHz sine in one channel; noise through two 4 kHz
# low-pass sections in two) and prints, for each, the seconds of sound coded
# per second of wall time (the fastest run of the whole conversion) and the
# SNR of ffmpeg's decode of the movie against the source.
#
#   bench/bench_mace_movies.sh [SECONDS]      (default 10)
#   BUILD_DIR=...  the build tree holding bin/mediahost (default: build)
#   RUNS=...       timed runs of each conversion; the fastest counts (default 3)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
mediahost=$build/bin/mediahost
seconds=${1:-10}
runs=${RUNS:-3}
[ -x "$mediahost" ] || { echo "no $mediahost: build the mediahost target first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/bench_mace.XXXXXX")
trap 'rm -rf "$work"' EXIT

ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=1000:sample_rate=22050" -t "$seconds" \
  -c:a pcm_s16le "$work/sine.wav"
ffmpeg -nostdin -v error -filter_complex \
  "anoisesrc=c=white:r=22050:a=0.3:seed=7[l];anoisesrc=c=white:r=22050:a=0.3:seed=8[r];[l][r]join=inputs=2:channel_layout=stereo,lowpass=f=4000,lowpass=f=4000" \
  -t "$seconds" -c:a pcm_s16le "$work/noise.wav"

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

# SNR (dB) of ffmpeg's decode of $2 against $1, both as 16-bit PCM.
snr() {
  python3 - "$1" "$2" <<'PY'
import array, math, subprocess, sys
def pcm(path):
    out = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "s16le", "-"],
                         capture_output=True, check=True).stdout
    a = array.array("h"); a.frombytes(out); return a
s, d = pcm(sys.argv[1]), pcm(sys.argv[2])
n = min(len(s), len(d))
signal = sum(float(x) * x for x in s[:n])
noise = sum(float(s[i] - d[i]) ** 2 for i in range(n))
print("%.2f" % (10 * math.log10(signal / noise)) if noise else "inf")
PY
}

for source in sine noise; do
  for codec in mac3 mac6; do
    out=$work/$source-$codec.mov
    t=$(fastest "$mediahost" convert --quiet -y --acodec "$codec" "$work/$source.wav" "$out")
    printf '%-5s %-5s %7.3f s for %s s: %6.1f s of sound a second, SNR %s dB\n' "$codec" \
      "$source" "$t" "$seconds" "$(awk -v s="$seconds" -v t="$t" 'BEGIN { print s / t }')" \
      "$(snr "$work/$source.wav" "$out")"
  done
done
