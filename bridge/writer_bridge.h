// Plain functions over the process-wide movie writer, for the muxer. They
// turn host codec ids into QuickTime format codes, keep one switch for the
// video and one for the sound of the movie being written, and report failed
// writes. Calling order: create; the setters; begin; writes; end; close.
// Results are 0 for success, non-zero for failure. No QuickTime type shows
// here, so the host's records may be included beside this header.
#pragma once

#include <cstdint>

// Before create: whether the movie resource goes before the media data
// (ffmpeg's -movflags +faststart), so that a reader can start before the
// whole file is there; it holds for that movie, and close forgets it.
int qt_writer_set_movie_first(int movieFirst);
int qt_writer_create(const char *fileName);
int qt_writer_close();

// The movie's tags (UTF-8; null or empty: none), after create. `author` is
// stored as the artist, the tag players and ffprobe show.
int qt_writer_set_tags(const char *title, const char *author, const char *album,
                       const char *genre, const char *comment);

int qt_writer_set_video_size(int32_t width, int32_t height);
int qt_writer_set_video_format(int32_t frameDuration, int32_t timeScale, uint32_t sourceFormat,
                               uint32_t compressionFormat);
// The compression asked for: `globalQuality` a quantiser in FF_QP2LAMBDA
// units (118 per step; 0 keeps the compressor's default quality) and
// `keyFrameInterval` the pictures from one key frame to the next (0 keeps the
// compressor's default).
int qt_writer_set_video_coding(int32_t globalQuality, int32_t keyFrameInterval);
// The pictures' pixel aspect ratio (width for height); 0 on either side: not
// known, none is stored.
int qt_writer_set_pixel_aspect(int32_t width, int32_t height);
// The pictures' colour primaries, transfer function and matrix, numbered as
// ISO/IEC 23001-8 (and FFmpeg) number them; 2 for one not known. The movie
// describes them when they are known.
int qt_writer_set_colors(int32_t primaries, int32_t transfer, int32_t matrix);
int qt_writer_set_audio_input(int32_t channels, int32_t sampleRate, int32_t sampleSize);
int qt_writer_set_audio_output(int32_t channels, int32_t sampleRate, int32_t sampleSize);
int qt_writer_set_audio_formats(uint32_t sourceFormat, uint32_t storedFormat);
// The bit rate asked for the stored sound, bits per second (0 keeps the
// compressor's default; formats without a bit rate to choose ignore it).
int qt_writer_set_audio_bit_rate(int32_t bitsPerSecond);

// Begins the halves that are switched on. `acceptedBytes` receives the PCM
// byte count per block that the sound converter takes (untouched without
// sound).
int qt_writer_begin(int32_t *acceptedBytes, int32_t bytesWanted);
int qt_writer_end();

// `byteCount` holds, on entry, the bytes of the packet at `data` (nothing is
// read past them); on return after a stored frame or block, the compressed
// bytes that were added.
int qt_writer_write_video(const uint8_t *picture, int32_t *byteCount);
int qt_writer_write_audio(const uint8_t *samples, int32_t *byteCount);

// Format codes for host codec ids; -1 asks for the source formats.
uint32_t qt_video_fourcc(int32_t codecId);
uint32_t qt_audio_fourcc(int32_t codecId);

// Compressed bytes added to the movie since it was created.
int64_t qt_writer_bytes_written();
// The errno that the writer's last failed step stands for (ENOSPC for a
// full disk), or 0 when it names none.
int qt_writer_failure_errno();
