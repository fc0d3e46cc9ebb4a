#include "platform/host/mediahost/timing/audio_reblocker.h"

namespace mediahost {

AudioReblocker::AudioReblocker(size_t block_bytes, Sink sink)
    : block_bytes_(block_bytes > 0 ? block_bytes : 1), sink_(std::move(sink)) {
    pending_.reserve(block_bytes_);
}

bool AudioReblocker::Push(const uint8_t *data, size_t size) {
    while (size > 0) {
        // Whole blocks straight from the input when nothing is pending.
        if (pending_.empty() && size >= block_bytes_) {
            if (!sink_(data, block_bytes_)) return false;
            data += block_bytes_;
            size -= block_bytes_;
            continue;
        }
        const size_t take = std::min(size, block_bytes_ - pending_.size());
        pending_.insert(pending_.end(), data, data + take);
        data += take;
        size -= take;
        if (pending_.size() == block_bytes_) {
            if (!sink_(pending_.data(), pending_.size())) return false;
            pending_.clear();
        }
    }
    return true;
}

bool AudioReblocker::Flush() {
    if (pending_.empty()) return true;
    const bool ok = sink_(pending_.data(), pending_.size());
    pending_.clear();
    return ok;
}

}  // namespace mediahost
