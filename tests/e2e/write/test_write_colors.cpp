// The pictures' colours go into the qt output as ffmpeg's mov muxer writes
// them: a 'colr' description ('nclc': primaries, transfer, matrix) taken from
// what the source says, RGB's matrix for formats that store RGB, and none
// when the source does not say all of it. ffprobe reads them back.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::ShellQuote;

struct Source {
    const char *name;
    const char *colors;  // ffmpeg's options tagging the source
};

const Source kSources[] = {
    {"bt709", "-color_primaries bt709 -color_trc bt709 -colorspace bt709"},
    {"smpte170m", "-color_primaries smpte170m -color_trc smpte170m -colorspace smpte170m"},
    {"matrix_only", "-colorspace bt709"},
    {"untagged", ""},
};

std::string SourceFile(const Source &s) {
    return testsupport::MakeFixture(std::string("colr-") + s.name + ".mkv",
                                    "-f lavfi -i testsrc2=size=96x64:rate=25 -t 0.2 "
                                    "-pix_fmt yuv420p " +
                                        std::string(s.colors) + " -c:v rawvideo");
}

// The 'colr' atom of a movie, whole, as hex; "none" without one.
std::string ColrAtom(const std::string &path) {
    const auto bytes = testsupport::ReadFile(path);
    const std::string file(bytes.begin(), bytes.end());
    const size_t at = file.find("colr");
    if (at == std::string::npos || at < 4) return "none";
    const size_t size = size_t(uint8_t(file[at - 4])) << 24 | size_t(uint8_t(file[at - 3])) << 16 |
                        size_t(uint8_t(file[at - 2])) << 8 | uint8_t(file[at - 1]);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = at - 4; i < at - 4 + size && i < file.size(); ++i) {
        hex += kHex[uint8_t(file[i]) >> 4];
        hex += kHex[uint8_t(file[i]) & 15];
    }
    return hex;
}

constexpr const char *kColorEntries =
    "stream=color_primaries,color_transfer,color_space -select_streams v";

TEST(WriteColors, ColrAsFfmpegsMovMuxerWritesItFromWhatTheSourceSays) {
    const struct {
        const char *ours;    // --vcodec
        const char *ffmpeg;  // ffmpeg's encoder for the same format
    } formats[] = {
        {"mp4v", "mpeg4"},
        {"jpeg", "mjpeg"},
        {"raw", "rawvideo -pix_fmt rgb24"},
        {"cinepak", "cinepak"},
    };
    scratch::Folder dir("colr");
    for (const Source &source : kSources) {
        for (const auto &format : formats) {
            SCOPED_TRACE(std::string(source.name) + " " + format.ours);
            const std::string ours = dir.File(std::string(source.name) + "-" + format.ours + ".mov");
            const std::string theirs =
                dir.File(std::string(source.name) + "-" + format.ours + "-ffmpeg.mov");
            const auto r = hostrun::Convert(std::string("--quiet --vcodec ") + format.ours,
                                            SourceFile(source), ours);
            ASSERT_EQ(r.status, 0) << r.err;
            ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -y -i " +
                                       ShellQuote(SourceFile(source)) + " -c:v " + format.ffmpeg +
                                       " " + ShellQuote(theirs)),
                      0);
            EXPECT_EQ(ColrAtom(ours), ColrAtom(theirs));
            EXPECT_EQ(ffref::Ffprobe(ours, kColorEntries), ffref::Ffprobe(theirs, kColorEntries));
        }
    }
}

// The values as ffprobe names them, read through either reader, and from a
// movie with a 'colr' of its own.
TEST(WriteColors, ReadBackByFfprobeThroughEitherReader) {
    scratch::Folder dir("colr-back");
    const std::string in = SourceFile(kSources[1]);
    const std::string expected = "smpte170m,smpte170m,smpte170m";
    for (const char *reader : {"qt", "host"}) {
        SCOPED_TRACE(reader);
        const std::string out = dir.File(std::string(reader) + ".mov");
        const auto r = hostrun::Convert(std::string("--quiet --input-format ") + reader, in, out);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ffref::Ffprobe(out, kColorEntries), expected);
        // Our movie read through "qt" again keeps them.
        const std::string again = dir.File(std::string(reader) + "-again.mov");
        ASSERT_EQ(hostrun::Convert("--quiet --vcodec jpeg", out, again).status, 0);
        EXPECT_EQ(ColrAtom(again), ColrAtom(out));
    }
}

}  // namespace
