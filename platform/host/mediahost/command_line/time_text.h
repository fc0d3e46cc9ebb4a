// Times written the way ffmpeg takes them: plain seconds ("12", "1.5", with
// an optional "s", "ms" or "us" unit) or [HH:]MM:SS[.fraction].
#pragma once

#include <cstdint>
#include <string>

namespace mediahost {

// The time in whole microseconds (digits past the sixth decimal are
// dropped). False for anything else, negative times included.
bool ParseTimeText(const std::string &text, int64_t *microseconds);

}  // namespace mediahost
