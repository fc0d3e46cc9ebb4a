#include "platform/qtml/trace/call_trace.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace qtml_trace {

bool SwitchedOn() {
    const char *value = std::getenv("QTML_TRACE");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

namespace {

// The four characters a 32-bit code spells, when all are printable.
void AppendCharacters(std::string &out, uint32_t code) {
    char text[4];
    for (int i = 0; i < 4; ++i) {
        text[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
        if (text[i] < 0x20 || text[i] > 0x7E) return;
    }
    out += " '";
    out.append(text, 4);
    out += '\'';
}

}  // namespace

void AppendSigned(std::string &out, long long value, size_t bytes) {
    out += std::to_string(value);
    if (bytes == 4) AppendCharacters(out, static_cast<uint32_t>(value));
}

void AppendUnsigned(std::string &out, unsigned long long value, size_t bytes) {
    out += std::to_string(value);
    if (bytes == 4) AppendCharacters(out, static_cast<uint32_t>(value));
}

void AppendAddress(std::string &out, uintptr_t address) {
    if (address == 0) {
        out += "NULL";
        return;
    }
    char text[2 + 2 * sizeof(uintptr_t) + 1];
    std::snprintf(text, sizeof text, "0x%" PRIxPTR, address);
    out += text;
}

void AppendText(std::string &out, const char *text) {
    if (text == nullptr) {
        out += "NULL";
        return;
    }
    // Long enough for any path; a longer text is cut and marked.
    constexpr size_t kLongest = 1024;
    out += '"';
    size_t n = 0;
    for (; text[n] != '\0' && n < kLongest; ++n) {
        const unsigned char c = static_cast<unsigned char>(text[n]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    if (text[n] != '\0') out += "...";
}

void AppendFloat(std::string &out, double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    out += text;
}

std::string ArgumentName(const char *argumentList, size_t index) {
    const char *p = argumentList;
    while (*p == '(' || *p == ' ') ++p;
    for (size_t i = 0; i < index && *p != '\0'; ++i) {
        p = std::strchr(p, ',');
        if (p == nullptr) return "?";
        ++p;
        while (*p == ' ') ++p;
    }
    size_t length = std::strcspn(p, ",) ");
    return length ? std::string(p, length) : "?";
}

void Emit(std::string line) {
    const int saved = errno;
    line += '\n';
    const char *p = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    errno = saved;
}

}  // namespace qtml_trace
