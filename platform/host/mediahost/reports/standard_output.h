// A command's whole report to standard output, checked: a failed write
// (a full disk) is a failure, never a silent success with lost data.
#pragma once

#include <string>

namespace mediahost {

// Writes `text` to standard output and flushes it; false, after one line on
// standard error naming the cause, when it cannot be written whole.
bool WriteStandardOutput(const std::string &text);

}  // namespace mediahost
