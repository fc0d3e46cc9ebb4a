#include "platform/host/mediahost/pipeline/read_ahead.h"

namespace mediahost {

ReadAhead::ReadAhead(InputSession &input, size_t depth)
    : input_(input), depth_(depth > 0 ? depth : 1), worker_(&ReadAhead::Run, this) {}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        changed_.notify_all();
    }
    worker_.join();
}

void ReadAhead::Run() {
    for (;;) {
        Result result;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || ready_.size() < depth_; });
            if (stop_) return;
            if (!spare_.empty()) {
                result.item.data = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        result.read = input_.Next(&result.item, &result.error);
        const bool last = result.read != InputSession::Read::Packet;
        std::lock_guard<std::mutex> lock(mutex_);
        ready_.push_back(std::move(result));
        changed_.notify_all();
        if (last) return;  // the end, or an error: nothing more is read
    }
}

InputSession::Read ReadAhead::Next(DecodedItem *item, std::string *error) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (item->data.capacity() > 0 && spare_.size() < depth_ + 1) spare_.push_back(std::move(item->data));
    changed_.wait(lock, [this] { return !ready_.empty(); });
    Result &front = ready_.front();
    const InputSession::Read read = front.read;
    if (read == InputSession::Read::Packet) {
        *item = std::move(front.item);
    } else {
        *error = front.error;
        ready_.push_back(front);  // asked again, the same answer
    }
    ready_.pop_front();
    changed_.notify_all();
    return read;
}

}  // namespace mediahost
