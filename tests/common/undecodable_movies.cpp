#include "undecodable_movies.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <utility>
#include <vector>

namespace undecodable {
namespace {

const char kPicturesAndSound[] =
    "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 "
    "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 ";

// A copy of `from`, named `name` in the fixture folder, in which each edit's
// code (its first place after the first sample description) is overwritten
// with its replacement.
std::string Rewritten(const std::string &from, const std::string &name,
                      const std::vector<std::pair<std::string, std::string>> &edits) {
    const std::string path = testsupport::FixturePath(name);
    const auto bytes = testsupport::ReadFile(from);
    std::string text(bytes.begin(), bytes.end());
    // The sample descriptions: the brands in 'ftyp' may spell the same codes.
    const size_t descriptions = text.find("stsd");
    EXPECT_NE(descriptions, std::string::npos) << from;
    for (const auto &edit : edits) {
        const size_t at = text.find(edit.first, descriptions);
        EXPECT_NE(at, std::string::npos) << edit.first << " in " << from;
        if (at == std::string::npos) return path;
        text.replace(at, edit.second.size(), edit.second);
    }
    const std::string temporary = path + ".part";
    std::ofstream(temporary, std::ios::binary) << text;
    std::rename(temporary.c_str(), path.c_str());
    return path;
}

// A copy of `from`, named `name`, with the byte `offset` bytes after the
// first `marker` past the first sample description set to `value`.
std::string Patched(const std::string &from, const std::string &name, const std::string &marker,
                    size_t offset, char value) {
    const auto bytes = testsupport::ReadFile(from);
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find(marker, text.find("stsd"));
    EXPECT_NE(at, std::string::npos) << marker << " in " << from;
    if (at == std::string::npos || at + offset >= text.size()) return from;
    std::string changed = text.substr(at, offset + 1);
    changed.back() = value;
    return Rewritten(from, name, {{text.substr(at, offset + 1), changed}});
}

uint32_t Get32(const std::string &t, size_t at) {
    return uint32_t(uint8_t(t[at])) << 24 | uint32_t(uint8_t(t[at + 1])) << 16 |
           uint32_t(uint8_t(t[at + 2])) << 8 | uint8_t(t[at + 3]);
}

void Put32(std::string &t, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) t[at + size_t(i)] = char(v >> (24 - 8 * i));
}

// The start of the `index`th atom of `type` among those laid in [from, to),
// or npos.
size_t ChildAt(const std::string &t, size_t from, size_t to, const char *type, int index = 0) {
    for (size_t at = from; at + 8 <= to;) {
        const size_t size = Get32(t, at);
        if (size < 8 || at + size > to) break;
        if (t.compare(at + 4, 4, type) == 0 && index-- == 0) return at;
        at += size;
    }
    return std::string::npos;
}

// A Macintosh alias record to an absolute path, as a data reference entry
// ('alis', flags 0: not this file): the volume and file names at their
// fixed places, then the path record (type 2) and the end record.
std::string AliasEntry(const std::string &path) {
    const auto field = [](const std::string &text, size_t size) {
        return std::string(1, char(text.size())) + text + std::string(size - text.size(), '\0');
    };
    std::string body = std::string(10, '\0') + field("Macintosh", 27) + std::string(12, '\0') +
                       field("clip.mov", 63) + std::string(16, '\0') +
                       std::string("\0\1\0\1", 4) + std::string(16, '\0');
    body += std::string("\0\2", 2) + char(path.size() >> 8) + char(path.size()) + path;
    if (path.size() % 2) body += '\0';
    body += std::string("\xFF\xFF\0\0", 4);
    std::string entry(4, '\0');
    entry += "alis" + std::string(4, '\0') + body;
    Put32(entry, 0, uint32_t(entry.size()));
    return entry;
}

// A URL data reference entry with no flags (not this file): `location`, or
// none at all.
std::string UrlEntry(const std::string &location) {
    std::string entry(4, '\0');
    entry += "url " + std::string(4, '\0') + location;
    Put32(entry, 0, uint32_t(entry.size()));
    return entry;
}

// A copy of `from` (its movie atom after its media) in which the first
// `tracks` tracks' data references are `reference`.
std::string WithReference(const std::string &from, const std::string &name, int tracks,
                          const std::string &reference) {
    const auto bytes = testsupport::ReadFile(from);
    std::string text(bytes.begin(), bytes.end());
    for (int k = 0; k < tracks; ++k) {
        std::vector<size_t> chain = {ChildAt(text, 0, text.size(), "moov")};
        const auto inside = [&](size_t atom) { return std::make_pair(atom + 8, atom + Get32(text, atom)); };
        const char *path[] = {"trak", "mdia", "minf", "dinf", "dref"};
        for (const char *type : path) {
            if (chain.back() == std::string::npos) break;
            const auto [start, end] = inside(chain.back());
            chain.push_back(ChildAt(text, start, end, type, type == path[0] ? k : 0));
        }
        EXPECT_EQ(chain.size(), 6u);
        EXPECT_EQ(std::count(chain.begin(), chain.end(), std::string::npos), 0) << from;
        if (chain.size() != 6 || std::count(chain.begin(), chain.end(), std::string::npos)) return from;
        // The list's version and count, then its first entry.
        const size_t entry = chain.back() + 16;
        const size_t old = Get32(text, entry);
        text.replace(entry, old, reference);
        for (size_t atom : chain)
            Put32(text, atom, uint32_t(Get32(text, atom) + reference.size() - old));
    }
    const std::string out = testsupport::FixturePath(name);
    const std::string temporary = out + ".part";
    std::ofstream(temporary, std::ios::binary) << text;
    std::rename(temporary.c_str(), out.c_str());
    return out;
}

}  // namespace

