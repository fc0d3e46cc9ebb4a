// The reader bridge: plain functions over the process-wide movie reader. They
// keep the movie's descriptions, start and stop extraction, and merge video
// frames and sound blocks into one time-ordered sequence with microsecond
// times. Free of QuickTime types, so the demuxer can include it.
#pragma once

#include "reader/QTReaderRecords.h"

#include <stdint.h>

// The clock of an exhausted or absent stream.
constexpr uint64_t QT_END_TIME = 0x0FFFFFFFFFFFFFFFull;

extern QTMovieInfo g_movieInfo;
extern QTTrackInfo g_videoTrack;   // all zero when the movie has no video
extern QTTrackInfo g_audioTrack;   // all zero when the movie has no sound
extern uint64_t g_videoClock;      // start of the last frame delivered, µs
extern uint64_t g_audioClock;      // end of the last block delivered, µs
extern int32_t g_videoEnded;
extern int32_t g_audioEnded;
extern int32_t g_frameIndex;       // next frame to ask the reader for

// Results that end the opening or the reading with a failure.
constexpr int QT_READ_CUT_SHORT = -2;  // the file ends before what it lists (a sample, or
                                       //   the rest of its movie header)
constexpr int QT_READ_FAILED = -3;     // a sample could not be read from the file

// 0; QT_READ_CUT_SHORT when the file ends inside its movie header; -1 when
// it cannot be opened as a movie otherwise.
int qt_reader_open(const char *fileName);
// Opens a recording that lost its index, repaired after the movie
// `reference` ("none": after what the recording says of itself, its
// pictures at rateNum/rateDen a second when both are above 0, its
// uncompressed sound of the layout `soundFormat` when not empty). 0, or -1.
int qt_reader_open_repaired(const char *fileName, const char *reference, int32_t rateNum, int32_t rateDen,
                            const char *soundFormat);
int qt_reader_close();
// Describes the movie and every track. The video and sound records get the
// descriptions of the tracks chosen to be read (the reader's first choice);
// a record of a kind the movie has none of to read keeps what it held.
int qt_reader_get_info(QTMovieInfo *movie, QTTrackInfo *video, QTTrackInfo *audio);
// The tracks the info call described, in the movie's order: how many, and
// track `index` (1-based; null for none).
int32_t qt_reader_track_count();
const QTTrackInfo *qt_reader_track(int32_t index);
// The pictures the movie keeps as tags (cover art), as the info call
// described them: how many, and picture `index` (1-based; null for none).
int32_t qt_reader_cover_art_count();
const QTTrackInfo *qt_reader_cover_art(int32_t index);
// Chooses the video and the sound track to be read (1-based indexes among
// those described; 0 for none of a kind), before the start. 0, or -1 with
// the choice unchanged when an index names no readable track of its kind.
int qt_reader_choose(int32_t videoIndex, int32_t soundIndex);
int qt_reader_start();
int qt_reader_stop();

// Delivers at most one sample into *buffer: a video frame or a sound block,
// whichever comes first in time. `trackIndex` is 0 when this call delivered
// nothing. Returns 1 once both streams are exhausted, else 0. A stream
// whose next sample lies past the end of the file ends there, the other
// delivering what it still has: once both have ended, QT_READ_CUT_SHORT
// instead of 1. Once a sample cannot be read otherwise, QT_READ_FAILED from
// then on.
int qt_reader_next_sample(uint8_t **buffer, uint32_t *byteCount, int32_t *trackIndex,
                          uint64_t *startTime, uint64_t *endTime);
// Where the video track shows its next frame, on the clock of the sample
// times (microseconds), as the track said when the last frame was
// delivered: 0 with `*time` set, or -1 before the first frame.
int qt_reader_next_frame_time(uint64_t *time);
// The video track's pictures that could not be decoded since the start
// (each lost: no sample was delivered for it, and the reading went on).
int64_t qt_reader_pictures_lost();

// Moves both streams to `time` (µs): the video to the key frame shown at or
// before it, the sound to the same instant (to `time` itself when there is
// no video). The next samples continue from there. 0; -1 when `time` is at
// or past the end of the movie or the streams cannot move (they stay where
// they were when nothing moved).
int qt_reader_seek(uint64_t time);

// The largest sample the open movie can deliver, in bytes: one picture or
// the largest sound block, whichever is larger. Valid after the info call.
uint32_t qt_reader_max_sample_size();
