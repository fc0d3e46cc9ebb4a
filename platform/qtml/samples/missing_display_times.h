// Display times for the video packets a demuxer gives without one.
//
// In MPEG program and transport streams a picture that others are predicted
// from (an I or P picture) comes without a presentation time when its PES
// packet began with another picture. libavformat cannot work it out, as it
// lies ahead: such a picture is shown when the next picture of its kind is
// decoded, at that one's decode time. Pictures whose display time equals
// their decode time (B pictures) are shown as they are decoded and are of
// the other kind.
//
// Streams that give no picture a display time later than its decode time
// (AVI: none at all, or only those of B pictures) keep their decode times.
#pragma once

#include "platform/qtml/samples/sample_table.h"

#include <cstdint>
#include <deque>
#include <functional>

namespace qtml {

class MissingDisplayTimes {
public:
    using Release = std::function<void(const SampleEntry &)>;

    // Takes the stream's next sample, which came with a display time or not,
    // and hands to `release`, in decode order, every sample whose display
    // time is now known.
    void Add(const SampleEntry &sample, bool hasDisplayTime, const Release &release);

    // The end of the stream: the samples still waiting are shown at the
    // end of the last one and released.
    void Finish(const Release &release);

    // Whether some samples came without a display time in a stream that
    // gives no picture one later than its decode time: the times it gives
    // are decode times, and only the decoder knows the order of display.
    bool OrderedByDecoder() const { return timed_ < samples_ && !delayed_; }

private:
    struct Pending {
        SampleEntry sample;
        bool waiting;  // for the next picture of its kind
    };
    void ReleaseReady(const Release &release);

    // A picture waits at most this many samples for the next of its kind;
    // past that it is taken to be shown as it is decoded.
    static constexpr int kMaxWait = 32;

    std::deque<Pending> pending_;
    int waitedFor_ = 0;   // samples since the oldest waiting one
    int64_t lastEnd_ = 0; // where the last sample added ends
    int64_t samples_ = 0;
    int64_t timed_ = 0;
    bool delayed_ = false;  // a picture came shown later than decoded
};

}  // namespace qtml
