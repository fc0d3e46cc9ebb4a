// The trace switch: with QTML_TRACE set (to anything but "" or "0"), every
// QuickTime call made into the services from outside them prints one line
// to standard error, its arguments by name and its result:
//   qtml: OpenMovieFile(fileSpec=0x7ffc5e0c6a10, resRefNum=0x7ffc5e0c69fe, permission=1) = 0
// Numbers print in decimal, with the four characters a 32-bit value spells
// when it spells some ('vide'); pointers as addresses; C strings quoted.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace qtml_trace {

bool SwitchedOn();

// Read once: the untraced path costs one test of a flag.
inline bool Enabled() {
    static const bool on = SwitchedOn();
    return on;
}

void AppendSigned(std::string &out, long long value, size_t bytes);
void AppendUnsigned(std::string &out, unsigned long long value, size_t bytes);
void AppendAddress(std::string &out, uintptr_t address);
void AppendText(std::string &out, const char *text);
void AppendFloat(std::string &out, double value);

// The name of the argument at `index` in a written argument list such as
// "(theMovie, index)".
std::string ArgumentName(const char *argumentList, size_t index);

// Writes `line` and a newline to standard error in one write, leaving errno
// as it was.
void Emit(std::string line);

template <typename T>
void AppendValue(std::string &out, T value) {
    if constexpr (std::is_same_v<T, const char *>) {
        AppendText(out, value);
    } else if constexpr (std::is_pointer_v<T>) {
        AppendAddress(out, reinterpret_cast<uintptr_t>(value));
    } else if constexpr (std::is_enum_v<T>) {
        AppendSigned(out, static_cast<long long>(value), sizeof(T));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        AppendSigned(out, value, sizeof(T));
    } else if constexpr (std::is_integral_v<T>) {
        AppendUnsigned(out, value, sizeof(T));
    } else if constexpr (std::is_floating_point_v<T>) {
        AppendFloat(out, value);
    } else {
        out += "{...}";
    }
}

// Makes the call and prints its line: the arguments as they were passed, the
// result as it came back.
template <typename MakeCall, typename... Args>
auto Traced(const char *name, const char *argumentList, MakeCall makeCall,
            const std::tuple<Args...> &args) -> decltype(makeCall()) {
    std::string line = "qtml: ";
    line += name;
    line += '(';
    size_t index = 0;
    std::apply(
        [&](const auto &...arg) {
            ((line += (index ? ", " : ""), line += ArgumentName(argumentList, index++),
              line += '=', AppendValue(line, arg)),
             ...);
        },
        args);
    line += ')';
    using Result = decltype(makeCall());
    if constexpr (std::is_void_v<Result>) {
        makeCall();
        Emit(std::move(line));
    } else {
        Result result = makeCall();
        line += " = ";
        AppendValue(line, result);
        Emit(std::move(line));
        return result;
    }
}

}  // namespace qtml_trace
