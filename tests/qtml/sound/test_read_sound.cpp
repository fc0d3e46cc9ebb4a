// Sound decompressed through a sound converter fed with GetMediaSample, as
// the module's reader feeds it, against ffmpeg's decode of the same file.
#include "tests/qtml/support/movie_fixtures.h"
#include "tests/qtml/sound/sound_reading.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One fixture and what its sound description should say. The fixture is a function, so the file is
// asked for when a test runs and not when the table of cases is built.
struct SoundCase {
    const char *name;
    std::string (*fixture)();
    OSType format;
    int16_t sampleSize;
    int16_t compressionID;
};

// Names the case in failure messages.
void PrintTo(const SoundCase &c, std::ostream *os) { *os << c.name; }

class SoundTrack : public ::testing::TestWithParam<SoundCase> {};

// Reads the first sample description and checks its fixed fields, then its extensions, then an
// index past the end. GetMediaSampleDescription returns nothing, so its result is read through
// GetMoviesError.
TEST_P(SoundTrack, DescriptionNamesTheStoredFormat) {
    qtmlread::OpenMovie m(GetParam().fixture());
    ASSERT_EQ(m.error(), noErr);
    Media media = GetTrackMedia(m.TrackOfType(SoundMediaType));
    Handle h = NewHandle(0);
    GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(h));
    ASSERT_EQ(GetMoviesError(), noErr);
    const SoundDescription d = **reinterpret_cast<SoundDescriptionHandle>(h);
    EXPECT_EQ(int32_t(d.descSize), GetHandleSize(h));  // copies: packed fields are not aligned
    EXPECT_EQ(OSType(d.dataFormat), GetParam().format);
    EXPECT_EQ(d.numChannels, 1);
    EXPECT_EQ(d.sampleSize, GetParam().sampleSize);
    EXPECT_EQ(d.compressionID, GetParam().compressionID);
    // Rates are 16.16 fixed point: 22050 Hz is 22050 * 65536 = 1445068800. They are compared
    // unsigned, as rates from 32768 Hz up would be negative in a signed 32-bit value.
    EXPECT_EQ(UnsignedFixed(d.sampleRate), UnsignedFixed(22050) << 16);
    Handle wave = nullptr;
    EXPECT_EQ(GetSoundDescriptionExtension(reinterpret_cast<SoundDescriptionHandle>(h), &wave,
                                           QT_FOURCC('w', 'a', 'v', 'e')),
              noErr);
    EXPECT_GT(GetHandleSize(wave), 0);
    DisposeHandle(wave);
    // Until this call wave still holds the handle disposed of above, so finding it null afterwards
    // shows that a failed search clears it.
    EXPECT_NE(GetSoundDescriptionExtension(reinterpret_cast<SoundDescriptionHandle>(h), &wave,
                                           QT_FOURCC('n', 'o', 'n', 'e')),
              noErr);
    EXPECT_EQ(wave, nullptr);
    DisposeHandle(h);

    // Indexes count from 1 and these files hold one description, so 2 is the first index to be
    // refused.
    GetMediaSampleDescription(media, 2, reinterpret_cast<SampleDescriptionHandle>(h = NewHandle(0)));
    EXPECT_EQ(GetMoviesError(), invalidSampleDescIndex);
    DisposeHandle(h);
}

TEST_P(SoundTrack, DecompressesLikeFfmpeg) {
    const std::string path = GetParam().fixture();
    qtmlread::OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    const qtmlread::DecompressedSound sound = qtmlread::DecompressFirstSoundTrack(m.movie());
    ASSERT_EQ(sound.error, noErr);
    const std::vector<uint8_t> expected = qtmlread::DecodeS16(path);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(sound.pcm.size() * 2, expected.size());
    // Equal to the last bit: the lossy formats too must decode to the same samples as ffmpeg's,
    // with the same length and the same start.
    EXPECT_EQ(std::memcmp(sound.pcm.data(), expected.data(), expected.size()), 0);
    // Each position tells how far the source had been read after a block. Several blocks can come
    // from one fetch, so equal neighbours are fine, but the time may not run back.
    for (size_t i = 1; i < sound.positions.size(); ++i) EXPECT_GE(sound.positions[i], sound.positions[i - 1]);
}

