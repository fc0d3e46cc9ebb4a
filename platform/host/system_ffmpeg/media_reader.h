// Reading any file the system FFmpeg opens: decoded I420 pictures and
// interleaved 16-bit PCM, with microsecond timestamps counted from the start
// of the file. A plain interface: nothing here knows the host's records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sysav {

struct Rational {
    int num = 0;
    int den = 1;
};

enum class StreamKind { Video, Audio, Subtitle, Data, Attachment };

struct StreamInfo {
    StreamKind kind = StreamKind::Video;
    bool attached_pic = false;   // video: a still kept with the file (cover art)
    int id = 0;                  // the container's stream id (a QuickTime track ID,
    bool has_id = false;         //   an MPEG PID), where its format numbers its streams
    std::string codec_name;      // the source's codec, e.g. "h264"
    // A format the system FFmpeg does not know: its code (first character in
    // the lowest byte), which also names it in codec_name; 0 for the others.
    uint32_t unknown_codec_tag = 0;
    int width = 0, height = 0;   // video
    Rational frame_rate;         // video: average rate, else the base rate
    Rational base_rate;          // video: the rate ffmpeg makes constant-rate outputs at
    Rational pixel_aspect{0, 1}; // video: as ffprobe reports it; 0:1 when not known
    int chroma_location = 0;     // video: FFmpeg's numbering; 0 when not known
    int32_t display_matrix[9] = {};  // video: how the stored pictures are shown (FFmpeg's
                                 //   layout); all zero when the file gives none. The
                                 //   pictures delivered are already shown so.
    // video: the colours' primaries, transfer and matrix as the file (or its
    // decoder's first look) says, FFmpeg's numbering; 2 when not known
    int color_primaries = 2, color_trc = 2, colorspace = 2;
    int sample_rate = 0;         // audio
    int channels = 0;            // audio
    uint64_t channel_mask = 0;   // audio: the speakers of its channels, FFmpeg's native
                                 //   order (WAVE's mask bits); 0 when not known
    bool decodable = true;       // false: described only, never delivered
    // Why its samples are never delivered, as a short phrase; empty for a
    // video or sound stream that can be read.
    std::string not_read;
    bool has_start = false;      // the container gives the stream's start:
    int64_t start_us = 0;        // ... this long after the file's start
};

struct Tags {
    std::string title, author, album, genre, comment;
};

// One decoded picture or block of sound; `data` stays valid until the next
// call of MediaReader::Next.
struct Sample {
    int stream = 0;              // index into MediaReader::Streams()
    int64_t pts_us = 0;
    int64_t duration_us = 0;
    const uint8_t *data = nullptr;
    size_t size = 0;
};

class MediaReader {
public:
    // CutShort: the end of a file that ends before samples its index lists
    // (a download that stopped); every sample that is there came before.
    enum class Result { Sample, End, Error, CutShort };

    // Opens `path` and describes every stream of it. The samples delivered
    // are those of the first readable video stream (cover art is none) and
    // the first readable audio stream that are not skipped, whose decoders
    // open at the first Next or Seek. Null with `error` set when the file
    // cannot be read or holds neither video nor audio.
    static std::unique_ptr<MediaReader> Open(const std::string &path, std::string *error);
    ~MediaReader();

    const std::vector<StreamInfo> &Streams() const;
    int64_t DurationUs() const;  // 0 when unknown
    const Tags &FileTags() const;
    // Whether the file is a QuickTime or MPEG-4 movie (the mov demuxer's).
    bool IsQuickTimeMovie() const;

    // Leaves a stream out of decoding (its samples are never delivered);
    // before the first Next or Seek, so that another of its kind is read
    // in its place.
    void Skip(int stream);

    // Moves to the key frames at or before `time_us` (counted like the
    // samples' times); the samples that follow come from there, decoders
    // started afresh. False when the time is at or past the end, or the file
    // cannot seek.
    bool Seek(int64_t time_us);

    // The next decoded sample in file order; its bytes stay as they are
    // until the next Next or Seek. Error sets `error`: a damaged file is
    // reported, not taken for the end; so is a file cut short, by CutShort
    // at its end.
    Result Next(Sample *sample, std::string *error);

    // Whether the file ends before samples its index lists, and then the
    // time (counted like the samples') up to which the samples of the
    // streams read are all there.
    bool CutShort(int64_t *at_us) const;

    // The pictures of video stream `stream` that could not be decoded so
    // far (each damaged sample, or one its decoder refused, is one picture
    // lost); 0 for any other stream.
    int64_t PicturesLost(int stream) const;

    // Exchanges the buffer pictures are converted into with `other`. A
    // caller that swaps its own buffer in before Next and swaps back after
    // gets a converted picture in its buffer without a copy, and the reader
    // keeps none between calls. A picture decoded in the host's layout
    // already is not converted: its sample points into the decoded frame.
    void SwapPictureBuffer(std::vector<uint8_t> *other);

    struct Impl;

private:
    explicit MediaReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace sysav
