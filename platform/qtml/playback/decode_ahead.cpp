/*
 * Decodes on a worker thread that the first Send starts. Send moves packets into one bounded
 * queue; Run feeds them to the decoder and puts frames and errors into a second, which Receive
 * empties in order. One mutex guards the queues and flags, and one condition variable announces
 * their changes. Run releases the mutex around decoder calls, so other code here touches the
 * decoder or clears the queues only after Stop has joined the worker.
 */
#include "platform/qtml/playback/decode_ahead.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace qtml {

// A limit of 0 is raised to 1: with no room for packets Send would always refuse, and with none
// for frames Run would wait forever.
DecodeAhead::DecodeAhead(AVCodecContext *ctx, size_t framesAhead, size_t packetsAhead)
    : ctx_(ctx), framesAhead_(framesAhead > 0 ? framesAhead : 1),
      packetsAhead_(packetsAhead > 0 ? packetsAhead : 1) {}

DecodeAhead::~DecodeAhead() {
    Stop();
    Clear();
}

int DecodeAhead::Send(AVPacket *packet) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (endQueued_ || finished_) return AVERROR_EOF;
    if (packets_.size() >= packetsAhead_) return AVERROR(EAGAIN);
    AVPacket *queued = nullptr;
    if (packet) {
        queued = av_packet_alloc();
        if (!queued) return AVERROR(ENOMEM);
        av_packet_move_ref(queued, packet);
    } else {
        endQueued_ = true;
    }
    packets_.push_back(queued);
    // Stop leaves the thread unjoinable, so the first packet after a Flush starts a new one.
    if (!worker_.joinable()) worker_ = std::thread(&DecodeAhead::Run, this);
    changed_.notify_all();
    return 0;
}

int DecodeAhead::Receive(AVFrame *frame) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Keeping the queue full comes first: the decoder must never wait
        // for a packet while the caller is busy with a frame.
        if (!endQueued_ && !finished_ && packets_.size() < packetsAhead_) return AVERROR(EAGAIN);
        if (!decoded_.empty()) {
            Item item = decoded_.front();
            decoded_.pop_front();
            changed_.notify_all();
            if (!item.frame) return item.result;
            av_frame_unref(frame);
            av_frame_move_ref(frame, item.frame);
            av_frame_free(&item.frame);
            return 0;
        }
        // Tested only once the decoded queue is empty, so the last frames come out before the end
        // is reported.
        if (finished_) return finalResult_;
        changed_.wait(lock);
    }
}

void DecodeAhead::Flush() {
    // The worker may be inside a decoder call, so it is joined before the buffers are flushed.
    Stop();
    avcodec_flush_buffers(ctx_);
    Clear();
}

void DecodeAhead::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        // Each pass adds at most one item, so testing here keeps the queue within its limit.
        if (decoded_.size() >= framesAhead_) {
            changed_.wait(lock);
            continue;
        }
        lock.unlock();
        AVFrame *frame = av_frame_alloc();
        const int result = frame ? avcodec_receive_frame(ctx_, frame) : AVERROR(ENOMEM);
        lock.lock();
        if (result >= 0) {
            decoded_.push_back(Item{frame, 0});
            changed_.notify_all();
            continue;
        }
        av_frame_free(&frame);
        if (result == AVERROR_EOF) {
            finished_ = true;
            finalResult_ = result;
            changed_.notify_all();
            break;
        }
        if (result != AVERROR(EAGAIN)) {
            decoded_.push_back(Item{nullptr, result});
            changed_.notify_all();
            continue;
        }
        // The decoder wants a packet.
        changed_.wait(lock, [this] { return stop_ || !packets_.empty(); });
        if (stop_) break;
        // Once popped, the packet belongs to this thread, which frees it or puts it back.
        AVPacket *packet = packets_.front();
        packets_.pop_front();
        changed_.notify_all();  // room for the caller's next packet
        lock.unlock();
        const int sent = avcodec_send_packet(ctx_, packet);
        lock.lock();
        if (sent == AVERROR(EAGAIN)) {
            // The caller may have filled the freed slot meanwhile, so the queue can briefly hold
            // one packet over its limit.
            packets_.push_front(packet);  // taken again once a frame has come out
            continue;
        }
        av_packet_free(&packet);
        // A packet the decoder refuses is dropped; the caller hears of it
        // where a frame would have come, as from a failed receive.
        if (sent < 0 && sent != AVERROR_EOF) {
            decoded_.push_back(Item{nullptr, sent});
            changed_.notify_all();
        }
    }
}

void DecodeAhead::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so the worker cannot miss the wake-up between testing the flag and
        // waiting.
        stop_ = true;
        changed_.notify_all();
    }
    if (worker_.joinable()) worker_.join();
    stop_ = false;
}

void DecodeAhead::Clear() {
    for (AVPacket *packet : packets_) av_packet_free(&packet);
    packets_.clear();
    for (Item &item : decoded_) av_frame_free(&item.frame);
    decoded_.clear();
    // Lets Send accept packets again after the end of a stream.
    endQueued_ = finished_ = false;
    finalResult_ = 0;
}

}  // namespace qtml
