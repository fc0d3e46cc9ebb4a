// WAVE output of sound of many channels, or faster than 48 kHz: the header
// is the one ffmpeg writes for the same source (WAVE_FORMAT_EXTENSIBLE with
// the source's channel mask), so that ffprobe names the same layout, and the
// samples are ffmpeg's; through both readers.
#include "tests/common/running/test_support.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/comparing/ffmpeg_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

namespace {

using testsupport::ShellQuote;

struct WaveChunks {
    std::vector<uint8_t> fmt;   // the 'fmt ' chunk's payload
    std::vector<uint8_t> data;  // the samples
};

uint32_t Le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// The 'fmt ' and 'data' chunks of a RIFF WAVE file; other chunks (ffmpeg's
// LIST with its name) are passed over.
WaveChunks ChunksOf(const std::string &path) {
    const std::vector<uint8_t> bytes = testsupport::ReadFile(path);
    WaveChunks chunks;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        ADD_FAILURE() << path << " is no WAVE file";
        return chunks;
    }
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const size_t size = std::min<size_t>(Le32(&bytes[at + 4]), bytes.size() - at - 8);
        const auto begin = bytes.begin() + std::ptrdiff_t(at + 8);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0) chunks.fmt.assign(begin, begin + std::ptrdiff_t(size));
        if (std::memcmp(&bytes[at], "data", 4) == 0) chunks.data.assign(begin, begin + std::ptrdiff_t(size));
        at += 8 + size + size % 2;
    }
    return chunks;
}

struct ChannelsCase {
    const char *name;
    const char *fixture;
    const char *args;    // ffmpeg's arguments that make it
    const char *layout;  // what ffprobe names the layout of both WAVE files
    uint16_t format;     // the header's format tag
};

void PrintTo(const ChannelsCase &c, std::ostream *os) { *os << c.name; }

class WavChannels : public testing::TestWithParam<ChannelsCase> {};

TEST_P(WavChannels, HeaderAndSamplesAreFfmpegs) {
    const ChannelsCase &c = GetParam();
    const std::string in = testsupport::MakeFixture(c.fixture, c.args);
    scratch::Folder dir("wav_channels");
    const std::string reference = dir.File("ffmpeg.wav");
    ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v quiet -y -i " + ShellQuote(in) + " " +
                               ShellQuote(reference)),
              0);
    const WaveChunks expected = ChunksOf(reference);
    ASSERT_GE(expected.fmt.size(), 16u);
    ASSERT_EQ(expected.fmt[0] | expected.fmt[1] << 8, c.format) << "the reference is not the case";
    ASSERT_EQ(ffref::Ffprobe(reference, "stream=channel_layout"), c.layout);
    for (const char *reader : {"", "--input-format host"}) {
        SCOPED_TRACE(*reader ? reader : "--input-format qt");
        const std::string out = dir.File("ours.wav");
        const auto r = hostrun::Mediahost(std::string("convert --quiet -y ") + reader + " " +
                                          ShellQuote(in) + " " + ShellQuote(out));
        ASSERT_EQ(r.status, 0) << r.err;
        const WaveChunks ours = ChunksOf(out);
        EXPECT_EQ(ours.fmt, expected.fmt);
        EXPECT_TRUE(ours.data == expected.data) << ours.data.size() << " bytes of samples, ffmpeg's "
                                                << expected.data.size();
        EXPECT_EQ(ffref::Ffprobe(out, "stream=channel_layout"), c.layout);
    }
}

constexpr uint16_t kPcm = 1, kExtensible = 0xFFFE;

INSTANTIATE_TEST_SUITE_P(
    Sources, WavChannels,
    testing::Values(
        ChannelsCase{"Ac3", "wav6_ac3.mp4", "-f lavfi -i sine=d=0.5 -ac 6 -c:a ac3", "5.1(side)",
                     kExtensible},
        ChannelsCase{"Eac3", "wav6_eac3.mp4", "-f lavfi -i sine=d=0.5 -ac 6 -c:a eac3", "5.1(side)",
                     kExtensible},
        ChannelsCase{"Dts", "wav6_dts.mp4", "-f lavfi -i sine=d=0.5 -ac 6 -c:a dca -strict -2",
                     "5.1(side)", kExtensible},
        ChannelsCase{"TrueHd", "wav6_truehd.mp4",
                     "-f lavfi -i sine=d=0.5 -ac 6 -c:a truehd -strict -2", "5.1(side)", kExtensible},
        ChannelsCase{"Aac8", "wav8_aac.mp4", "-f lavfi -i sine=d=0.5 -ac 8 -c:a aac", "7.1",
                     kExtensible},
        ChannelsCase{"Pcm8", "wav8_pcm.mov",
                     "-f lavfi -i sine=d=0.5 -af 'pan=7.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0|c6=c0|c7=c0' "
                     "-c:a pcm_s16le",
                     "7.1", kExtensible},
        // Faster than 48 kHz: extensible too, with the stereo mask.
        ChannelsCase{"Stereo96k", "wav2_96k.mov", "-f lavfi -i sine=r=96000:d=0.5 -ac 2 -c:a pcm_s16le",
                     "stereo", kExtensible},
        // Mono and stereo at the usual rates keep the plain header, which
        // names no layout.
        ChannelsCase{"Stereo", "wav2_44k.mov", "-f lavfi -i sine=d=0.5 -ac 2 -c:a pcm_s16le", "unknown",
                     kPcm}),
    [](const testing::TestParamInfo<ChannelsCase> &info) { return std::string(info.param.name); });

}  // namespace
