// QDesign Music 2 movies written through mediahost: ffmpeg (with -xerror)
// and GStreamer decode them to the source's length (the last packet is
// completed with silence), the description is QuickTime's with the 'wave'
// atoms the decoders read and the encoder's delay left out by the track's
// edit, the module reads them back as ffmpeg does, and -b:a sets the bit
// rate.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/comparing/other_readers.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::MakeFixture;
using testsupport::ShellQuote;

constexpr int kPacketFrames = 4096;
constexpr int kEncoderDelay = 481;

uint32_t Big32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A second of a sine and a little noise, at `rate` in `channels` channels.
std::string Source(int rate, int channels) {
    const std::string name = "qdm2-" + std::to_string(rate) + "-" + std::to_string(channels) + ".wav";
    return MakeFixture(name, "-f lavfi -i \"aevalsrc=0.3*sin(2*PI*440*t)+0.05*sin(2*PI*5000*t):s=" +
                                 std::to_string(rate) + ":d=1\" -ac " + std::to_string(channels) +
                                 " -c:a pcm_s16le");
}

// What the movie's sound description says: the version-1 fields, and the
// 'QDCA' atom's packet bytes and stated bit rate; the edit's media time.
struct Described {
    bool found = false;
    int compressionID = 0;
    uint32_t samplesPerPacket = 0, bytesPerPacket = 0, bytesPerFrame = 0, bytesPerSample = 0;
    uint32_t qdcaChannels = 0, qdcaRate = 0, qdcaBitRate = 0, qdcaPacketBytes = 0;
    uint32_t editMediaTime = 0;
};

Described Describe(const std::string &path) {
    const std::vector<uint8_t> file = testsupport::ReadFile(path);
    Described d;
    auto find = [&](const char *tag) {
        for (size_t i = 4; i + 4 <= file.size(); ++i)
            if (std::memcmp(file.data() + i, tag, 4) == 0) return i;
        return size_t(0);
    };
    const size_t stsd = find("stsd");
    if (stsd == 0 || stsd + 16 + 52 > file.size()) return d;
    const uint8_t *entry = file.data() + stsd + 12;  // after version, flags and the count
    if (std::memcmp(entry + 4, "QDM2", 4) != 0) return d;
    d.found = true;
    d.compressionID = int16_t(entry[28] << 8 | entry[29]);
    d.samplesPerPacket = Big32(entry + 36);
    d.bytesPerPacket = Big32(entry + 40);
    d.bytesPerFrame = Big32(entry + 44);
    d.bytesPerSample = Big32(entry + 48);
    const size_t qdca = find("QDCA");
    if (qdca != 0 && qdca + 32 <= file.size()) {
        const uint8_t *q = file.data() + qdca + 4;
        d.qdcaChannels = Big32(q + 4);
        d.qdcaRate = Big32(q + 8);
        d.qdcaBitRate = Big32(q + 12);
        d.qdcaPacketBytes = Big32(q + 24);
    }
    const size_t elst = find("elst");
    if (elst != 0 && elst + 20 <= file.size()) d.editMediaTime = Big32(file.data() + elst + 16);
    return d;
}

// What ffmpeg's -xerror decoding logs (empty: no error), its status in `status`.
std::string DecodeErrors(const std::string &path, int *status) {
    std::string log;
    *status = testsupport::Run("ffmpeg -nostdin -v error -xerror -i " + ShellQuote(path) + " -f null - 2>&1", &log);
    return log;
}

struct MovieCase {
    const char *name;
    int rate, channels;
    const char *options;  // -b:a, or nothing for the default
    int bitRate;          // the rate stated, to a byte of a packet
};

void PrintTo(const MovieCase &c, std::ostream *os) { *os << c.name; }

class Qdm2Movie : public testing::TestWithParam<MovieCase> {};

