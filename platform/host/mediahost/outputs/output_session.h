// One output written through a registered output format, the way the host
// drives a muxer: streams made with av_new_stream, encoders opened,
// write_header, encode + write_packet for each picture and block, then
// write_trailer. The host's own formats write through the byte stream `pb`
// over a descriptor; the module's write their file by name.
#pragma once

#include "platform/host/mediahost/timing/cfr_scheduler.h"
#include "hostav/host_framework.h"
#include "platform/host/mediahost/convert_options/tag_options.h"
#include "platform/host/mediahost/outputs/muxer_thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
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
    // The bit rate asked of the sound encoder (0: its own).
    void SetAudioBitRate(int bit_rate);
    // The pictures' pixel aspect ratio (0:1 not known), before Begin.
    void SetPixelAspect(AVRational aspect);
    void SetChromaLocation(ChromaLocation location);
    // The pictures' colours (primaries, transfer, matrix; FFmpeg's numbers,
    // AVCOL_UNSPECIFIED when not known), as the source says, before Begin:
    // the qt output describes them.
    void SetColors(int primaries, int transfer, int matrix);
    // The pictures' fields as a y4m header names them ('p', 't' or 'b'),
    // before Begin; the other outputs do not keep it.
    void SetInterlacing(char order);
    // Whether a y4m header names the pictures' range ('l' video range, 'f'
    // full, 0 none), before Begin; the other outputs do not keep it.
    void SetColorRange(char range);
    // The speakers of the sound's channels (the host's channel_layout), for
    // outputs that name them.
    void SetChannelLayout(int64_t layout);
    bool AddAudio(int codec_id, AVCodec *encoder, int sample_rate, int channels,
                  std::string *error);
    // Tags for the file, before Begin (the module's muxer stores them).
    void SetTags(const MovieTags &tags) { StoreTags(tags, ctx_); }
    // A QuickTime muxer's layout (FF_MOV_FLAG_*), before Begin.
    void SetMovieFlags(int flags) { ctx_->movflags = flags; }
    // From Begin on, the muxer's calls run on a thread of their own, while
    // the encoders keep to the caller's: each packet is encoded here and
    // muxed there as the next one is encoded. A packet the muxer fails is
    // reported by the next write, or by Finish. After the streams are added
    // and before Begin; not for raw pictures, which are their own packets.
    void MuxOnItsOwnThread();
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
    bool MuxesOnItsOwnThread() const { return muxer_ != nullptr; }
    int64_t BytePosition() const { return muxer_ ? position_.load() : ctx_->pb.pos; }

private:
    OutputSession() = default;
    bool BeginHere(std::string *error);
    bool FinishHere(std::string *error);
    bool WritePacket(int stream, const uint8_t *data, int size, int64_t pts, std::string *error);
    // With the muxer on its own thread: the failure of a packet muxed
    // before, and the hand-over of an encoded packet.
    bool EarlierFailure(std::string *error) const;
    std::vector<uint8_t> SpareBuffer(size_t bytes);
    // Where an encoder writes a packet of at most `bytes`: `posted`, to be
    // handed over to the muxer thread, or the one buffer of this thread.
    uint8_t *PacketRoom(size_t bytes, std::vector<uint8_t> *posted);
    void PostPacket(int stream, std::vector<uint8_t> packet, int size, int64_t pts);
    // `code`: what the muxer's call returned; an errno's negative names the cause.
    std::string MuxerFailure(const char *what, int code = -1) const;

    AVFormatContext *ctx_ = nullptr;
    bool uses_pb_ = false;
    bool header_written_ = false;
    bool finished_ = false;
    std::atomic<bool> write_failed_{false};
    int video_ = -1, audio_ = -1;
    int64_t packets_written_ = 0;
    bool passes_pictures_ = false;  // raw video: the picture is the packet
    size_t video_packet_bytes_ = 0, audio_packet_bytes_ = 0;  // the most an encoder gives
    std::vector<uint8_t> encoded_;  // made when first needed, on the caller's thread
    std::vector<uint8_t> block_;  // a full-size copy of a short last block

    std::unique_ptr<MuxerThread> muxer_;  // null: the muxer runs on the caller's thread
    std::atomic<bool> mux_failed_{false};
    std::string mux_failure_;             // written before mux_failed_ is set
    std::atomic<int64_t> position_{0};
    std::mutex spare_mutex_;
    std::vector<std::vector<uint8_t>> spare_;  // packet buffers the muxer is done with
};

}  // namespace mediahost
