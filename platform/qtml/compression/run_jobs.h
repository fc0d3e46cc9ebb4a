// How work is spread over the caller's threads: a function that runs
// job(0) ... job(count - 1), in any order, possibly at once, and returns when
// all have finished.
#pragma once

#include <functional>

namespace qtml {

using RunJobs = std::function<void(int count, const std::function<void(int)> &job)>;

}  // namespace qtml
