// Encodes interleaved 16-bit PCM with an encoder of the system FFmpeg, the
// way ffmpeg feeds one: in frames of the encoder's size (a shorter last one
// where it takes one), in the sample format of its that loses least, at a
// rate it supports.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct AVChannelLayout;
struct AVCodecContext;
struct AVPacket;

namespace sysav {

class SoundEncoder {
public:
    // Each packet the encoder gives; false stops the encoding.
    using PacketSink = std::function<bool(AVPacket *packet, std::string *error)>;

    // Opens `encoder_name` for sound of `sample_rate` Hz in `layout`;
    // `global_header`: the container wants the codec's set-up beside the
    // packets. Null with `error` set when it does not open.
    static std::unique_ptr<SoundEncoder> Open(const std::string &encoder_name, int sample_rate,
                                              const AVChannelLayout &layout, bool global_header,
                                              std::string *error);
    ~SoundEncoder();

    // The open encoder: its parameters describe the stream; its time base
    // is the packets'.
    const AVCodecContext *Context() const;

    // `frames` sample frames of interleaved 16-bit samples.
    bool Encode(const uint8_t *s16, int frames, const PacketSink &sink, std::string *error);
    // What is left, then the encoder's own delay.
    bool Finish(const PacketSink &sink, std::string *error);

    struct Impl;

private:
    explicit SoundEncoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace sysav
