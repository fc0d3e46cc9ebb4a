// The sound path through the QuickTime stand-in: sound tracks written block
// by block and read back with ffprobe and ffmpeg.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/writer/writer_movies.h"

#include "tests/common/fixtures/movie_checks.h"
#include "tests/common/comparing/signal_compare.h"
#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using writertest::SoundSetup;
using writertest::WriteSound;

// A sound track opened the way the bridge opens it, for `bytesWanted` bytes
// of host PCM per packet.
struct OpenSoundTrack {
    CQTWriter writer;
    uint32_t framesPerBlock = 0;
    int32_t acceptedBytes = 0;

    void Open(const std::string &path, const SoundSetup &setup, int32_t bytesWanted) {
        writertest::DescribeSound(writer, setup);
        ASSERT_EQ(writer.CreateMovie(path.c_str()), 0);
        ASSERT_EQ(writer.BeginAudioTrack(&framesPerBlock, &acceptedBytes, bytesWanted), 0);
        ASSERT_GT(framesPerBlock, 0u);
    }
    void Close() {
        EXPECT_EQ(writer.EndAudioTrack(), 0);
        EXPECT_EQ(writer.FinishMovie(), 0);
    }
};

// Big-endian 16-bit PCM as ffmpeg hands it back (little-endian) is compared
// with the native samples, so every format decodes to the same bytes.
std::vector<uint8_t> AsLittleEndianBytes(const std::vector<int16_t> &pcm) {
    std::vector<uint8_t> bytes(pcm.size() * 2);
    for (size_t i = 0; i < pcm.size(); ++i) {
        bytes[2 * i] = uint8_t(pcm[i] & 0xFF);
        bytes[2 * i + 1] = uint8_t((pcm[i] >> 8) & 0xFF);
    }
    return bytes;
}

struct FormatCase {
    OSType format;
    const char *ffprobeName;
    int16_t channels;
    int32_t rate;
    bool lossless;
};

const FormatCase kEncodable[] = {
    {k16BitBigEndianFormat, "pcm_s16be", 2, 44100, true},
    {k16BitLittleEndianFormat, "pcm_s16le", 2, 48000, true},
    {kULawCompression, "pcm_mulaw", 1, 8000, false},
    {kALawCompression, "pcm_alaw", 2, 22050, false},
};

TEST(WriterAudio, EveryEncodableFormatStoresEveryFrameAtItsRateAndChannels) {
    scratch::Folder dir("formats");
    for (const auto &c : kEncodable) {
        SCOPED_TRACE(c.ffprobeName);
        const std::string path = dir.File(std::string(c.ffprobeName) + ".mov");
        OpenSoundTrack track;
        track.Open(path, SoundSetup{c.channels, c.rate, c.format}, 1024 * c.channels * 2);
        const int totalFrames = c.rate / 2;  // half a second, not a whole number of blocks
        const auto pcm = movies::MakePcm(totalFrames, c.channels, c.rate);
        for (int start = 0; start < totalFrames; start += int(track.framesPerBlock)) {
            const int frames = std::min<int>(int(track.framesPerBlock), totalFrames - start);
            EXPECT_EQ(WriteSound(track.writer, pcm.data() + size_t(start) * c.channels, frames,
                                 c.channels, track.framesPerBlock),
                      0);
        }
        track.Close();

        const auto streams = ffref::ProbeStreams(path);
        ASSERT_EQ(streams.size(), 1u);
        const auto &a = streams[0];
        EXPECT_EQ(a.codecName, c.ffprobeName);
        EXPECT_EQ(a.sampleRate, c.rate);
        EXPECT_EQ(a.channels, c.channels);
        EXPECT_EQ(a.timeBase, "1/" + std::to_string(c.rate));
        EXPECT_EQ(a.durationTs, totalFrames);

        const auto decoded = ffref::DecodeAudio(path);
        const auto expected = AsLittleEndianBytes(pcm);
        ASSERT_EQ(decoded.size(), expected.size());
        if (c.lossless) {
            EXPECT_TRUE(decoded == expected);
        } else {
            // G.711 keeps about 8 significant bits of these tones.
            EXPECT_GE(compare::SoundSnr(compare::Samples16le(decoded), pcm), 30.0);
        }
    }
}

