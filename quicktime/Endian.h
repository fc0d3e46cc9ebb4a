// Byte order: QuickTime's atoms (sample description extensions, user data
// keys) hold their numbers in file byte order, big-endian; QuickTime for
// Windows hands them over as they are and the caller swaps. The swaps are
// macros, as QuickTime's own are, so they are no calls into QuickTime.
#pragma once

#include <stdint.h>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define EndianU16_BtoN(value) ((uint16_t)(value))
#define EndianU32_BtoN(value) ((uint32_t)(value))
#else
#define EndianU16_BtoN(value) ((uint16_t)__builtin_bswap16((uint16_t)(value)))
#define EndianU32_BtoN(value) ((uint32_t)__builtin_bswap32((uint32_t)(value)))
#endif
#define EndianS16_BtoN(value) ((int16_t)EndianU16_BtoN(value))
#define EndianU16_NtoB(value) EndianU16_BtoN(value)
#define EndianU32_NtoB(value) EndianU32_BtoN(value)
