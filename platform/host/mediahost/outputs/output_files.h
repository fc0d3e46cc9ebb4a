// File steps that preparing an output and putting it in place share.
#pragma once

#include <cerrno>
#include <string>

namespace mediahost {
namespace output_files {

// "PATH: WHAT (the system's text for `error`)".
std::string Describe(const std::string &path, const char *what, int error = errno);

// Copies all of `in` (read from its start) to `out`; false on a read or
// write failure.
bool CopyFdToFd(int in, int out);

// `pattern` with its XXXXXX replaced by random letters and digits.
std::string RandomName(std::string pattern);

}  // namespace output_files
}  // namespace mediahost
