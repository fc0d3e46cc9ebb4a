#!/usr/bin/env bash
# Makes a fuzz target's seed corpus: tiny files of the kinds it meets, each
# well under the fuzzer's input limit, the same bytes every time (one
# thread, no version strings), so that a fuzzing run of a fixed seed and
# count starts from the same corpus.
#   make_seed_corpus.sh read|write OUT_DIR [MEDIAHOST]
# read: movies and sound files for fuzz_read_qt; with MEDIAHOST (a built
# mediahost) a 'y420' movie written by the module is added too.
# write: YUV4MPEG2 and WAVE files for fuzz_write_inputs.
set -euo pipefail
usage="usage: make_seed_corpus.sh read|write OUT_DIR [MEDIAHOST]"
kind=${1:?$usage}
out=${2:?$usage}
mediahost=${3:-}
mkdir -p "$out"

# encode ARGS... FILE: ffmpeg with one encoding thread and no version strings.
encode() {
  local target=${*: -1}
  ffmpeg -nostdin -hide_banner -loglevel error -y "${@:1:$#-1}" -threads 1 -fflags +bitexact \
    -flags:v +bitexact -flags:a +bitexact "$target"
}

pictures=(-f lavfi -i "testsrc=size=32x24:rate=10")
sound=(-f lavfi -i "sine=frequency=440:sample_rate=8000")

case "$kind" in
read)
  encode "${pictures[@]}" "${sound[@]}" -t 0.4 -c:v libx264 -preset ultrafast -c:a aac -b:a 16k "$out/h264_aac.mov"
  encode "${pictures[@]}" "${sound[@]}" -t 0.4 -c:v libx264 -preset ultrafast -bf 2 -c:a aac -b:a 16k "$out/h264_bframes_aac.mp4"
  encode "${pictures[@]}" "${sound[@]}" -t 0.4 -c:v mpeg4 -c:a pcm_s16be "$out/mpeg4_twos.mov"
  encode "${pictures[@]}" "${sound[@]}" -t 0.3 -c:v mjpeg -q:v 20 -c:a pcm_s16le "$out/mjpeg_sowt.mov"
  encode "${pictures[@]}" "${sound[@]}" -t 0.3 -c:v rawvideo -pix_fmt rgb24 -c:a pcm_mulaw "$out/raw_ulaw.mov"
  encode "${sound[@]}" -t 0.3 -c:a pcm_u8 "$out/sound_raw8.mov"
  encode "${sound[@]}" -t 0.3 -ac 2 -c:a adpcm_ima_qt "$out/sound_ima4.mov"
  encode "${pictures[@]}" -t 0.3 -c:v mpeg4 -video_track_timescale 600 "$out/video_only.mov"
  encode "${sound[@]}" -t 0.2 -c:a pcm_s16le "$out/sound.wav"
  encode "${pictures[@]}" -t 0.2 -pix_fmt yuv420p "$out/pictures.y4m"
  encode "${pictures[@]}" "${sound[@]}" -t 0.3 -c:v mpeg4 -c:a pcm_s16be \
     -metadata title=Seed -metadata artist=Fuzz -metadata genre=Test "$out/tagged.m4v.mov"
  if [[ -n "$mediahost" && -x "$mediahost" ]]; then
    "$mediahost" convert --quiet -y --input-format host --vcodec y420 --no-audio \
      "$out/pictures.y4m" "$out/y420_by_module.mov" >/dev/null 2>&1 ||
      echo "make_seed_corpus: no y420 movie (the module could not write one)" >&2
  fi
  ;;
write)
  # Pictures: the chroma layouts, sizes, rates, shapes and field orders the
  # y4m header can claim, three pictures each.
  y4m() { encode -f lavfi -i "testsrc=size=$1:rate=$2" -frames:v 3 "${@:3:$#-3}" -f yuv4mpegpipe "${@: -1}"; }
  y4m 32x24 10 -pix_fmt yuv420p "$out/i420.y4m"
  y4m 33x17 30000/1001 -pix_fmt yuv420p "$out/odd_ntsc.y4m"
  y4m 32x24 25 -pix_fmt yuv422p "$out/i422.y4m"
  y4m 16x16 1 -pix_fmt yuv444p "$out/i444.y4m"
  y4m 32x24 25 -pix_fmt gray "$out/mono.y4m"
  y4m 48x32 25 -vf setsar=16/15 -pix_fmt yuv420p "$out/pal_shape.y4m"
  y4m 32x24 25 -vf setfield=tff -pix_fmt yuv420p "$out/top_first.y4m"
  # Sound: the sample formats, rates and channel layouts a WAVE header can
  # claim, a twentieth of a second each.
  wav() { encode -f lavfi -i "sine=frequency=440:sample_rate=$1" -t 0.05 "${@:2:$#-2}" "${@: -1}"; }
  wav 8000 -c:a pcm_s16le "$out/s16_mono.wav"
  wav 44100 -ac 2 -c:a pcm_s16le "$out/s16_stereo.wav"
  wav 11025 -c:a pcm_u8 "$out/u8.wav"
  wav 48000 -ac 2 -c:a pcm_s24le "$out/s24_stereo.wav"
  wav 32000 -c:a pcm_f32le "$out/f32.wav"
  wav 48000 -af "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0" -c:a pcm_s16le "$out/six_channels.wav"
  wav 96000 -ac 2 -c:a pcm_s16le "$out/s16_96k.wav"
  wav 8000 -c:a pcm_mulaw "$out/ulaw.wav"
  wav 22050 -c:a adpcm_ms "$out/adpcm_ms.wav"
  ;;
*)
  echo "$usage" >&2
  exit 2
  ;;
esac
ls "$out" | wc -l
