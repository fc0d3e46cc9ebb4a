// Reading through "qt" a movie with a track that cannot be read (no decoder
// for its format, or no samples): that track is left out with one warning
// line naming its format, and the rest of the movie is what ffmpeg gives for
// it. A movie with nothing readable left fails.
#include "tests/common/fixtures/undecodable_movies.h"
#include "tests/common/running/test_support.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/comparing/ffmpeg_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

using testsupport::ShellQuote;
using ffref::FfmpegBytes;
using ffref::FrameChecksums;

struct LeftOutCase {
    const char *name;
    std::string (*fixture)();
    const char *warning;  // the whole line on standard error
    bool pictures;        // pictures remain to compare with ffmpeg's
    bool sound;           // sound remains to compare with ffmpeg's
    const char *notRead;  // what probe says of the track left out
    int tracks;           // in the movie, each a stream of probe's
    const char *soundMap = "0:a:0";  // ffmpeg's name for the sound that remains
};

void PrintTo(const LeftOutCase &c, std::ostream *os) { *os << c.name; }

class LeftOutTrack : public testing::TestWithParam<LeftOutCase> {
protected:
    void SetUp() override { dir_ = scratch::NewFolder("e2e"); }
    void TearDown() override { testsupport::Run("rm -rf " + ShellQuote(dir_)); }
    std::string Out(const std::string &name) const { return dir_ + "/" + name; }

    hostrun::Result Convert(const std::string &options, const std::string &in,
                             const std::string &out) {
        return hostrun::Mediahost("convert --quiet -y " + options + " " + ShellQuote(in) + " " +
                                ShellQuote(out));
    }
    std::string dir_;
};

TEST_P(LeftOutTrack, TheRestIsFfmpegsAndOneLineSaysWhatWent) {
    const LeftOutCase &c = GetParam();
    const std::string in = c.fixture();
    const std::string warning = std::string(c.warning) + "\n";
    if (c.pictures) {
        for (const char *options : {"", "--no-audio"}) {
            SCOPED_TRACE(options);
            const auto r = Convert(options, in, Out("v.y4m"));
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, warning);
            ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v quiet -y -i " + ShellQuote(in) +
                                       " -map 0:v:0 -pix_fmt yuv420p " + ShellQuote(Out("r.y4m"))),
                      0);
            const auto expected = FrameChecksums(Out("r.y4m"));
            ASSERT_GE(expected.size(), 20u);
            EXPECT_EQ(FrameChecksums(Out("v.y4m")), expected);
        }
    }
    if (c.sound) {
        const auto r = Convert("", in, Out("a.wav"));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, warning);
        const std::string expected = FfmpegBytes(in, std::string("-map ") + c.soundMap + " -f s16le");
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(FfmpegBytes(Out("a.wav"), "-f s16le") == expected);
    }
    // probe lists every track, the one left out with why, and warns the
    // same way.
    const auto p = hostrun::Mediahost("probe " + ShellQuote(in));
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.err, warning);
    EXPECT_EQ(hostrun::CountLines(p.out), 1 + c.tracks) << p.out;
    const size_t said = p.out.find(std::string(", not read: ") + c.notRead + "\n");
    EXPECT_NE(said, std::string::npos) << p.out;
    EXPECT_EQ(p.out.find("not read"), p.out.rfind("not read")) << "one track is not read\n" << p.out;
}

