// Rows of macroblocks coded on several threads at once, each row two
// macroblocks behind the one above: a macroblock needs its left, top-left,
// top and top-right neighbours done. The results do not depend on the number
// of threads, only the time does.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qtml::svq3 {

class Wavefront {
public:
    // `threads` workers in all, the calling thread among them.
    explicit Wavefront(int threads);
    ~Wavefront();
    Wavefront(const Wavefront &) = delete;
    Wavefront &operator=(const Wavefront &) = delete;

    int Threads() const { return int(workers_.size()) + 1; }

    // Calls job(worker, row, column) for every macroblock, returning when all
    // are done; `worker` (0 .. Threads() - 1) names the thread's own scratch.
    void Run(int rows, int columns, const std::function<void(int, int, int)> &job);

private:
    void Work(int worker);
    void CodeRows(int worker);
    // Returns once `row` has `count` macroblocks done.
    void WaitFor(int row, int count);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    bool stopping_ = false;
    unsigned generation_ = 0;
    int busy_ = 0;

    // The current run.
    const std::function<void(int, int, int)> *job_ = nullptr;
    int rows_ = 0, columns_ = 0;
    std::atomic<int> nextRow_{0};
    // Macroblocks finished in each row, a cache line each: one thread writes
    // a row's count while another waits on it.
    struct alignas(64) Progress {
        std::atomic<int> done{0};
    };
    std::unique_ptr<Progress[]> done_;
    int doneCapacity_ = 0;
};

}  // namespace qtml::svq3