// IMA 4:1 packs 64 frames per packet: the converter takes the whole packets
// of the host's block. A block of less than a packet, or of part of a frame,
// falls back to twice and four times it, then to 20480 bytes.
TEST(WriterAudio, TheBlockFallsBackToLargerSizesTheConverterTakes) {
    struct Case {
        int32_t wanted, accepted;
        uint32_t framesPerBlock;
    } cases[] = {
        {4096, 4096, 1024},   // 1024 stereo frames: 16 packets
        {4032, 4032, 960},    // 1008 frames: 15 packets
        {4000, 4000, 960},    // 1000 frames: 15 packets
        {200, 400, 64},       // 50 frames, then 100: one packet
        {100, 400, 64},       // 25 frames, then 50, then 100
        {2, 20480, 5120},     // half a frame, one frame, two frames
    };
    scratch::Folder dir("fallback");
    for (const auto &c : cases) {
        OpenSoundTrack track;
        track.Open(dir.File("ima4.mov"), SoundSetup{2, 44100, kIMACompression}, c.wanted);
        EXPECT_EQ(track.acceptedBytes, c.accepted) << c.wanted;
        EXPECT_EQ(track.framesPerBlock, c.framesPerBlock) << c.wanted;
        track.Close();
    }
}

// A compressed format holds back what does not fill a packet; the end
// stores that tail, so every frame is in the movie.
TEST(WriterAudio, ACompressedTrackStoresWholePacketsAndItsTailAtTheEnd) {
    scratch::Folder dir("ima4");
    const std::string path = dir.File("ima4.mov");
    OpenSoundTrack track;
    // A packet of 64 frames is 34 bytes for each channel.
    track.Open(path, SoundSetup{2, 44100, kIMACompression}, 4096);

    const auto pcm = movies::MakePcm(1024 + 10, 2, 44100);
    int32_t count = 4096;
    ASSERT_EQ(track.writer.WriteAudioBlock(reinterpret_cast<const uint8_t *>(pcm.data()),
                                           track.framesPerBlock, &count), 0);
    EXPECT_EQ(count, 16 * 68);  // 16 packets of 64 frames
    EXPECT_EQ(track.writer.bytesWritten, 16 * 68);

    // Ten frames fill no packet: nothing is added and the count is left alone.
    count = 40;
    ASSERT_EQ(track.writer.WriteAudioBlock(reinterpret_cast<const uint8_t *>(pcm.data() + 2048),
                                           track.framesPerBlock, &count), 0);
    EXPECT_EQ(count, 40);
    EXPECT_EQ(track.writer.bytesWritten, 16 * 68);
    track.Close();
    EXPECT_EQ(track.writer.bytesWritten, 17 * 68);

    const auto streams = ffref::ProbeStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codecName, "adpcm_ima_qt");
    EXPECT_EQ(streams[0].durationTs, 17 * 64);
}

