// The code held in a field of one of libavutil's enumerations (colour
// primaries, transfer, matrix, chroma location), read as a number:
// libavformat stores whatever 16-bit code a file names ('colr', 'nclx'),
// also codes the enumeration lacks, and C++ may not read such a value as the
// enumeration itself.
#pragma once

#include <cstring>
#include <type_traits>

namespace avinput {

template <typename Enum>
int EnumCode(const Enum &field) {
    static_assert(std::is_enum<Enum>::value, "a field of an enumeration");
    std::underlying_type_t<Enum> code;
    static_assert(sizeof code == sizeof field, "stored as its underlying type");
    std::memcpy(&code, &field, sizeof code);
    return static_cast<int>(code);
}

}  // namespace avinput
