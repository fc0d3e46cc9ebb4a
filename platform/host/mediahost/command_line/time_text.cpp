#include "platform/host/mediahost/command_line/time_text.h"

#include <cctype>
#include <limits>

namespace mediahost {
namespace {

constexpr int64_t kMaxSeconds = int64_t(1) << 40;  // far beyond any movie, far from overflow

// Reads digits at `at` into *value; false when there are none or too many.
bool ReadWhole(const std::string &text, size_t *at, int64_t *value) {
    const size_t start = *at;
    int64_t v = 0;
    while (*at < text.size() && isdigit(static_cast<unsigned char>(text[*at]))) {
        v = v * 10 + (text[*at] - '0');
        if (v > kMaxSeconds) return false;
        ++*at;
    }
    *value = v;
    return *at > start;
}

// Reads ".digits" at `at` as microseconds; nothing there reads 0.
bool ReadFraction(const std::string &text, size_t *at, int64_t *micros) {
    *micros = 0;
    if (*at >= text.size() || text[*at] != '.') return true;
    ++*at;
    int64_t scale = 100000;
    const size_t start = *at;
    while (*at < text.size() && isdigit(static_cast<unsigned char>(text[*at]))) {
        *micros += (text[*at] - '0') * scale;
        scale /= 10;
        ++*at;
    }
    return *at > start;
}

}  // namespace

bool ParseTimeText(const std::string &text, int64_t *microseconds) {
    size_t at = 0;
    int64_t fields[3] = {0, 0, 0};
    int count = 0;
    for (;;) {
        if (!ReadWhole(text, &at, &fields[count])) return false;
        ++count;
        if (at < text.size() && text[at] == ':' && count < 3) {
            ++at;
            continue;
        }
        break;
    }
    int64_t fraction = 0;
    if (!ReadFraction(text, &at, &fraction)) return false;

    int64_t seconds = 0;
    if (count == 1) {
        seconds = fields[0];
        // A unit may follow plain seconds.
        const std::string unit = text.substr(at);
        int64_t whole = seconds * 1000000 + fraction;
        if (unit == "ms") whole /= 1000;
        else if (unit == "us") whole /= 1000000;
        else if (!unit.empty() && unit != "s") return false;
        *microseconds = whole;
        return true;
    }
    if (at != text.size()) return false;
    // MM:SS or HH:MM:SS; minutes and seconds below 60.
    const int64_t hours = count == 3 ? fields[0] : 0;
    const int64_t minutes = fields[count - 2];
    const int64_t secs = fields[count - 1];
    if (minutes > 59 || secs > 59) return false;
    // Hours may hold kMaxSeconds as they stand, not once made seconds.
    seconds = hours * 3600 + minutes * 60 + secs;
    if (seconds > kMaxSeconds) return false;
    *microseconds = seconds * 1000000 + fraction;
    return true;
}

}  // namespace mediahost
