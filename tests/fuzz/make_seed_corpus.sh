#!/usr/bin/env bash
# Makes the fuzzer's seed corpus: tiny movies and sound files of the kinds the
# reader meets, each well under the fuzzer's input limit.
#   make_seed_corpus.sh OUT_DIR [MEDIAHOST]
# With MEDIAHOST (a built mediahost), a 'y420' movie written by the module is
# added too.
set -euo pipefail
out=${1:?usage: make_seed_corpus.sh OUT_DIR [MEDIAHOST]}
mediahost=${2:-}
mkdir -p "$out"

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
pictures=(-f lavfi -i "testsrc=size=32x24:rate=10")
sound=(-f lavfi -i "sine=frequency=440:sample_rate=8000")

ff "${pictures[@]}" "${sound[@]}" -t 0.4 -c:v libx264 -preset ultrafast -c:a aac -b:a 16k "$out/h264_aac.mov"
ff "${pictures[@]}" "${sound[@]}" -t 0.4 -c:v libx264 -preset ultrafast -bf 2 -c:a aac -b:a 16k "$out/h264_bframes_aac.mp4"
ff "${pictures[@]}" "${sound[@]}" -t 0.4 -c:v mpeg4 -c:a pcm_s16be "$out/mpeg4_twos.mov"
ff "${pictures[@]}" "${sound[@]}" -t 0.3 -c:v mjpeg -q:v 20 -c:a pcm_s16le "$out/mjpeg_sowt.mov"
ff "${pictures[@]}" "${sound[@]}" -t 0.3 -c:v rawvideo -pix_fmt rgb24 -c:a pcm_mulaw "$out/raw_ulaw.mov"
ff "${sound[@]}" -t 0.3 -c:a pcm_u8 "$out/sound_raw8.mov"
ff "${sound[@]}" -t 0.3 -ac 2 -c:a adpcm_ima_qt "$out/sound_ima4.mov"
ff "${pictures[@]}" -t 0.3 -c:v mpeg4 -video_track_timescale 600 "$out/video_only.mov"
ff "${sound[@]}" -t 0.2 -c:a pcm_s16le "$out/sound.wav"
ff "${pictures[@]}" -t 0.2 -pix_fmt yuv420p "$out/pictures.y4m"
ff "${pictures[@]}" "${sound[@]}" -t 0.3 -c:v mpeg4 -c:a pcm_s16be \
   -metadata title=Seed -metadata artist=Fuzz -metadata genre=Test "$out/tagged.m4v.mov"

if [[ -n "$mediahost" && -x "$mediahost" ]]; then
  "$mediahost" convert --quiet -y --input-format host --vcodec y420 --no-audio \
    "$out/pictures.y4m" "$out/y420_by_module.mov" >/dev/null 2>&1 ||
    echo "make_seed_corpus: no y420 movie (the module could not write one)" >&2
fi
ls "$out" | wc -l
