// Decodes a video media's samples in decode order and hands out the frame
// shown at a display time. Frames asked for in display order decode every
// sample once; a step back, or a step over a key frame, restarts decoding at
// the key frame before the wanted frame.
#pragma once

#include "platform/qtml/movies/file_movie.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace qtml {

class DecodeAhead;

// Whether the media's decoder opens with the media's configuration: a format
// libavcodec knows, with a configuration its decoder refuses, draws nothing.
bool FrameDecoderOpens(const FileMedia &media);

class FrameDecoder {
public:
    static std::unique_ptr<FrameDecoder> Create(const FileMedia &media, OSErr *err);
    ~FrameDecoder();

    // The decoded frame of media sample `sampleIndex` (whose display time is
    // the one wanted), or the latest frame before it when the decoder gives
    // no frame for exactly that time. A picture lost to damaged data is
    // stood in for by the next one that decodes, as ffmpeg shows it at a
    // constant rate. Null when nothing could be decoded.
    const AVFrame *FrameFor(int32_t sampleIndex);

    // Why the last FrameFor found no frame when a sample could not be read
    // (eofErr: the file is cut short), else noErr.
    OSErr ReadError() const { return readError_; }

private:
    FrameDecoder(const FileMedia &media, AVCodecContext *ctx);
    void Restart(size_t keyIndex);
    // Receives the next frame into pending_; false at the end of the media.
    bool DecodeNext();
    bool SendNext();
    // The decoder's calls, through the thread decoding ahead where there is
    // one, else straight on the caller's thread.
    int SendPacket(AVPacket *packet);
    int ReceiveFrame(AVFrame *frame);
    void FlushDecoder();
    int64_t TimeInDisplayOrder(int64_t stamp);

    // Frames decoded ahead of the one drawn, and packets read ahead of the
    // decoder: enough to keep its threads busy while a frame is drawn.
    static constexpr size_t kFramesAhead = 2;
    static constexpr size_t kPacketsAhead = 4;
    // Smaller pictures are decoded on the caller's thread: drawing them takes
    // too little to be worth overlapping, and handing each frame over between
    // threads costs more than it saves (paired runs of H.264 to y4m: 160x120
    // and 320x240 took 0.85-0.98x the time without the thread, 640x360 the
    // same, 1280x720 and 1920x1080 1.06-1.15x).
    static constexpr int64_t kDecodeAheadFromPixels = 640 * 360;

    const FileMedia &media_;
    AVCodecContext *ctx_;
    std::unique_ptr<DecodeAhead> ahead_;  // null: decoded on the caller's thread
    AVPacket *packet_;
    AVFrame *current_;    // the latest frame at or before the last target
    AVFrame *pending_;    // a frame decoded ahead of the last target
    bool hasCurrent_ = false;
    bool hasPending_ = false;
    size_t nextToSend_ = 0;
    bool flushed_ = false;
    bool ended_ = false;
    OSErr readError_ = noErr;
    // Decoding errors not yet matched with a picture that is missing. With
    // frame threads an error surfaces with a later packet, so the picture it
    // cost is known only when its time comes and no frame has that time.
    int unmatchedErrors_ = 0;
    int failuresInARow_ = 0;  // decoding errors with no frame between them
    int64_t lastOrderedTime_ = INT64_MIN;  // TimeInDisplayOrder's last answer
};

}  // namespace qtml
