// Runs `mediahost convert` for the writing tests.
#pragma once

#include <string>

namespace m7 {

struct ConvertResult {
    int status = -1;
    std::string out;  // standard output (the module's lines)
    std::string err;  // standard error (the host's lines and progress)
};

// mediahost convert OPTIONS IN OUT; `options` is passed to the shell as is.
ConvertResult Convert(const std::string &options, const std::string &in, const std::string &out);

// The lines of `text` that are not empty, progress redraws (\r) split off.
int CountLines(const std::string &text);

}  // namespace m7