// The raw8 case is the one described as 8-bit, so it alone goes through the widening in
// DecompressFirstSoundTrack; u-law is described as 16-bit though it is stored in 8.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, SoundTrack,
    ::testing::Values(
        SoundCase{"aac", qtmlread::H264AacMovie, kMPEG4AudioFormat, 16, variableCompression},
        SoundCase{"twos", qtmlread::Mpeg4TwosMovie, k16BitBigEndianFormat, 16, notCompressed},
        SoundCase{"sowt", qtmlread::MjpegSowtMovie, k16BitLittleEndianFormat, 16, notCompressed},
        SoundCase{"ulaw", qtmlread::Raw2vuyUlawMovie, kULawCompression, 16, fixedCompression},
        SoundCase{"raw8", qtmlread::Raw8BitSoundMovie, k8BitOffsetBinaryFormat, 8, notCompressed},
        SoundCase{"ima4", qtmlread::ImaSoundMovie, kIMACompression, 16, fixedCompression},
        SoundCase{"mp3", qtmlread::Mp3SoundMovie, kMPEGLayer3Format, 16, variableCompression},
        SoundCase{"alac", qtmlread::AlacSoundMovie, QT_FOURCC('a', 'l', 'a', 'c'), 16, variableCompression},
        SoundCase{"wave", qtmlread::WaveFile, k16BitLittleEndianFormat, 16, notCompressed},
        SoundCase{"matroska_aac", qtmlread::MatroskaFile, kMPEG4AudioFormat, 16, variableCompression}),
    [](const auto &info) { return std::string(info.param.name); });

// After a (re)start Vorbis gives no sound for its first packet, as it
// overlaps each with the one before; the priming AAC drops on purpose is not
// the decoder's silence.
struct LeadCase {
    const char *name;
    std::string (*fixture)();
    int32_t silentLeadingBuffers;
    int32_t restartPreroll;
};

void PrintTo(const LeadCase &c, std::ostream *os) { *os << c.name; }

class SoundLead : public ::testing::TestWithParam<LeadCase> {};

