// Small helpers shared by the system-FFmpeg readers and writers.
#pragma once

#include <string>

namespace sysav {

// FFmpeg's text for an error code.
std::string ErrorText(int av_error);

}  // namespace sysav
