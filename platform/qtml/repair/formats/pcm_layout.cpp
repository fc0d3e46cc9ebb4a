/*
 * Works out how uncompressed sound is laid out, either from a sound description's bytes, from a
 * format text, or by trying readings of the sound itself. Each of these three routes fills a local
 * PcmLayout and copies it to the caller's only on success, so a failure leaves the caller's layout
 * as it was. The table kFormats serves both directions: a name is looked up to get properties and
 * a code, and a layout is matched against it to get its code or name back. The guess ends with
 * that same match to give its pick a format code.
 */
#include "platform/qtml/repair/formats/pcm_layout.h"

#include "platform/qtml/movies/movie_atoms.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qtml::repair {
namespace {

constexpr uint32_t Code(const char (&t)[5]) { return AtomCode(t); }

// The ffmpeg names and what they mean.
struct NamedFormat {
    const char *name;
    int bits;
    // The 8-bit rows are marked big-endian although a single byte has no order. That agrees with
    // PcmLayout's default, and PcmFormatCode compares the field even for them.
    bool bigEndian, isFloat, isSigned;
    uint32_t code;
};
// The order of rows matters, since the first match wins. "mulaw" and "alaw" have the same bits and
// flags as "u8", so a layout with format 0 and these properties gets 'raw '; only a format code
// already set tells the three apart.
const NamedFormat kFormats[] = {
    {"s16le", 16, false, false, true, Code("sowt")}, {"s16be", 16, true, false, true, Code("twos")},
    {"s24le", 24, false, false, true, Code("in24")}, {"s24be", 24, true, false, true, Code("in24")},
    {"s32le", 32, false, false, true, Code("in32")}, {"s32be", 32, true, false, true, Code("in32")},
    {"f32le", 32, false, true, true, Code("fl32")},  {"f32be", 32, true, true, true, Code("fl32")},
    {"f64le", 64, false, true, true, Code("fl64")},  {"f64be", 64, true, true, true, Code("fl64")},
    {"u8", 8, true, false, false, Code("raw ")},     {"s8", 8, true, false, true, Code("twos")},
    {"mulaw", 8, true, false, false, Code("ulaw")},  {"alaw", 8, true, false, false, Code("alaw")},
};

// The little-endian flag of a 'wave' or direct 'enda' extension.
bool LittleEndianExtension(const uint8_t *data, size_t size) {
    // An 'enda' found directly settles the answer at once, while a 'wave' without a little-endian
    // flag lets the search go on to the atoms after it. With neither, the data counts as
    // big-endian.
    int budget = 256;
    for (const Atom &a : ChildAtoms(data, size, &budget)) {
        if (a.type == Code("enda") && a.size >= 2) return Big16(a.data) != 0;
        if (a.type == Code("wave") && LittleEndianExtension(a.data, a.size)) return true;
    }
    return false;
}

}  // namespace

