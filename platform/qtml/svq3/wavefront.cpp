#include "platform/qtml/svq3/wavefront.h"

#include <algorithm>
#include <chrono>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qtml::svq3 {

Wavefront::Wavefront(int threads) {
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this, i] { Work(i); });
}

Wavefront::~Wavefront() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread &t : workers_) t.join();
}

void Wavefront::Run(int rows, int columns, const std::function<void(int, int, int)> &job) {
    if (rows > doneCapacity_) {
        done_.reset(new Progress[size_t(rows)]);
        doneCapacity_ = rows;
    }
    for (int r = 0; r < rows; ++r) done_[r].done.store(0, std::memory_order_relaxed);
    nextRow_.store(0, std::memory_order_relaxed);
    job_ = &job;
    rows_ = rows;
    columns_ = columns;
    if (!workers_.empty()) {
        std::lock_guard<std::mutex> lock(mutex_);
        busy_ = int(workers_.size());
        ++generation_;
    }
    wake_.notify_all();
    CodeRows(0);
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return busy_ == 0; });
    job_ = nullptr;
}

void Wavefront::Work(int worker) {
    unsigned seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
        }
        CodeRows(worker);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
        }
        finished_.notify_one();
    }
}

void Wavefront::WaitFor(int row, int count) {
    // A macroblock takes some 10 to 100 microseconds: spin for a while (the
    // row above is usually that close), then give the processor away between
    // looks. (Sleeping until woken made every row wait for the scheduler, at
    // a third of the speed.)
    const std::atomic<int> &done = done_[row].done;
    if (done.load(std::memory_order_acquire) >= count) return;
    const auto start = std::chrono::steady_clock::now();
    bool spinning = true;
    for (int looks = 1; done.load(std::memory_order_acquire) < count; ++looks) {
        if (spinning) {
#if defined(__SSE2__)
            _mm_pause();
#endif
            if (looks % 64 == 0 && std::chrono::steady_clock::now() - start > std::chrono::microseconds(200))
                spinning = false;
        } else {
            std::this_thread::yield();
        }
    }
}

void Wavefront::CodeRows(int worker) {
    // Rows are taken in order, so every row waited on is already being coded.
    for (int row = nextRow_.fetch_add(1); row < rows_; row = nextRow_.fetch_add(1)) {
        for (int column = 0; column < columns_; ++column) {
            if (row > 0) WaitFor(row - 1, std::min(column + 2, columns_));
            (*job_)(worker, row, column);
            done_[row].done.store(column + 1, std::memory_order_release);
        }
    }
}

}  // namespace qtml::svq3
