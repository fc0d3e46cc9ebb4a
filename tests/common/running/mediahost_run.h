// Running the mediahost program in end-to-end tests.
#pragma once

#include <string>

namespace hostrun {

struct Result {
    int status = -1;
    std::string out;  // standard output (data, or the module's lines)
    std::string err;  // standard error (the host's lines and progress)
};

// Runs `mediahost ARGS` (arguments already quoted for the shell).
Result Mediahost(const std::string &args);

// mediahost convert OPTIONS IN OUT; `options` is passed to the shell as is.
Result Convert(const std::string &options, const std::string &in, const std::string &out);

// The lines of `text` that are not empty, progress redraws (\r) split off.
int CountLines(const std::string &text);

}  // namespace hostrun
