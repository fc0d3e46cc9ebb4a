// What a MediaReader holds while it reads: the file, a decoder for each of
// its streams, the buffers of the sample being handed out, and what is known
// of a cut at the file's end. Shared by the files that open, convert and read.
#pragma once

#include "platform/host/system_ffmpeg/media_reader.h"
#include "platform/host/system_ffmpeg/sound_frame_clock.h"
#include "platform/input_mending/picture_orientation.h"
#include "platform/input_mending/timestamp_jumps.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>
#include <vector>

namespace sysav {

struct Decoder {
    int file_stream = -1;  // index in the AVFormatContext
    AVCodecContext *ctx = nullptr;
    bool finished = false;
    bool skipped = false;
    // Video: scaler into I420 when the decoder gives another layout.
    SwsContext *scaler = nullptr;
    // Video: how the display matrix turns the pictures, as ffmpeg turns them.
    avinput::Orientation orientation = avinput::Orientation::Upright;
    // Audio: converter into interleaved 16-bit at the source's rate.
    SwrContext *resampler = nullptr;
    // Audio: each block is timed as ffmpeg times it; one without a time of
    // its own follows on from the sound before it, which ends here (samples
    // on the stream's time line).
    SoundFrameClock clock;
    int64_t sound_end = AV_NOPTS_VALUE;
    int64_t last_video_pts_us = AV_NOPTS_VALUE;
    // Audio: after a seek, until the sound reaches the time sought. The
    // first packets there may be the remains of one cut by the seek.
    bool settling = false;
    int failures_in_a_row = 0;  // decoding errors since the last frame
    int64_t failures = 0;       // decoding errors since the file was opened
    // The file's first video or first sound stream: read again after a
    // seek when skipped (see Seek).
    bool read_after_seek = false;
};

// Decoding errors in a row after which a decoder is taken to be unable to go
// on and its stream ends there. One damaged packet gives one error; the cap
// only stops a decoder that fails on everything.
constexpr int kMaxFailuresInARow = 256;

struct MediaReader::Impl {
    AVFormatContext *format = nullptr;
    std::vector<StreamInfo> streams;
    std::vector<Decoder> decoders;  // parallel to `streams`
    Tags tags;
    int64_t duration_us = 0;
    int64_t start_us = 0;
    int64_t sought_us = 0;  // the time of the last seek, as the samples' times count
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    AVFrame *scaled = nullptr;  // pictures converted to I420
    AVFrame *lent = nullptr;    // the picture a sample points into, until the next read
    std::vector<uint8_t> buffer;   // sound
    std::vector<uint8_t> picture;  // I420
    // Times that jump in MPEG streams, mended as ffmpeg mends them.
    std::unique_ptr<avinput::TimestampJumps> jumps;
    int active = -1;  // decoder that may still have frames to give
    bool at_eof = false;
    // The file ends before samples its index lists; those before cut_at_us
    // are all there.
    bool cut = false;
    int64_t cut_at_us = 0;
    int64_t missing_left = 0;  // samples the index lists that may be passed over

    ~Impl() {
        for (Decoder &d : decoders) {
            avcodec_free_context(&d.ctx);
            sws_freeContext(d.scaler);
            swr_free(&d.resampler);
        }
        av_packet_free(&packet);
        av_frame_free(&frame);
        av_frame_free(&scaled);
        av_frame_free(&lent);
        avformat_close_input(&format);
    }

    bool begun = false;        // the streams to decode are settled
    std::string begin_error;   // why they cannot be decoded

    void Describe(int file_stream);
    bool OpenDecoder(int which, std::string *error);
    bool Begin(std::string *error);
    // Whether the file ends before samples the index lists for these
    // streams, and up to when their samples are all there.
    void NoteCut(const std::vector<int> &which);
    Result Convert(int which, Sample *sample, std::string *error);
    Result ConvertVideo(int which, Sample *sample, std::string *error);
    // Times the picture of `frame` and hands over `data` as its sample.
    void FinishVideoSample(int which, const uint8_t *data, size_t size, Sample *sample);
    Result ConvertAudio(int which, Sample *sample, std::string *error);
    int64_t FrameTimeUs(const Decoder &d) const;

    // Counts a decoding error of decoder `which`: true while it may go on,
    // false once it has failed too often in a row, its stream ending there.
    bool CountFailure(int which) {
        Decoder &d = decoders[which];
        ++d.failures;
        if (++d.failures_in_a_row <= kMaxFailuresInARow) return true;
        d.skipped = d.finished = true;
        return false;
    }
};

}  // namespace sysav