INSTANTIATE_TEST_SUITE_P(
    Movies, LeftOutTrack,
    testing::Values(
        LeftOutCase{"NoVideoDecoder", undecodable::NoVideoDecoderMovie,
                    "Track 1 (video, format 'vvc1') cannot be decoded: it is left out.", false,
                    true, "no decoder for 'vvc1'", 2},
        LeftOutCase{"NoSoundDecoder", undecodable::NoSoundDecoderMovie,
                    "Track 2 (sound, format 'fpcm') cannot be decoded: it is left out.", true,
                    false, "no decoder for 'fpcm'", 2},
        // libavformat knows the sound by its 'esds', but its code names no
        // decompressor: before, the whole movie was refused.
        LeftOutCase{"UnknownSoundCode", undecodable::UnknownSoundCodeMovie,
                    "Track 2 (sound, format 'xyza') cannot be decoded: it is left out.", true,
                    false, "no decoder for 'xyza'", 2},
        // Decoders that exist but refuse the track's configuration.
        LeftOutCase{"VideoDecoderRefuses", undecodable::VideoDecoderRefusesMovie,
                    "Track 1 (video, format 'hev1') cannot be decoded: it is left out.", false,
                    true, "no decoder for 'hev1'", 2},
        LeftOutCase{"SoundDecoderRefuses", undecodable::SoundDecoderRefusesMovie,
                    "Track 2 (sound, format 'alac') cannot be decoded: it is left out.", true,
                    false, "no decoder for 'alac'", 2},
        // The next sound track is read in its place.
        LeftOutCase{"FirstSoundUndecodable", undecodable::FirstSoundUndecodableMovie,
                    "Track 2 (sound, format 'fpcm') cannot be decoded: it is left out.", true,
                    true, "no decoder for 'fpcm'", 3, "0:a:1"},
        // Its media lies in another file, which is never opened.
        LeftOutCase{"VideoMediaElsewhere", undecodable::VideoElsewhereMovie,
                    "Track 1 (video, format 'avc1') has its media in another file, which is not "
                    "opened: it is left out.",
                    false, true, "its media is in another file", 2},
        LeftOutCase{"EmptyTrack", undecodable::EmptyTrackMovie,
                    "Track 2 (video, format 'avc1') has no samples: it is left out.", true,
                    true, "no samples", 3}),
    [](const testing::TestParamInfo<LeftOutCase> &info) { return std::string(info.param.name); });

TEST(LeftOutTracks, NothingReadableLeftFailsWithExitOne) {
    const std::string dir = scratch::NewFolder("e2e");
    const auto r = hostrun::Mediahost("convert --quiet -y " +
                                    ShellQuote(undecodable::OnlyUndecodableVideoMovie()) + " " +
                                    ShellQuote(dir + "/v.y4m"));
    EXPECT_EQ(r.status, 1);
    // The warning, then the one failure line; no picture file is left.
    EXPECT_EQ(r.err.rfind("Track 1 (video, format 'vvc1') cannot be decoded: it is left out.\n", 0),
              0u)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_NE(r.err.find("\nmediahost: "), std::string::npos) << r.err;
    EXPECT_TRUE(scratch::ListDir(dir).empty());
    testsupport::Run("rm -rf " + ShellQuote(dir));
}

// A movie all of whose media lies in other files (a reference movie) is
// refused, its tracks' lines saying why, not described as an empty movie.
TEST(LeftOutTracks, MediaAllElsewhereIsRefusedSayingSo) {
    const std::string dir = scratch::NewFolder("e2e");
    const std::string in = undecodable::AllElsewhereMovie();
    const auto r = hostrun::Mediahost("convert --quiet -y " + ShellQuote(in) + " " +
                                      ShellQuote(dir + "/v.y4m"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Track 1 (video, format 'avc1') has its media in another file"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Track 2 (sound, format 'mp4a') has its media in another file"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\nmediahost: "), std::string::npos) << r.err;
    EXPECT_TRUE(scratch::ListDir(dir).empty());
    // probe lists both, each with why, and fails as nothing can be read.
    const auto p = hostrun::Mediahost("probe " + ShellQuote(in));
    EXPECT_EQ(p.status, 1) << p.err;
    size_t said = 0;
    for (size_t at = 0; (at = p.out.find("not read: its media is in another file", at)) !=
                        std::string::npos;
         ++at)
        ++said;
    EXPECT_EQ(said, 2u) << p.out;
    testsupport::Run("rm -rf " + ShellQuote(dir));
}

}  // namespace
