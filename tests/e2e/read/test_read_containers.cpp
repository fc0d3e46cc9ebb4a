// Reading through "qt" files of other containers, one per container and
// format pair that ffmpeg writes: every format libavcodec decodes reads,
// Vorbis and Theora included, and the pictures and sound are ffmpeg's.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/test_support.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/comparing/signal_compare.h"
#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using testsupport::ShellQuote;
using ffref::FrameChecksums;

enum class Pictures {
    None,
    Exact,       // framemd5 of ffmpeg's y4m
};

struct ContainerCase {
    const char *name;
    const char *file;    // fixture name; its extension picks the container
    const char *codecs;  // ffmpeg's encoder options
    Pictures pictures;
    bool lossless;       // sound byte for byte, else within one step
};

void PrintTo(const ContainerCase &c, std::ostream *os) { *os << c.name; }

class OtherContainer : public testing::TestWithParam<ContainerCase> {
protected:
    void SetUp() override { dir_ = scratch::NewFolder("e2e"); }
    void TearDown() override { testsupport::Run("rm -rf " + ShellQuote(dir_)); }
    std::string Out(const std::string &name) const { return dir_ + "/" + name; }
    hostrun::Result Convert(const std::string &in, const std::string &out,
                            const std::string &options = "") {
        return hostrun::Mediahost("convert --quiet -y " + options + ShellQuote(in) + " " +
                                  ShellQuote(out));
    }
    std::string dir_;
};

TEST_P(OtherContainer, PicturesAndSoundAreFfmpegsOwn) {
    const ContainerCase &c = GetParam();
    const bool video = c.pictures != Pictures::None;
    const std::string in = testsupport::MakeFixture(
        c.file, std::string(video ? "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 " : "") +
                    "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 " + c.codecs);

    if (video) {
        ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v quiet -y -i " + ShellQuote(in) +
                                   " -map 0:v:0 -pix_fmt yuv420p " + ShellQuote(Out("r.y4m"))),
                  0);
        const auto expected = FrameChecksums(Out("r.y4m"));
        ASSERT_GE(expected.size(), 20u);
        // Through the module, and through the host's own reader.
        for (const std::string options : {"", "--input-format host "}) {
            const auto r = Convert(in, Out("v.y4m"), options);
            ASSERT_EQ(r.status, 0) << options << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(FrameChecksums(Out("v.y4m")), expected) << options;
        }
    }

    const auto r = Convert(in, Out("a.wav"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string expected = ffref::FfmpegBytes(in, "-map 0:a:0 -f s16le");
    const std::string got = ffref::FfmpegBytes(Out("a.wav"), "-f s16le");
    ASSERT_GE(expected.size(), 90000u);
    ASSERT_EQ(got.size(), expected.size());
    if (c.lossless) {
        EXPECT_TRUE(got == expected);
    } else {
        EXPECT_LE(compare::MaxSampleDifference(std::vector<uint8_t>(got.begin(), got.end()),
                                             std::vector<uint8_t>(expected.begin(), expected.end())),
                  1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, OtherContainer,
    testing::Values(
        ContainerCase{"H264VorbisMkv", "c_h264_vorbis.mkv",
                      "-c:v libx264 -pix_fmt yuv420p -c:a libvorbis", Pictures::Exact, false},
        ContainerCase{"VorbisOgg", "c_vorbis.ogg", "-c:a libvorbis", Pictures::None, false},
        // The edits leave out the first packet's time, for which a Vorbis
        // decoder gives no sound anyway: nothing more is skipped.
        ContainerCase{"VorbisMp4", "c_vorbis.mp4", "-c:a libvorbis", Pictures::None, false},
        // ffmpeg stores Vorbis in QuickTime under its WAVE number, 'msVo'.
        ContainerCase{"VorbisMov", "c_vorbis.mov", "-c:a libvorbis", Pictures::None, false},
        // Theora leaves pictures out that do not change: each picture lasts
        // its own frame, and the one after such a gap fills part of it.
        ContainerCase{"TheoraVorbisOgv", "c_theora_vorbis.ogv",
                      "-c:v libtheora -c:a libvorbis", Pictures::Exact, false},
        ContainerCase{"Vp9OpusWebm", "c_vp9_opus.webm", "-c:v libvpx-vp9 -c:a libopus",
                      Pictures::Exact, false},
        // The first picture comes 1.4 s into the stream, the sound 10 ms earlier.
        ContainerCase{"Mpeg2Mp2Ts", "c_mpeg2_mp2.ts", "-c:v mpeg2video -c:a mp2",
                      Pictures::Exact, false},
        // The pictures start half a frame after the sound: ffmpeg's time line
        // for the pictures alone starts with them.
        ContainerCase{"H264AacTs", "c_h264_aac.ts", "-c:v libx264 -pix_fmt yuv420p -c:a aac",
                      Pictures::Exact, false},
        ContainerCase{"Mpeg4Ac3Avi", "c_mpeg4_ac3.avi", "-c:v mpeg4 -c:a ac3", Pictures::Exact,
                      false},
        ContainerCase{"H264FlacMkv", "c_h264_flac.mkv", "-c:v libx264 -pix_fmt yuv420p -c:a flac",
                      Pictures::Exact, true}),
    [](const testing::TestParamInfo<ContainerCase> &info) { return std::string(info.param.name); });

}  // namespace
