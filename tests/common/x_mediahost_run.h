// Running the mediahost program in end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace xtest {

struct RunResult {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs `mediahost ARGS` (arguments already quoted for the shell).
RunResult Mediahost(const std::string &args);

}  // namespace xtest
