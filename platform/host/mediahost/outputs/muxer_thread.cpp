#include "platform/host/mediahost/outputs/muxer_thread.h"

namespace mediahost {

MuxerThread::MuxerThread(size_t depth)
    : depth_(depth > 0 ? depth : 1), thread_(&MuxerThread::Run, this) {}

MuxerThread::~MuxerThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        changed_.notify_all();
    }
    thread_.join();
}

void MuxerThread::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || !calls_.empty(); });
        if (calls_.empty()) return;  // stopped, and nothing left to run
        std::function<void()> call = std::move(calls_.front());
        lock.unlock();
        call();
        lock.lock();
        // Only now is the call's room free: Post's bound counts the running one.
        calls_.pop_front();
        changed_.notify_all();
    }
}

void MuxerThread::Post(std::function<void()> call) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return calls_.size() < depth_; });
    calls_.push_back(std::move(call));
    changed_.notify_all();
}

void MuxerThread::Call(const std::function<void()> &call) {
    bool done = false;
    std::condition_variable finished;
    Post([&] {
        call();
        std::lock_guard<std::mutex> lock(mutex_);
        done = true;
        finished.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex_);
    finished.wait(lock, [&] { return done; });
}

}  // namespace mediahost