TEST_P(Qdm2Movie, DecodesToTheSourcesLengthAndReadsBack) {
    const MovieCase &c = GetParam();
    const std::string in = Source(c.rate, c.channels);
    scratch::Folder dir(std::string("qdm2-") + c.name);
    const std::string out = dir.File("out.mov");
    const auto written = hostrun::Convert(std::string("--quiet -c:a qdm2 ") + c.options, in, out);
    ASSERT_EQ(written.status, 0) << written.out << written.err;

    const auto streams = ffref::ProbeStreams(out);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codecTag, "QDM2");
    EXPECT_EQ(streams[0].codecName, "qdm2");
    EXPECT_EQ(streams[0].sampleRate, c.rate);
    EXPECT_EQ(streams[0].channels, c.channels);
    int status = -1;
    EXPECT_EQ(DecodeErrors(out, &status), "");
    EXPECT_EQ(status, 0);

    // One second, and less than a packet more (the last is completed).
    const size_t frameBytes = 2 * size_t(c.channels);
    const size_t sourceBytes = size_t(c.rate) * frameBytes;
    const std::vector<uint8_t> decoded = ffref::DecodeAudio(out);
    EXPECT_GE(decoded.size(), sourceBytes);
    EXPECT_LT(decoded.size(), sourceBytes + kPacketFrames * frameBytes);
    const readers::GstDecoded gst = readers::GstreamerDecode(out, "audio");
    EXPECT_TRUE(gst.ok) << gst.error;
    EXPECT_GE(gst.bytes, int64_t(sourceBytes));
    EXPECT_LT(gst.bytes, int64_t(sourceBytes + kPacketFrames * frameBytes));

    // QuickTime's description of QDM2: variable compression, 4096 samples a
    // packet of fixed bytes; the 'QDCA' atom states the same stream.
    const Described d = Describe(out);
    ASSERT_TRUE(d.found);
    EXPECT_EQ(d.compressionID, -2);
    EXPECT_EQ(d.samplesPerPacket, uint32_t(kPacketFrames));
    EXPECT_EQ(d.bytesPerFrame, d.qdcaPacketBytes);
    EXPECT_EQ(d.bytesPerPacket * uint32_t(c.channels), d.bytesPerFrame);
    EXPECT_EQ(d.bytesPerSample, 2u);
    EXPECT_EQ(d.qdcaChannels, uint32_t(c.channels));
    EXPECT_EQ(d.qdcaRate, uint32_t(c.rate));
    const double byteOfAPacket = 8.0 * c.rate / kPacketFrames;
    EXPECT_NEAR(double(d.qdcaBitRate), double(c.bitRate), 1.5 * byteOfAPacket);
    EXPECT_NEAR(double(d.qdcaPacketBytes) * 8 * c.rate / kPacketFrames, double(d.qdcaBitRate), 1.0);
    // The track starts after the encoder's delay.
    EXPECT_EQ(d.editMediaTime, uint32_t(kEncoderDelay));

    // The module reads the movie as ffmpeg does.
    const std::string back = dir.File("back.wav");
    const auto read = hostrun::Convert("--quiet", out, back);
    ASSERT_EQ(read.status, 0) << read.out << read.err;
    EXPECT_TRUE(ffref::DecodeAudio(back) == decoded);
}

INSTANTIATE_TEST_SUITE_P(
    RatesAndChannels, Qdm2Movie,
    testing::Values(MovieCase{"mono_22050", 22050, 1, "", 24000}, MovieCase{"stereo_22050", 22050, 2, "", 40000},
                    MovieCase{"mono_32000", 32000, 1, "", 32000}, MovieCase{"stereo_32000", 32000, 2, "", 48000},
                    MovieCase{"mono_44100", 44100, 1, "", 48000}, MovieCase{"stereo_44100", 44100, 2, "", 64000},
                    MovieCase{"mono_48000", 48000, 1, "", 48000}, MovieCase{"stereo_48000", 48000, 2, "", 64000},
                    MovieCase{"stereo_44100_24k", 44100, 2, "-b:a 24k", 24000},
                    MovieCase{"stereo_44100_128k", 44100, 2, "-b:a 128000", 128000},
                    MovieCase{"mono_11025_16k", 11025, 1, "-ab 16k", 16000}),
    [](const auto &info) { return std::string(info.param.name); });

// A bit rate beyond what the format holds is brought to the nearest it
// holds; one that is no bit rate, or given for another output, is a usage
// error.
TEST(Qdm2BitRate, OutOfRangeIsBroughtInAndNonsenseIsRefused) {
    const std::string in = Source(44100, 2);
    scratch::Folder dir("qdm2-rates");
    const auto high = hostrun::Convert("--quiet -c:a qdm2 -b:a 2M", in, dir.File("high.mov"));
    ASSERT_EQ(high.status, 0) << high.err;
    EXPECT_NEAR(double(Describe(dir.File("high.mov")).qdcaBitRate), 256000, 200);
    const auto low = hostrun::Convert("--quiet -c:a qdm2 -b:a 1k", in, dir.File("low.mov"));
    ASSERT_EQ(low.status, 0) << low.err;
    // 16 kbit/s at the least, and 96 bytes a channel: 192 bytes a packet.
    EXPECT_NEAR(double(Describe(dir.File("low.mov")).qdcaBitRate), 16538, 1);
    for (const char *options : {"-b:a 64q", "-b:a -5", "-b:a 0"}) {
        const auto r = hostrun::Convert(std::string("--quiet -c:a qdm2 ") + options, in, dir.File("x.mov"));
        EXPECT_EQ(r.status, 2) << options;
        EXPECT_EQ(hostrun::CountLines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find("-b:a"), std::string::npos) << r.err;
    }
    const auto wav = hostrun::Convert("--quiet -b:a 64k", in, dir.File("x.wav"));
    EXPECT_EQ(wav.status, 2);
    EXPECT_EQ(wav.err, "mediahost: -b:a: sets how the qt output compresses its sound only\n");
    EXPECT_TRUE(scratch::ListDir(dir.path()).size() == 2) << "only the two movies";
}

}  // namespace
