// Small helpers shared by the system-FFmpeg readers and writers.
#pragma once

#include <string>

namespace sysav {

// FFmpeg's text for an error code.
std::string ErrorText(int av_error);

// Keeps the system FFmpeg's own log lines (from any user in the process,
// libqtml's too) off standard error: the host reports failures itself, in
// one line.
void QuietLogs();

}  // namespace sysav