TEST_P(SoundLead, ConverterTellsWhatItsFirstPacketsGave) {
    const std::string path = GetParam().fixture();
    qtmlread::OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    const qtmlread::DecompressedSound sound = qtmlread::DecompressFirstSoundTrack(m.movie());
    ASSERT_EQ(sound.error, noErr);
    ASSERT_FALSE(sound.pcm.empty());
    // DecompressedSound starts both numbers at -2, so a converter that does not answer matches
    // none of the cases, not even those that expect 0.
    EXPECT_EQ(sound.silentLeadingBuffers, GetParam().silentLeadingBuffers);
    EXPECT_EQ(sound.restartPreroll, GetParam().restartPreroll);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, SoundLead,
    ::testing::Values(LeadCase{"vorbis_webm", qtmlread::WebmVorbisFile, 1, 1},
                      LeadCase{"aac_mov", qtmlread::H264AacMovie, 0, 0},
                      LeadCase{"aac_matroska", qtmlread::MatroskaFile, 0, 0},
                      LeadCase{"mp3_mov", qtmlread::Mp3SoundMovie, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// The converter tells which source buffer each piece of its sound came from:
// blocks smaller than a packet's sound split it, a piece goes on where the
// last of its packet stopped, and each packet's sound in all is what
// ffmpeg's decoder gives that packet. Vorbis' first packet gives none.
struct PiecesCase {
    const char *name;
    std::string (*fixture)();
    // Counted from 0: it is 1 for Vorbis, whose buffer 0 gives no sound.
    int32_t firstSoundingBuffer;
};

void PrintTo(const PiecesCase &c, std::ostream *os) { *os << c.name; }

class SoundPieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(SoundPieces, TellEachPacketsSoundInOrder) {
    const std::string path = GetParam().fixture();
    qtmlread::OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    // 1000 bytes are 500 mono frames. A packet of 1024 frames that starts a block is told as
    // pieces of 500, 500 and 24 at offsets 0, 500 and 1000, and the third block goes on with 476
    // frames of the next packet.
    const qtmlread::DecompressedSound sound = qtmlread::DecompressFirstSoundTrack(m.movie(), 1000);
    ASSERT_EQ(sound.error, noErr);
    ASSERT_TRUE(sound.piecesTold);
    ASSERT_FALSE(sound.pieces.empty());
    EXPECT_EQ(sound.pieces.front().sourceBuffer, GetParam().firstSoundingBuffer);
    int64_t frames = 0;
    std::vector<int64_t> packetFrames;
    for (size_t i = 0; i < sound.pieces.size(); ++i) {
        const qtml::SoundSourcePiece &p = sound.pieces[i];
        SCOPED_TRACE(i);
        frames += p.frames;
        EXPECT_LE(int64_t(p.offset) + p.frames, p.total);
        // An offset of 0 opens a new packet, so its total is noted once, however many pieces
        // follow.
        if (p.offset == 0) {
            packetFrames.push_back(p.total);
            if (i > 0) {
                const qtml::SoundSourcePiece &before = sound.pieces[i - 1];
                EXPECT_EQ(before.offset + before.frames, before.total) << "the packet before is done";
                // Greater, not one more: a buffer that gave no sound may lie between the two.
                EXPECT_GT(p.sourceBuffer, before.sourceBuffer);
            }
        } else {
            // The first piece has to open a packet. This check must stop the test, as pieces[i -
            // 1] would otherwise be read before the start.
            ASSERT_GT(i, 0u);
            const qtml::SoundSourcePiece &before = sound.pieces[i - 1];
            EXPECT_EQ(p.sourceBuffer, before.sourceBuffer);
            EXPECT_EQ(p.offset, before.offset + before.frames);
            EXPECT_EQ(p.total, before.total);
        }
    }
    EXPECT_EQ(frames, int64_t(sound.pcm.size()));  // mono
    std::string listed;
    ASSERT_EQ(testsupport::Run("ffprobe -v error -select_streams a -show_entries frame=nb_samples -of "
                               "csv=p=0 " + testsupport::ShellQuote(path),
                               &listed),
              0);
    std::vector<int64_t> theirs;
    // Splits the list at line ends. For 128 and 1024 on two lines, at goes 0, 4, 9 and next goes
    // 3, 8; empty lines are skipped, and a last line without a line end is still read.
    for (size_t at = 0, next; at < listed.size(); at = next + 1) {
        next = listed.find('\n', at);
        if (next == std::string::npos) next = listed.size();
        if (next > at) theirs.push_back(std::stoll(listed.substr(at, next - at)));
    }
    EXPECT_EQ(packetFrames, theirs);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, SoundPieces,
    ::testing::Values(PiecesCase{"vorbis_webm", qtmlread::WebmVorbisFile, 1},
                      PiecesCase{"aac_matroska", qtmlread::MatroskaFile, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// A source of uncompressed frames handed over in one plain record.
struct PlainSource {
    SoundComponentData data;
    bool given = false;
    // Gives the one record on the first call and false on each later one, which tells the
    // converter that the source has run dry. The record's buffer belongs to the test and must
    // outlive the conversion.
    static Boolean Fill(SoundComponentDataPtr *out, void *refCon) {
        auto &s = *static_cast<PlainSource *>(refCon);
        *out = &s.data;
        if (s.given) return false;
        s.given = true;
        return true;
    }
};

// A 16.16 rate ends just below 65536 Hz, so 96000 Hz cannot be written in a sound description. The
// media keeps its time scale of 96000 while the description says 48000, and the converter has to
// bring the sound down to that rate.
TEST(SoundTracks, SoundFasterThanADescriptionHoldsKeepsItsPitchAtHalfTheRate) {
    const std::string path = testsupport::MakeFixture(
        "r_96k.mov", "-f lavfi -i sine=frequency=440:sample_rate=96000:duration=0.5 -c:a pcm_s16be");
    qtmlread::OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    Media media = GetTrackMedia(m.TrackOfType(SoundMediaType));
    EXPECT_EQ(GetMediaTimeScale(media), 96000);
    Handle h = NewHandle(0);
    GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(h));
    // The u suffix matters: 48000 << 16 is 3145728000, more than a signed 32-bit int holds.
    EXPECT_EQ(UnsignedFixed((*reinterpret_cast<SoundDescriptionHandle>(h))->sampleRate), 48000u << 16);
    DisposeHandle(h);

    const qtmlread::DecompressedSound sound = qtmlread::DecompressFirstSoundTrack(m.movie());
    ASSERT_EQ(sound.error, noErr);
    std::string expected;
    testsupport::Run("ffmpeg -nostdin -v error -i " + testsupport::ShellQuote(path) + " -ar 48000 -f s16le -", &expected);
    ASSERT_EQ(sound.pcm.size() * 2, expected.size());
    EXPECT_EQ(std::memcmp(sound.pcm.data(), expected.data(), expected.size()), 0);
}

// A wav header may claim any rate. Sound more than sixteen times faster
// than its described rate would need a resampling filter that takes seconds
// to build for a few hundred samples: the conversion refuses it as it begins.
TEST(SoundTracks, SoundFarFasterThanADescriptionHoldsIsRefused) {
    // Appends the lowest bytes of v, low byte first, as WAV stores numbers: 436 in 4 bytes is B4
    // 01 00 00.
    const auto le = [](std::string &s, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
    };
    // The byte rate written below, rate * 2, is 2000000000 and still fits in 32 unsigned bits.
    const uint32_t rate = 1000000000, frames = 200;
    std::string wav = "RIFF";
    // The RIFF size counts what follows it: 36 bytes of headers and 400 of samples, 436 in all.
    le(wav, 36 + frames * 2, 4);
    wav += "WAVEfmt ";
    le(wav, 16, 4);
    le(wav, 1, 2);  // PCM, one channel, 16 bits
    le(wav, 1, 2);
    le(wav, rate, 4);
    le(wav, rate * 2, 4);
    le(wav, 2, 2);
    le(wav, 16, 2);
    wav += "data";
    le(wav, frames * 2, 4);
    wav += std::string(frames * 2, '\x10');
    const std::string path = testsupport::FixturePath("r_1ghz.wav");
    std::ofstream(path, std::ios::binary) << wav;

    qtmlread::OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    const qtmlread::DecompressedSound sound = qtmlread::DecompressFirstSoundTrack(m.movie());
    EXPECT_EQ(sound.error, badFormat);
    EXPECT_EQ(sound.fills, 0) << "refused when the conversion begins, before any sample is read";
    EXPECT_TRUE(sound.pcm.empty());
}

TEST(SoundConverter, SmallOutputBuffersGetEverythingInTurn) {
    ASSERT_EQ(InitializeQTML(0), noErr);
    ASSERT_EQ(EnterMovies(), noErr);
    std::vector<int16_t> source(1000);
    // Runs from -30000 to 999 * 61 - 30000 = 30939, inside 16 bits and without a repeated value,
    // so a lost, doubled or misplaced sample shows.
    for (size_t i = 0; i < source.size(); ++i) source[i] = int16_t(i * 61 - 30000);
    SoundComponentData format = {0, kSoundNotCompressed, 1, 16, 8000u << 16, 0, nullptr, 0};
    SoundConverter sc = nullptr;
    ASSERT_EQ(SoundConverterOpen(&format, &format, &sc), noErr);
    ASSERT_EQ(SoundConverterBeginConversion(sc), noErr);
    PlainSource plain{format};
    plain.data.sampleCount = int32_t(source.size());
    plain.data.buffer = reinterpret_cast<Byte *>(source.data());

    std::vector<int16_t> out;
    int16_t block[150];  // 300 bytes: the source takes four fills
    // The 1000 frames leave as six full blocks of 150 and one of 100, and the empty eighth ends
    // the loop. The limit of 20 calls keeps a converter that never runs dry from hanging the test.
    for (int calls = 0; calls < 20; ++calls) {
        uint32_t bytes = 0, frames = 0, flags = 0;
        ASSERT_EQ(SoundConverterFillBuffer(sc, PlainSource::Fill, &plain, block, sizeof block, &bytes, &frames,
                                           &flags), noErr);
        ASSERT_EQ(bytes, frames * 2);
        out.insert(out.end(), block, block + frames);
        if (bytes == 0) {
            EXPECT_EQ(flags & kSoundConverterHasLeftOverData, 0u);
            break;
        }
        // While decoded frames remain, every buffer is full and says so.
        if (out.size() < source.size()) {
            EXPECT_EQ(bytes, sizeof block);
            EXPECT_NE(flags & kSoundConverterHasLeftOverData, 0u);
        }
    }
    EXPECT_EQ(out, source);  // 'NONE' to 'NONE' keeps every sample
    // Starting from 1, frames can only read 0 if SoundConverterEndConversion writes it: nothing is
    // left to flush.
    uint32_t frames = 1, bytes = 1;
    EXPECT_EQ(SoundConverterEndConversion(sc, block, &frames, &bytes), noErr);
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(SoundConverterClose(sc), noErr);
    ExitMovies();
    TerminateQTML();
}

TEST(SoundConverter, RefusesWhatItCannotMake) {
    ASSERT_EQ(InitializeQTML(0), noErr);
    ASSERT_EQ(EnterMovies(), noErr);
    SoundComponentData in = {0, QT_FOURCC('z', 'z', 'z', 'z'), 2, 16, 44100u << 16, 0, nullptr, 0};
    SoundComponentData out = in;
    out.format = kSoundNotCompressed;
    SoundConverter sc = nullptr;
    EXPECT_NE(SoundConverterOpen(&in, &out, &sc), noErr);
    EXPECT_EQ(sc, nullptr);

    in.format = k16BitBigEndianFormat;
    ASSERT_EQ(SoundConverterOpen(&in, &out, &sc), noErr);
    EXPECT_EQ(SoundConverterSetInfo(sc, QT_FOURCC('x', 'x', 'x', 'x'), nullptr), siUnknownInfoType);
    // Null is what DecompressFirstSoundTrack passes for a description without a 'wave' extension.
    EXPECT_EQ(SoundConverterSetInfo(sc, siDecompressionParams, nullptr), noErr);
    // Filling before the conversion began is an error, not a crash.
    uint32_t bytes = 1, frames = 1, flags = 0;
    char buffer[64];
    EXPECT_NE(SoundConverterFillBuffer(sc, nullptr, nullptr, buffer, sizeof buffer, &bytes, &frames, &flags),
              noErr);
    // The count started at 1, so a failed call too has to set it to 0.
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(SoundConverterClose(sc), noErr);
    ExitMovies();
    TerminateQTML();
}

}  // namespace

// Sound whose codec has no QuickTime format code is described with the code
// the converters know it by ('OggV' for Vorbis, 'FF' and the codec's number
// for the rest), so the converter opens for every format libavcodec decodes.
TEST(SoundConverter, OpensForFormatsWithoutAQuickTimeCode) {
    ASSERT_EQ(InitializeQTML(0), noErr);
    ASSERT_EQ(EnterMovies(), noErr);
    struct Case {
        OSType format;
        bool opens;
    };
    // The last two bytes of an 'FF' code give the low 16 bits of the codec's number, and 0x10000
    // is added: 0x50 and 0x19 make 0x15019. The 'FG' row has the same number bytes and shows that
    // the prefix counts.
    const Case cases[] = {
        {QT_FOURCC('O', 'g', 'g', 'V'), true},
        {QT_FOURCC('F', 'F', 0x50, 0x19), true},   // 0x15019: WavPack
        {QT_FOURCC('F', 'F', 0x00, 0x00), true},   // 0x10000: 16-bit little-endian PCM
        {QT_FOURCC('F', 'F', 0x7F, 0xFF), false},  // no codec has that number
        {QT_FOURCC('F', 'G', 0x50, 0x19), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format);
        SoundComponentData in = {0, c.format, 2, 16, 44100u << 16, 0, nullptr, 0};
        SoundComponentData out = in;
        out.format = kSoundNotCompressed;
        SoundConverter sc = nullptr;
        EXPECT_EQ(SoundConverterOpen(&in, &out, &sc) == noErr, c.opens);
        // A failed open has to leave sc null, which the close below relies on.
        EXPECT_EQ(sc != nullptr, c.opens);
        if (sc) SoundConverterClose(sc);
    }
    ExitMovies();
    TerminateQTML();
}
