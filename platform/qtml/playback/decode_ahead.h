// Runs a decoder on a thread of its own, a few frames ahead of its caller,
// so that the decoder's threads keep working while the caller draws a frame.
// The caller still reads the packets (all file access stays on its thread)
// and queues them here; frames come back in the decoder's order, moved, not
// copied. Send and Receive keep the contract of avcodec_send_packet and
// avcodec_receive_frame, so the decoding loop above them is the usual one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace qtml {

class DecodeAhead {
public:
    // `ctx` is an opened decoder, used only through this object from now on.
    // At most `framesAhead` decoded frames and `packetsAhead` packets wait.
    DecodeAhead(AVCodecContext *ctx, size_t framesAhead, size_t packetsAhead);
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead &) = delete;
    DecodeAhead &operator=(const DecodeAhead &) = delete;

    // Queues the packet, taking its data (a null packet ends the stream):
    // 0, or AVERROR(EAGAIN) when the queue is full (the packet is untouched).
    int Send(AVPacket *packet);
    // 0 with the next frame in `frame`; AVERROR(EAGAIN) when there is room
    // for more packets, which come first; AVERROR_EOF after the last frame;
    // another negative value where the decoder failed or refused a packet,
    // in its place among the frames.
    int Receive(AVFrame *frame);
    // Drops what is queued and in the decoder (avcodec_flush_buffers).
    void Flush();

private:
    struct Item {
        AVFrame *frame = nullptr;  // null: `result` is the decoder's error
        int result = 0;
    };
    void Run();
    void Stop();
    void Clear();

    AVCodecContext *ctx_;
    const size_t framesAhead_;
    const size_t packetsAhead_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<AVPacket *> packets_;  // a null entry ends the stream
    std::deque<Item> decoded_;
    bool endQueued_ = false;  // the null packet has been queued
    bool finished_ = false;   // the decoder gave its last frame
    int finalResult_ = 0;     // AVERROR_EOF, or what ended it
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace qtml
