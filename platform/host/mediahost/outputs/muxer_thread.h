// Runs an output's muxer calls on a thread of their own, one after the
// other in the order they were handed over, so that the next picture is
// read and encoded while the muxer (the module's compressor behind it)
// works on the last. A muxer keeps per-thread state (the module's current
// graphics world, its last error), so every call of one output goes
// through the same thread, from the header to the trailer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace mediahost {

class MuxerThread {
public:
    // At most `depth` calls wait to be run; Post blocks while that many do.
    explicit MuxerThread(size_t depth);
    // Runs what was handed over, then ends the thread.
    ~MuxerThread();
    MuxerThread(const MuxerThread &) = delete;
    MuxerThread &operator=(const MuxerThread &) = delete;

    // Hands `call` over to be run after those before it.
    void Post(std::function<void()> call);
    // Runs `call` after those before it and returns once it has run.
    void Call(const std::function<void()> &call);

private:
    void Run();

    const size_t depth_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> calls_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace mediahost
