// Reads an input on a thread of its own, a few items ahead of the
// conversion, so that reading and decoding the next picture overlaps
// encoding the last one. Items come out in the input's order, moved, not
// copied; the buffers of items handed back are reused for later ones.
#pragma once

#include "platform/host/mediahost/inputs/input_session.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mediahost {

class ReadAhead {
public:
    // `input` is read only through this object until it is destroyed.
    ReadAhead(InputSession &input, size_t depth);
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // As InputSession::Next. The bytes `item` held are kept for reuse.
    InputSession::Read Next(DecodedItem *item, std::string *error);

private:
    struct Result {
        InputSession::Read read;
        DecodedItem item;
        std::string error;
    };
    void Run();

    InputSession &input_;
    const size_t depth_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Result> ready_;
    std::vector<std::vector<uint8_t>> spare_;  // buffers to fill again
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace mediahost
