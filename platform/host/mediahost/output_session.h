// One output written through a registered output format, the way the host
// drives a muxer: streams made with av_new_stream, encoders opened,
// write_header, encode + write_packet for each picture and block, then
// write_trailer. The host's own formats write through the byte stream `pb`
// over a descriptor; the module's write their file by name.
#pragma once

#include "cfr_scheduler.h"
#include "host_framework.h"
#include "movie_tags.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mediahost {

class OutputSession {
public:
    // `fd` is the descriptor for `pb` (-1 for a format that writes by name);
    // `system_muxer` names the muxer for the system output format.
    static std::unique_ptr<OutputSession> Create(AVOutputFormat *format,
                                                 const std::string &write_path, int fd,
                                                 const std::string &system_muxer,
                                                 std::string *error);
    // Calls write_trailer if the header was written and Finish was not, so
    // the muxer always releases what it holds.
    ~OutputSession();

    bool AddVideo(int codec_id, AVCodec *encoder, int width, int height, FrameRate rate,
                  std::string *error);
    // A fixed quality and key-frame interval for the video stream added
    // (zeroes: the encoder's own); before Begin.
    void SetVideoCoding(int global_quality, int gop_size);
    // The pictures' pixel aspect ratio (0:1 not known), before Begin.
    void SetPixelAspect(AVRational aspect);
    void SetChromaLocation(ChromaLocation location);
    bool AddAudio(int codec_id, AVCodec *encoder, int sample_rate, int channels,
                  std::string *error);
    // Tags for the file, before Begin (the module's muxer stores them).
    void SetTags(const MovieTags &tags) { StoreTags(tags, ctx_); }
    bool Begin(std::string *error);

    // Sample frames per audio packet, as the muxer left it (1024 if it set none).
    int AudioFrameSize() const;
    int AudioChannels() const;
    bool HasVideo() const { return video_ >= 0; }
    bool HasAudio() const { return audio_ >= 0; }

    // A tightly packed I420 picture as output frame `frame_index`.
    bool WriteVideo(const uint8_t *i420, int64_t frame_index, std::string *error);
    // One block of interleaved samples (a full frame_size block, or a shorter
    // last one) starting at sample `first_sample`.
    bool WriteAudio(const uint8_t *samples, size_t bytes, int64_t first_sample,
                    std::string *error);
    bool Finish(std::string *error);

    // Whether writing to the output failed (rather than reading or encoding).
    bool WriteFailed() const { return write_failed_; }

    // Output size so far, from the muxer's byte position.
    int64_t BytePosition() const { return ctx_->pb.pos; }

private:
    OutputSession() = default;
    bool WritePacket(int stream, const uint8_t *data, int size, int64_t pts, std::string *error);
    // `code`: what the muxer's call returned; an errno's negative names the cause.
    std::string MuxerFailure(const char *what, int code = -1) const;

    AVFormatContext *ctx_ = nullptr;
    bool uses_pb_ = false;
    bool header_written_ = false;
    bool finished_ = false;
    bool write_failed_ = false;
    int video_ = -1, audio_ = -1;
    int64_t packets_written_ = 0;
    bool passes_pictures_ = false;  // raw video: the picture is the packet
    std::vector<uint8_t> encoded_;
    std::vector<uint8_t> block_;  // a full-size copy of a short last block
};

}  // namespace mediahost