std::string PlainMovie() {
    return testsupport::MakeFixture("d_plain.mp4", std::string(kPicturesAndSound) +
                                                       "-c:v libx264 -pix_fmt yuv420p -c:a aac");
}

namespace {
constexpr char kEncryption[] =
    " -encryption_scheme cenc-aes-ctr -encryption_key 00112233445566778899aabbccddeeff"
    " -encryption_kid 00112233445566778899aabbccddeeff";
}  // namespace

std::string EncryptedMovie() {
    return testsupport::MakeFixture("d_encrypted.mov",
                                    std::string("-f lavfi -i testsrc2=size=320x240:d=2 -f lavfi -i sine=d=2 "
                                                "-c:v rawvideo -pix_fmt uyvy422 -c:a pcm_s16be") +
                                        kEncryption);
}

std::string EncryptedVideoMovie() {
    return testsupport::MakeFixture("d_encrypted_video.mp4",
                                    std::string("-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 "
                                                "-c:v libx264 -pix_fmt yuv420p") +
                                        kEncryption);
}

std::string EncryptedSoundMovie() {
    return testsupport::MakeFixture("d_encrypted_sound.mp4",
                                    std::string("-f lavfi -i sine=d=1 -c:a aac") + kEncryption);
}

std::string UsacSoundMovie() {
    const std::string plain = testsupport::MakeFixture("d_aac_alone.mp4", "-f lavfi -i sine=d=1 -c:a aac");
    // The decoder configuration (tag 5, five bytes): object type 2, 44.1 kHz
    // (index 4), one channel, then the extension that signals no SBR. Object
    // type 42 takes the escape (31, then 42 - 32 in six bits); the same
    // rate and channel follow, then nothing.
    const std::string aac("\x05\x80\x80\x80\x05\x12\x08\x56\xe5\x00", 10);
    const std::string usac("\x05\x80\x80\x80\x05\xf9\x48\x20\x00\x00", 10);
    return Rewritten(plain, "d_usac_alone.mp4", {{aac, usac}});
}

std::string NoVideoDecoderMovie() {
    return Rewritten(PlainMovie(), "d_vvc1.mp4", {{"avc1", "vvc1"}});
}

std::string OnlyUndecodableVideoMovie() {
    const std::string plain = testsupport::MakeFixture(
        "d_plain_video.mp4",
        "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -c:v libx264 -pix_fmt yuv420p");
    return Rewritten(plain, "d_vvc1_only.mp4", {{"avc1", "vvc1"}});
}

std::string NoSoundDecoderMovie() {
    return Rewritten(PlainMovie(), "d_fpcm.mp4", {{"mp4a", "fpcm"}, {"esds", "free"}});
}

std::string UnknownSoundCodeMovie() {
    return Rewritten(PlainMovie(), "d_xyza.mp4", {{"mp4a", "xyza"}});
}

std::string SoundDecoderRefusesMovie() {
    const std::string plain = testsupport::MakeFixture(
        "d_alac.mov", std::string(kPicturesAndSound) + "-c:v libx264 -pix_fmt yuv420p -c:a alac");
    // The cookie: a 36-byte 'alac' atom, its version and flags, the frame
    // length (4096), the compatible version, then the sample size (16).
    const std::string cookie("\0\0\0\x24" "alac" "\0\0\0\0" "\0\0\x10\0" "\0" "\x10", 18);
    std::string eightBit = cookie;
    eightBit.back() = 8;
    return Rewritten(plain, "d_alac_8bit.mov", {{cookie, eightBit}});
}

std::string VideoDecoderRefusesMovie() {
    const std::string plain = testsupport::MakeFixture(
        "d_hevc.mov", std::string(kPicturesAndSound) +
                          "-c:v libx265 -x265-params log-level=none -pix_fmt yuv420p -c:a aac");
    // After 'hvcC': 22 bytes of configuration, the number of arrays, then
    // the first array's type and its 16-bit count of parameter sets.
    return Patched(plain, "d_hevc_bad_hvcc.mov", "hvcC", 4 + 22 + 1 + 1 + 1, 127);
}

std::string FirstSoundUndecodableMovie() {
    const std::string plain = testsupport::MakeFixture(
        "d_two_sound.mp4", std::string(kPicturesAndSound) +
                               "-f lavfi -i sine=frequency=880:sample_rate=44100:duration=1 "
                               "-map 0:v -map 1:a -map 2:a -c:v libx264 -pix_fmt yuv420p -c:a aac");
    return Rewritten(plain, "d_two_sound_fpcm.mp4", {{"mp4a", "fpcm"}, {"esds", "free"}});
}

std::string EmptyTrackMovie() {
    return testsupport::MakeFixture(
        "d_empty_track.mp4", std::string(kPicturesAndSound) +
                                 "-map 0:v -map 0:v -map 1:a -frames:v:1 0 -c:v libx264 "
                                 "-pix_fmt yuv420p -c:a aac -movflags frag_keyframe+empty_moov");
}

std::string VideoElsewhereMovie() {
    return WithReference(PlainMovie(), "d_video_elsewhere.mp4", 1, AliasEntry("/elsewhere/clip.mov"));
}

std::string AllElsewhereMovie() {
    return WithReference(PlainMovie(), "d_all_elsewhere.mp4", 2, AliasEntry("/elsewhere/clip.mov"));
}

std::string VideoAtUrlMovie() {
    return WithReference(PlainMovie(), "d_video_at_url.mp4", 1,
                         UrlEntry(std::string("file:///elsewhere/clip.mov") + '\0'));
}

std::string VideoUrlWithoutLocationMovie() {
    return WithReference(PlainMovie(), "d_video_url_here.mp4", 1, UrlEntry(std::string(1, '\0')));
}

}  // namespace undecodable