// The last packet of a movie is usually shorter than a block: only the
// frames it holds are converted, so the track has exactly the source's
// sound, and nothing read from past the packet's end.
TEST(WriterAudio, PacketsOfAnyLengthAreConvertedWithExactlyTheFramesTheyHold) {
    scratch::Folder dir("lengths");
    const std::string path = dir.File("lengths.mov");
    OpenSoundTrack track;
    track.Open(path, SoundSetup{2, 44100, k16BitLittleEndianFormat}, 4096);
    const uint32_t block = track.framesPerBlock;
    // A full block, a block and a half in one packet, an empty packet, and a
    // short last one.
    const size_t lengths[] = {block, block + block / 2, 0, 100};
    size_t total = 0;
    for (size_t n : lengths) total += n;
    // Extra samples after the last packet must not reach the movie.
    auto pcm = movies::MakePcm(int(total + block), 2, 44100);

    size_t offset = 0;
    for (size_t n : lengths) {
        int32_t count = int32_t(n * 4);
        const int32_t given = count;
        EXPECT_EQ(track.writer.WriteAudioBlock(reinterpret_cast<const uint8_t *>(pcm.data() + offset * 2),
                                               block, &count),
                  0);
        if (n > 0) EXPECT_EQ(count, int32_t(n * 4));
        else EXPECT_EQ(count, given);
        offset += n;
    }
    track.Close();
    EXPECT_EQ(track.writer.bytesWritten, int64_t(total * 4));

    const auto streams = ffref::ProbeStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].durationTs, int64_t(total));
    pcm.resize(total * 2);
    EXPECT_TRUE(ffref::DecodeAudio(path) == AsLittleEndianBytes(pcm));
}

// MACE packets hold 6 frames, which no power-of-two block divides: the
// converter takes the whole packets of the host's 1024 frames.
TEST(WriterAudio, MaceTakesTheWholePacketsOfTheHostsBlock) {
    scratch::Folder dir("mace");
    for (OSType format : {kMACE3Compression, kMACE6Compression}) {
        for (int16_t channels : {1, 2}) {
            OpenSoundTrack track;
            track.Open(dir.File("x.mov"), SoundSetup{channels, 22050, format},
                       1024 * 2 * channels);
            EXPECT_EQ(track.acceptedBytes, 1024 * 2 * channels);
            EXPECT_EQ(track.framesPerBlock, 1020u);
            track.Close();
        }
    }
}

TEST(WriterAudio, FormatsWithoutAnEncoderFailToOpenTheConverter) {
    scratch::Folder dir("noencoder");
    for (OSType format : {kQDesignCompression}) {
        CQTWriter writer;
        writertest::DescribeSound(writer, SoundSetup{2, 44100, format});
        ASSERT_EQ(writer.CreateMovie(dir.File("x.mov").c_str()), 0);
        uint32_t frames = 0;
        int32_t accepted = 0;
        CaptureStdout();
        EXPECT_EQ(writer.BeginAudioTrack(&frames, &accepted, 4096), -1);
        EXPECT_EQ(GetCapturedStdout(), "SoundConverter open error.\n");
        EXPECT_NE(writer.lastError, noErr);
        // Nothing of the track is left to write into or to store.
        const auto pcm = movies::MakePcm(1024, 2, 44100);
        EXPECT_EQ(WriteSound(writer, pcm.data(), 1024, 2, 1024), -1);
        EXPECT_EQ(writer.FinishMovie(), 0);
        EXPECT_EQ(ffref::StreamSummary(dir.File("x.mov")), "no stream");
    }
}

TEST(WriterAudio, RatesThatTheSoundDescriptionCannotHoldAreRefused) {
    scratch::Folder dir("rate");
    CQTWriter writer;
    writertest::DescribeSound(writer, SoundSetup{2, 96000, k16BitBigEndianFormat});
    ASSERT_EQ(writer.CreateMovie(dir.File("x.mov").c_str()), 0);
    uint32_t frames = 0;
    int32_t accepted = 0;
    CaptureStdout();
    EXPECT_EQ(writer.BeginAudioTrack(&frames, &accepted, 4096), -1);
    EXPECT_EQ(GetCapturedStdout(), "sound sample rate out of range\n");
    EXPECT_EQ(writer.FinishMovie(), 0);
    EXPECT_EQ(ffref::StreamSummary(dir.File("x.mov")), "no stream");  // no track was made
}