// Reads the fixed fields first, then lets the format code overrule them, because for most codes
// the code itself fixes the sample size. The version decides where the extensions begin: byte 36,
// 52 or 72.
bool PcmLayoutOfDescription(const uint8_t *entry, size_t size, PcmLayout *out) {
    if (size < 36) return false;
    PcmLayout l;
    l.format = Big32(entry + 4);
    const uint16_t version = Big16(entry + 16);
    l.channels = Big16(entry + 24);
    l.bits = Big16(entry + 26);
    // The rate is 16.16 fixed point and its fraction is dropped: 0xBB800000 >> 16 gives 48000.
    l.sampleRate = int(Big32(entry + 32) >> 16);
    size_t extensions = 36;
    if (version == 1) extensions = 52;
    if (version == 2) {
        if (size < 72) return false;
        // Version 2 holds the rate as a big-endian 64-bit float. The bits are put in host order as
        // an integer and then copied, which avoids an unaligned or aliased read.
        uint64_t rateBits = Big64(entry + 40);
        double rate;
        std::memcpy(&rate, &rateBits, sizeof rate);
        l.sampleRate = int(std::lround(rate));
        l.channels = int(Big32(entry + 48));
        l.bits = int(Big32(entry + 56));
        extensions = 72;
    }
    // Without this check, size - extensions would wrap round to a huge length for a short version
    // 1 entry.
    if (extensions > size) return false;
    const bool little = LittleEndianExtension(entry + extensions, size - extensions);
    switch (l.format) {
    // The only integer code here that keeps the entry's own bit count, as 'twos' may be 8 or 16
    // bits in kFormats.
    case Code("twos"): l.bigEndian = true; break;
    case Code("sowt"): l.bigEndian = false; l.bits = 16; break;
    case Code("raw "): case Code("NONE"): l.isSigned = false; l.bits = 8; break;
    case Code("ulaw"): case Code("alaw"): l.isSigned = false; l.bits = 8; break;
    case Code("in24"): l.bits = 24; l.bigEndian = !little; break;
    case Code("in32"): l.bits = 32; l.bigEndian = !little; break;
    case Code("fl32"): l.bits = 32; l.isFloat = true; l.bigEndian = !little; break;
    case Code("fl64"): l.bits = 64; l.isFloat = true; l.bigEndian = !little; break;
    case Code("lpcm"): {
        // The flags at byte 60 belong to the version 2 layout, and only that version has had its
        // 72 bytes checked above. Flags of 4, for example, give signed little-endian integers.
        if (version != 2) return false;
        const uint32_t flags = Big32(entry + 60);
        l.isFloat = flags & 1;
        l.bigEndian = flags & 2;
        l.isSigned = flags & 4;
        break;
    }
    default:
        return false;
    }
    // Version 2 counts are 32 bits wide, so a value such as 0x80000000 turns negative as an int
    // and is refused here with the zeros.
    if (l.channels <= 0 || l.channels > 64 || l.bits <= 0 || l.bits > 64 || l.sampleRate <= 0) return false;
    *out = l;
    return true;
}

bool ParseAudioFormat(const std::string &text, PcmLayout *out, std::string *why) {
    // With no colon, find gives npos and substr takes the whole text as the name.
    const size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    PcmLayout l;
    bool found = false;
    for (const NamedFormat &f : kFormats) {
        if (name == f.name) {
            l.bits = f.bits;
            l.bigEndian = f.bigEndian;
            l.isFloat = f.isFloat;
            l.isSigned = f.isSigned;
            l.format = f.code;
            found = true;
        }
    }
    if (!found) {
        *why = "'" + name + "' is not a sample format (s16le, s16be, s24le, s24be, s32le, s32be, u8, s8, "
               "f32le, f32be, f64le, f64be, mulaw, alaw)";
        return false;
    }
    if (colon != std::string::npos) {
        const std::string rest = text.substr(colon + 1);
        const size_t second = rest.find(':');
        const std::string rate = rest.substr(0, second);
        char *end = nullptr;
        const long r = std::strtol(rate.c_str(), &end, 10);
        // The empty test is needed because strtol on "" stops at the closing 0 and would look
        // fully parsed. So "s16le:" and "s16le::2" both fail: channels can be given only after a
        // rate.
        if (rate.empty() || *end || r < 1000 || r > 65535) {
            *why = "'" + rate + "' is not a sample rate from 1000 to 65535 Hz";
            return false;
        }
        l.sampleRate = int(r);
        if (second != std::string::npos) {
            const std::string ch = rest.substr(second + 1);
            const long c = std::strtol(ch.c_str(), &end, 10);
            if (ch.empty() || *end || c < 1 || c > 64) {
                *why = "'" + ch + "' is not a channel count";
                return false;
            }
            l.channels = int(c);
        }
    }
    *out = l;
    return true;
}

// Format 0 matches any code, so properties alone choose the row. A code that fits no row, such as
// 'lpcm', comes back unchanged.
uint32_t PcmFormatCode(const PcmLayout &l) {
    for (const NamedFormat &f : kFormats)
        if (f.bits == l.bits && f.bigEndian == l.bigEndian && f.isFloat == l.isFloat && f.isSigned == l.isSigned &&
            (l.format == 0 || l.format == f.code))
            return f.code;
    return l.format;
}

// Compares through PcmFormatCode, so a layout without a code still gets a name. Byte order is
// ignored at 8 bits; a layout outside the table is "pcm".
std::string PcmFormatName(const PcmLayout &l) {
    for (const NamedFormat &f : kFormats)
        if (f.code == PcmFormatCode(l) && f.bits == l.bits && (f.bits == 8 || f.bigEndian == l.bigEndian) &&
            f.isFloat == l.isFloat && f.isSigned == l.isSigned)
            return f.name;
    return "pcm";
}

