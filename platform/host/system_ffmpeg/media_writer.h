// Writing raw I420 video and 16-bit PCM with any muxer of the system FFmpeg,
// through caller-given write and seek functions. A plain interface: nothing
// here knows the host's records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/host/system_ffmpeg/media_reader.h"

namespace sysav {

// True when the system FFmpeg has a muxer of that name.
bool MuxerExists(const std::string &name);
// The muxer the system FFmpeg picks for a file name ("" when none).
std::string MuxerForFileName(const std::string &file_name);
// True when the muxer opens files (or devices, or the network) of its own
// instead of writing the one stream of bytes it is given: playlists and
// their segments, image sequences, the outputs of tee, nothing at all.
bool MuxerWritesElsewhere(const std::string &name);
// What of raw I420 pictures (`video`) and 16-bit PCM (`audio`) the muxer
// cannot hold, e.g. "raw I420 pictures"; "" when it takes them. Nothing is
// written anywhere to find out.
std::string RawStreamsProblem(const std::string &muxer_name, bool video, bool audio);

struct ByteSink {
    // Writes all bytes; false on failure.
    std::function<bool(const uint8_t *data, size_t size)> write;
    // Seeks like lseek; null when the output cannot seek (a pipe).
    std::function<int64_t(int64_t offset, int whence)> seek;
};

class MediaWriter {
public:
    static std::unique_ptr<MediaWriter> Create(const std::string &muxer_name, ByteSink sink,
                                               std::string *error);
    ~MediaWriter();

    // Streams, before Begin; each returns its stream number, or -1 (also for
    // video in a container that cannot hold raw I420 pictures).
    int AddVideo(int width, int height, Rational frame_rate);
    // `channel_mask`: the speakers of the channels in FFmpeg's native order;
    // 0 for the usual layout of their count. A container that holds sound
    // alone gets it as ffmpeg writes it there (see SoundOnlyOutputs), encoded
    // where that is no PCM.
    int AddAudio(int sample_rate, int channels, uint64_t channel_mask = 0);
    // Why the last AddAudio gave -1, when its encoder said.
    const std::string &AddError() const;

    bool Begin(std::string *error);
    // One tightly packed I420 picture, as frame number `frame_index`.
    bool WriteVideo(int stream, const uint8_t *i420, size_t size, int64_t frame_index,
                    std::string *error);
    // Interleaved 16-bit little-endian samples starting at sample `first_sample`.
    bool WriteAudio(int stream, const uint8_t *s16, size_t size, int64_t first_sample,
                    std::string *error);
    bool Finish(std::string *error);

    struct Impl;

private:
    explicit MediaWriter(std::unique_ptr<Impl> impl);
    int AddEncodedAudio(const std::string &encoder_name, int sample_rate, int channels,
                        uint64_t channel_mask);
    std::unique_ptr<Impl> impl_;
};

}  // namespace sysav