// After a conversion has failed the output buffer is gone: later blocks fail
// at once, and the end still stores what came before.
TEST(WriterAudio, AfterAFailedConversionEveryBlockFailsAndTheEarlierSoundIsKept) {
    scratch::Folder dir("broken");
    const std::string path = dir.File("broken.mov");
    OpenSoundTrack track;
    track.Open(path, SoundSetup{2, 44100, k16BitBigEndianFormat}, 4096);
    const auto pcm = movies::MakePcm(int(track.framesPerBlock), 2, 44100);
    ASSERT_EQ(WriteSound(track.writer, pcm.data(), track.framesPerBlock, 2, track.framesPerBlock), 0);

    // What a failed SoundConverterConvertBuffer leaves behind.
    DisposePtr(track.writer.outputBuffer);
    track.writer.outputBuffer = nullptr;

    // Refused without asking the converter to write into the released
    // buffer, which would report a conversion failure of its own.
    for (int i = 0; i < 3; ++i) {
        CaptureStdout();
        EXPECT_EQ(WriteSound(track.writer, pcm.data(), track.framesPerBlock, 2, track.framesPerBlock), -1);
        EXPECT_EQ(GetCapturedStdout(), "");
    }
    CaptureStdout();
    track.Close();
    EXPECT_EQ(GetCapturedStdout(), "");
    const auto streams = ffref::ProbeStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].durationTs, int64_t(track.framesPerBlock));
}

// After the end nothing of the track is kept: a block written then is
// refused and stored nowhere, and the next track begins afresh.
TEST(WriterAudio, TheEndLeavesNothingOfTheTrackBehind) {
    scratch::Folder dir("release");
    OpenSoundTrack track;
    track.Open(dir.File("release.mov"), SoundSetup{1, 8000, kULawCompression}, 2048);
    const auto pcm = movies::MakePcm(int(track.framesPerBlock), 1, 8000);
    EXPECT_EQ(WriteSound(track.writer, pcm.data(), track.framesPerBlock, 1, track.framesPerBlock), 0);
    EXPECT_EQ(track.writer.EndAudioTrack(), 0);
    CaptureStdout();
    EXPECT_EQ(WriteSound(track.writer, pcm.data(), track.framesPerBlock, 1, track.framesPerBlock), -1);
    GetCapturedStdout();
    EXPECT_EQ(track.writer.FinishMovie(), 0);
    EXPECT_EQ(ffref::StreamSummary(dir.File("release.mov")),
              "audio 1 x 8000 Hz, " + std::to_string(track.framesPerBlock) + " samples");

    OpenSoundTrack next;
    next.Open(dir.File("next.mov"), SoundSetup{1, 8000, kULawCompression}, 2048);
    EXPECT_EQ(WriteSound(next.writer, pcm.data(), next.framesPerBlock, 1, next.framesPerBlock), 0);
    next.Close();
    EXPECT_EQ(ffref::DecodeAudio(dir.File("next.mov")), ffref::DecodeAudio(dir.File("release.mov")));
}

TEST(WriterAudio, ASoundDescriptionOfVersion1DescribesTheStoredSound) {
    scratch::Folder dir("desc");
    OpenSoundTrack track;
    track.Open(dir.File("desc.mov"), SoundSetup{2, 22050, k16BitBigEndianFormat}, 4096);
    ASSERT_NE(track.writer.soundDesc, nullptr);
    SoundDescriptionV1 d;
    memcpy(&d, *track.writer.soundDesc, sizeof d);
    EXPECT_EQ(d.desc.dataFormat, k16BitBigEndianFormat);
    EXPECT_EQ(d.desc.version, 1);
    EXPECT_EQ(d.desc.dataRefIndex, 1);
    EXPECT_EQ(d.desc.numChannels, 2);
    EXPECT_EQ(d.desc.sampleSize, 16);
    EXPECT_EQ(d.desc.compressionID, 0);
    EXPECT_EQ(d.desc.sampleRate, 22050u << 16);
    EXPECT_EQ(d.bytesPerFrame, d.bytesPerPacket * 2);
    track.Close();
}

}  // namespace
