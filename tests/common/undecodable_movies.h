// Movies with a track that cannot be read: made with ffmpeg, then one format
// code rewritten in place so that no decoder knows it, or with a track that
// holds no samples.
#pragma once

#include <string>

namespace undecodable {

// H.264 and AAC, one second, 64x48.
std::string PlainMovie();
// The video's sample description says 'vvc1' (a format FFmpeg 5.1 lacks).
std::string NoVideoDecoderMovie();
// The same, without sound: nothing in it can be decoded.
std::string OnlyUndecodableVideoMovie();
// The sound's sample description says 'fpcm', its 'esds' is a 'free' atom.
std::string NoSoundDecoderMovie();
// The sound's sample description says 'xyza', a code no decompressor has,
// over its 'esds', by which libavformat still knows the sound as AAC.
std::string UnknownSoundCodeMovie();
// ALAC sound whose codec cookie says 8-bit samples: libavcodec knows the
// format, but its decoder refuses to open with that configuration.
std::string SoundDecoderRefusesMovie();
// HEVC video whose 'hvcC' claims 127 parameter sets in its first array:
// its decoder refuses to open; the sound reads.
std::string VideoDecoderRefusesMovie();
// Video and two sound tracks (440 Hz at 48 kHz, 880 Hz at 44.1 kHz); the
// first one's format rewritten to 'fpcm' as above.
std::string FirstSoundUndecodableMovie();
// Two video tracks and sound, fragmented; the second video track is empty.
std::string EmptyTrackMovie();
// Encrypted (cenc-aes-ctr, a key nobody here is given): 2vuy pictures and
// 16-bit big-endian sound, 320x240, two seconds, as the report's recipe; and
// H.264 pictures or AAC sound alone, one second.
std::string EncryptedMovie();
// AAC whose configuration is rewritten to object type 42 (USAC, xHE-AAC),
// 44.1 kHz mono: libavcodec has no decoder for it. Sound alone.
std::string UsacSoundMovie();
std::string EncryptedVideoMovie();
std::string EncryptedSoundMovie();
// H.264 and AAC whose video's data reference (or both tracks') is an alias
// to another file, /elsewhere/clip.mov: a reference movie's.
std::string VideoElsewhereMovie();
std::string AllElsewhereMovie();
// The video's data reference a URL without the flag that says "this file":
// with a location (another file), and without one (read as this file).
std::string VideoAtUrlMovie();
std::string VideoUrlWithoutLocationMovie();

}  // namespace undecodable