namespace {

// One reading of the bytes as single-channel samples: how far they jump
// from a sample to the next (at even and at odd places) and to the one
// after, against how loud they are.
struct Reading {
    double even = 0, odd = 0, lag2 = 0, level = 0;
    bool usable = false;
};

// Takes `bits` as 16 or 24 from its caller. Under 256 samples, or with pure silence, the reading
// stays unusable, which also keeps a level of 0 from being divided by later.
Reading Read(const std::vector<uint8_t> &bytes, int bits, bool bigEndian) {
    Reading r;
    const int width = bits / 8;
    const size_t count = bytes.size() / size_t(width);
    if (count < 256) return r;
    std::vector<double> x(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *p = bytes.data() + i * size_t(width);
        int64_t v = 0;
        // Bytes are taken from the most significant down: 34 12 read little-endian gives 0x1234.
        // The next line restores the sign, so 0xFFFE at 16 bits becomes 65534 - 65536 = -2.
        for (int b = 0; b < width; ++b) v = v << 8 | p[bigEndian ? b : width - 1 - b];
        if (v & (int64_t(1) << (bits - 1))) v -= int64_t(1) << bits;
        x[i] = double(v);
    }
    // Starts at 2 so that x[i - 2] exists, which leaves count - 2 steps, about half at each
    // parity.
    for (size_t i = 2; i < count; ++i) {
        (i % 2 ? r.odd : r.even) += std::fabs(x[i] - x[i - 1]);
        r.lag2 += std::fabs(x[i] - x[i - 2]);
        r.level += std::fabs(x[i]);
    }
    const double n = double(count - 2);
    r.even /= n / 2;
    r.odd /= n / 2;
    r.lag2 /= n;
    r.level /= n;
    r.usable = r.level > 0;
    return r;
}

}  // namespace

bool GuessPcmLayout(const std::vector<uint8_t> &bytes, PcmLayout known, PcmLayout *out) {
    // Far above the 0.5 limit below, so the guess also fails when no reading was usable or
    // known.bits is neither 16 nor 24.
    double best = 1e9;
    PcmLayout pick;
    for (int bits : {16, 24}) {
        if (known.bits && known.bits != bits) continue;
        for (bool big : {false, true}) {
            // bigEndian has no "not set" value, so the known byte order is trusted only when both
            // bits and format are set.
            if (known.bits && known.format && known.bigEndian != big) continue;
            const Reading r = Read(bytes, bits, big);
            if (!r.usable) continue;
            // One channel: neighbours are as close at even places as at odd
            // ones, and two apart about twice as far. Two channels read as
            // one: a place of each pair jumps between the channels.
            const double lag1 = (r.even + r.odd) / 2;
            // With even 10 and odd 12 the difference 2 is under 5.5, so the places are symmetric;
            // lag1 is 11, and lag2 must pass 13.2 for one channel.
            const bool symmetric = std::fabs(r.even - r.odd) < 0.25 * (r.even + r.odd);
            int channels = symmetric && r.lag2 > 1.2 * lag1 ? 1 : 2;
            if (known.channels) channels = known.channels;
            // Roughness compares samples of the same channel: neighbours for one channel,
            // otherwise those two apart.
            const double rough = (channels == 1 ? lag1 : r.lag2) / r.level;
            // A later reading must be a fifth smoother to win: after 0.10 it needs less than 0.08.
            // Near ties keep the earlier one, in the order 16-bit little, 16-bit big, then 24-bit.
            if (rough < best * 0.8) {
                best = rough;
                pick = known;
                pick.bits = bits;
                pick.bigEndian = big;
                pick.channels = channels;
                pick.isFloat = false;
                pick.isSigned = true;
            }
        }
    }
    // Sound read the right way changes by a small part of its level from
    // sample to sample; noise and compressed data by about as much again.
    if (best > 0.5) return false;
    pick.format = PcmFormatCode(pick);
    *out = pick;
    return true;
}

}  // namespace qtml::repair
