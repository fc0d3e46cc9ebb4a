// Audio extraction against ffmpeg's own decode to 16-bit PCM, and the
// positions that go with each block.
#include "tests/reader/reader_movies.h"

#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/comparing/signal_compare.h"

#include <ostream>

namespace {

using readertest::DescribedMovie;
using testsupport::MakeFixture;

struct Extracted {
    std::vector<uint8_t> pcm;
    std::vector<int64_t> positions;
    std::vector<uint32_t> blockBytes;
};

Extracted ReadAllSound(DescribedMovie &movie) {
    Extracted out;
    if (movie.reader.BeginAudio() != 0) {
        ADD_FAILURE() << "BeginAudio failed";
        return out;
    }
    std::vector<uint8_t> block(kQTMaxAudioBlockBytes + 16, 0xEE);
    for (int reads = 0; reads < 100000; ++reads) {
        uint32_t bytes = 0;
        int64_t position = 0;
        const int result = movie.reader.ReadAudio(block.data(), &bytes, &position);
        if (result == 1) break;
        EXPECT_EQ(result, 0);
        if (result != 0) break;
        EXPECT_LE(bytes, kQTMaxAudioBlockBytes);
        EXPECT_EQ(block[kQTMaxAudioBlockBytes], 0xEE);
        out.pcm.insert(out.pcm.end(), block.begin(), block.begin() + bytes);
        out.positions.push_back(position);
        out.blockBytes.push_back(bytes);
    }
    uint32_t bytes = 0;
    int64_t position = 0;
    EXPECT_EQ(movie.reader.ReadAudio(block.data(), &bytes, &position), 1)
        << "a read after the end reports the end again";
    movie.reader.EndAudio();
    return out;
}

struct SoundCase {
    std::string name;
    std::string fixture;
    std::string ffmpegArgs;
    int tolerance;  // 0: byte-identical to ffmpeg's 16-bit decode

    friend void PrintTo(const SoundCase &c, std::ostream *os) { *os << c.name; }
};

class SoundBlocks : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundBlocks, MatchFfmpegDecodeAndCountTheirPositions) {
    const SoundCase &c = GetParam();
    const std::string path = MakeFixture(c.fixture, c.ffmpegArgs);
    DescribedMovie movie(path);
    ASSERT_TRUE(movie.opened);
    const QTTrackInfo *sound = movie.Track(QT_KIND_AUDIO);
    ASSERT_NE(sound, nullptr);
    const Extracted got = ReadAllSound(movie);
    const std::vector<uint8_t> reference = ffref::FfmpegOutput(path, "-f s16le");

    ASSERT_EQ(got.pcm.size(), reference.size()) << "sample count differs from ffmpeg's";
    if (c.tolerance == 0)
        EXPECT_TRUE(got.pcm == reference) << "PCM differs from ffmpeg's";
    else
        EXPECT_LE(compare::MaxSampleDifference(got.pcm, reference), c.tolerance);

    // Each position is where the sound delivered so far ends.
    const uint64_t frameBytes = 2 * uint64_t(sound->channels);
    uint64_t delivered = 0;
    for (size_t i = 0; i < got.positions.size(); ++i) {
        delivered += got.blockBytes[i] / frameBytes;
        const int64_t expected =
            int64_t(delivered * uint64_t(sound->mediaTimeScale) / uint64_t(sound->sampleRate));
        EXPECT_EQ(got.positions[i], expected) << "block " << i;
    }
}

const std::string kSine = "-f lavfi -i sine=f=440:r=";

INSTANTIATE_TEST_SUITE_P(
    Formats, SoundBlocks,
    ::testing::Values(
        SoundCase{"s16le_stereo", "reader_a_s16le.mov", kSine + "44100 -ac 2 -t 0.5 -c:a pcm_s16le", 0},
        SoundCase{"s16be_mono", "reader_a_s16be.mov", kSine + "22050 -t 0.5 -c:a pcm_s16be", 0},
        SoundCase{"u8", "reader_u8.mov", "-f lavfi -i sine=f=500:r=8000 -t 0.2 -c:a pcm_u8", 0},
        SoundCase{"s8", "reader_a_s8.mov", "-f lavfi -i sine=f=500:r=8000 -t 0.2 -c:a pcm_s8", 0},
        SoundCase{"ulaw", "reader_ulaw.mov", "-f lavfi -i sine=f=500:r=8000 -t 0.2 -c:a pcm_mulaw", 0},
        SoundCase{"alaw", "reader_alaw.mov", "-f lavfi -i sine=f=500:r=8000 -t 0.2 -c:a pcm_alaw", 0},
        SoundCase{"ima4", "reader_ima4.mov", "-f lavfi -i sine=f=500:r=8000 -t 0.2 -c:a adpcm_ima_qt", 0},
        // Wider than 16 bits: reaches the host as 16-bit PCM, not noise.
        SoundCase{"s24", "reader_a_s24.mov", kSine + "48000 -ac 2 -t 0.3 -c:a pcm_s24le", 1},
        SoundCase{"s32", "reader_a_s32.mov", kSine + "48000 -t 0.3 -c:a pcm_s32be", 1},
        SoundCase{"f32", "reader_a_f32.mov", kSine + "48000 -t 0.3 -c:a pcm_f32be", 1},
        // Compressed: the same samples as ffmpeg's decoder gives.
        SoundCase{"aac", "reader_a_aac.mp4", kSine + "44100 -ac 2 -t 0.5 -c:a aac -b:a 96k", 1},
        SoundCase{"mp3", "reader_a_mp3.mov", kSine + "44100 -t 0.5 -c:a libmp3lame -b:a 64k", 1}),
    [](const auto &info) { return info.param.name; });

TEST(SoundBlocks, MovieWithoutSoundHasNothingToBegin) {
    DescribedMovie movie(MakeFixture(
        "reader_video_only.mov", "-f lavfi -i testsrc=size=32x16:rate=10 -t 0.3 -c:v mpeg4"));
    ASSERT_TRUE(movie.opened);
    EXPECT_EQ(movie.reader.BeginAudio(), -1);
    EXPECT_EQ(movie.reader.EndAudio(), 0);
    uint8_t block[16];
    uint32_t bytes = 0;
    int64_t position = 0;
    EXPECT_EQ(movie.reader.ReadAudio(block, &bytes, &position), -1);
}

}  // namespace
