// Sound compression: packet geometry, opening converters, block sizes and
// the conversion of whole packets with the remainder kept for the next call.
#include "tests/qtml/support/write_support.h"

#include "quicktime/QuickTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The test framework builds a new fixture object for each test, so no converter result or library
// state held in it carries over to the next one.
class WriteSound : public ::testing::Test {
protected:
    wtest::QuickTimeStarted started_;

    // Opens a converter from 16-bit uncompressed sound to the given format. The output is a copy
    // of the input with just the format changed, so rate and channel count are equal on both
    // sides. The caller closes the converter; when opening fails, the tests expect null here and
    // the error in lastOpen_.
    SoundConverter Open(OSType format, int16_t channels, int32_t rate = 44100) {
        // The rate is 16.16 fixed point. 44100 shifted by 16 is 2890137600, too large for a signed
        // 32-bit value, hence the unsigned type before the shift.
        SoundComponentData input = {0, kSoundNotCompressed, channels, 16,
                                    UnsignedFixed(rate) << 16, 0, nullptr, 0};
        SoundComponentData output = input;
        output.format = format;
        SoundConverter sc = nullptr;
        lastOpen_ = SoundConverterOpen(&input, &output, &sc);
        return sc;
    }
    // Kept beside the returned converter so that a test can check both the error and the pointer.
    OSErr lastOpen_ = noErr;
};

// bytesPerPacket counts one channel and bytesPerFrame all of them: stereo IMA has 34 and 68.
// bytesPerSample is the width of the uncompressed sample, so it is 2 even for the compressed
// formats.
struct GeometryCase {
    OSType format;
    int16_t channels;
    int16_t compressionID;
    uint16_t samplesPerPacket, bytesPerPacket, bytesPerFrame, bytesPerSample;
};

// The counts tie together as bytesPerFrame = bytesPerPacket * channels, as in stereo MACE 6:1 with
// 1 * 2 = 2. The variable-rate format breaks this: it has 2048 samples to a packet but no fixed
// size, so both byte counts are 0.
TEST_F(WriteSound, CompressionInfoGivesEachFormatsPacketGeometry) {
    const GeometryCase cases[] = {
        {kSoundNotCompressed, 2, notCompressed, 1, 2, 4, 2},
        {k16BitBigEndianFormat, 2, notCompressed, 1, 2, 4, 2},
        {k16BitLittleEndianFormat, 1, notCompressed, 1, 2, 2, 2},
        {kULawCompression, 2, fixedCompression, 1, 1, 2, 2},
        {kALawCompression, 1, fixedCompression, 1, 1, 1, 2},
        {kIMACompression, 2, fixedCompression, 64, 34, 68, 2},
        {kMACE3Compression, 1, fixedCompression, 6, 2, 2, 2},
        {kMACE6Compression, 2, fixedCompression, 6, 1, 2, 2},
        {kQDesign2Compression, 2, variableCompression, 2048, 0, 0, 2},
    };
    for (const GeometryCase &c : cases) {
        CompressionInfo info = {};
        // The same compression ID is passed for each format, while the one that comes back depends
        // on the format: not compressed, fixed or variable.
        ASSERT_EQ(GetCompressionInfo(fixedCompression, c.format, c.channels, 16, &info), noErr)
            << std::hex << c.format;
        // Copied out of the packed record before gtest takes references.
        const OSType format = info.format;
        const int32_t recordSize = info.recordSize;
        const int compressionID = info.compressionID, samplesPerPacket = info.samplesPerPacket,
                  bytesPerPacket = info.bytesPerPacket, bytesPerFrame = info.bytesPerFrame,
                  bytesPerSample = info.bytesPerSample;
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(recordSize, int32_t(sizeof info));
        EXPECT_EQ(compressionID, c.compressionID) << std::hex << c.format;
        EXPECT_EQ(samplesPerPacket, c.samplesPerPacket) << std::hex << c.format;
        EXPECT_EQ(bytesPerPacket, c.bytesPerPacket) << std::hex << c.format;
        EXPECT_EQ(bytesPerFrame, c.bytesPerFrame) << std::hex << c.format;
        EXPECT_EQ(bytesPerSample, c.bytesPerSample) << std::hex << c.format;
    }
    CompressionInfo info;
    // An unknown format has its own error, apart from the one for a bad argument such as zero
    // channels or no record to fill.
    EXPECT_EQ(GetCompressionInfo(fixedCompression, QT_FOURCC('a', 'b', 'c', 'd'), 2, 16, &info),
              badFormat);
    EXPECT_EQ(GetCompressionInfo(fixedCompression, kIMACompression, 0, 16, &info), paramErr);
    EXPECT_EQ(GetCompressionInfo(fixedCompression, kIMACompression, 2, 16, nullptr), paramErr);
}

// Opens each format that can be encoded and asks the converter about itself, then checks that
// formats without an encoder, and MACE with three channels, give an error and a null converter.
TEST_F(WriteSound, OnlyFormatsWithAnEncoderOpen) {
    const OSType encodable[] = {k16BitBigEndianFormat, k16BitLittleEndianFormat,
                                kULawCompression,      kALawCompression,
                                kIMACompression,       kMACE3Compression,
                                kMACE6Compression};
    for (OSType format : encodable) {
        SoundConverter sc = Open(format, 2);
        EXPECT_EQ(lastOpen_, noErr) << std::hex << format;
        // The calls below need a converter, so a null one ends the test instead of being passed
        // on.
        ASSERT_NE(sc, nullptr);
        CompressionInfo info = {};
        EXPECT_EQ(SoundConverterGetInfo(sc, siCompressionFactor, &info), noErr);
        const OSType reported = info.format;
        EXPECT_EQ(reported, format);
        // None of them has compression parameters to store.
        Handle params = reinterpret_cast<Handle>(1);
        // The handle starts as a non-null dummy. Finding it null afterwards proves that the
        // failing call cleared it, so a caller that overlooks the error doesn't hold a stray
        // handle.
        EXPECT_NE(SoundConverterGetInfo(sc, siCompressionParams, &params), noErr);
        EXPECT_EQ(params, nullptr);
        int16_t channels = 2;
        // The channel count is fixed when the converter opens: setting the same count succeeds,
        // and any change, here from 2 to 1, is refused.
        EXPECT_EQ(SoundConverterSetInfo(sc, siCompressionChannels, &channels), noErr);
        channels = 1;
        EXPECT_NE(SoundConverterSetInfo(sc, siCompressionChannels, &channels), noErr);
        EXPECT_EQ(SoundConverterClose(sc), noErr);
    }
    const OSType missing[] = {kQDesignCompression, QT_FOURCC('a', 'b', 'c', 'd')};
    for (OSType format : missing) {
        SoundConverter sc = Open(format, 2);
        EXPECT_NE(lastOpen_, noErr) << std::hex << format;
        EXPECT_EQ(sc, nullptr);
    }
    // MACE is played in one or two channels only.
    for (OSType format : {kMACE3Compression, kMACE6Compression}) {
        SoundConverter sc = Open(format, 3);
        EXPECT_NE(lastOpen_, noErr) << std::hex << format;
        EXPECT_EQ(sc, nullptr);
    }
}

TEST_F(WriteSound, OpenFailsWhileNotStarted) {
    // Undoes the start-up in reverse order, movies first and then the layer beneath them.
    ExitMovies();
    TerminateQTML();
    SoundConverter sc = Open(k16BitBigEndianFormat, 2);
    EXPECT_NE(lastOpen_, noErr);
    EXPECT_EQ(sc, nullptr);
    // Starts both again, so the fixture is torn down in the state it was set up in.
    InitializeQTML(0);
    EnterMovies();
}

// A target in bytes of PCM and what should fit in it. Here frames counts PCM sample frames,
// whereas the conversion calls in the tests below report packets under that name.
struct BufferCase {
    OSType format;
    int16_t channels;
    uint32_t target;
    bool accepted;
    uint32_t frames, outputBytes;
};

// The target is divided into PCM frames, then rounded down to whole packets. For stereo IMA, 4096
// bytes are 1024 frames of 4 bytes, which make 16 packets of 64 frames, or 16 * 68 bytes out. A
// target that splits a frame, is zero or holds too few packets is refused, not rounded.
TEST_F(WriteSound, BufferSizesTakeTheWholePacketsOfWholeFrames) {
    const BufferCase cases[] = {
        {k16BitBigEndianFormat, 2, 4096, true, 1024, 4096},
        {k16BitLittleEndianFormat, 1, 4098, true, 2049, 4098},
        {kULawCompression, 2, 4096, true, 1024, 2048},
        {kALawCompression, 1, 20480, true, 10240, 10240},
        {kIMACompression, 2, 4096, true, 1024, 16 * 68},
        {kIMACompression, 1, 4096, true, 2048, 32 * 34},
        // Whole packets of the target: 1000 frames hold 15 of 64, 100 one.
        {kIMACompression, 2, 4000, true, 960, 15 * 68},
        {kIMACompression, 2, 2 * 2 * 100, true, 64, 68},
        {kIMACompression, 2, 2 * 2 * 63, false, 0, 0},  // less than a packet
        // 1024 frames, as the host asks, give 170 packets of 6.
        {kMACE3Compression, 1, 2048, true, 1020, 170 * 2},
        {kMACE3Compression, 2, 4096, true, 1020, 170 * 4},
        {kMACE6Compression, 2, 4096, true, 1020, 170 * 2},
        {kMACE6Compression, 1, 2 * 5, false, 0, 0},
        // MACE holds back two packets it looks ahead at: a block holds three.
        {kMACE3Compression, 1, 2 * 12, false, 0, 0},
        {kMACE3Compression, 1, 2 * 18, true, 18, 3 * 2},
        {k16BitBigEndianFormat, 2, 4097, false, 0, 0},  // not whole frames
        {kIMACompression, 2, 4002, false, 0, 0},
        {k16BitBigEndianFormat, 2, 0, false, 0, 0},
    };
    for (const BufferCase &c : cases) {
        SoundConverter sc = Open(c.format, c.channels);
        ASSERT_NE(sc, nullptr);
        uint32_t frames = 0, inputBytes = 0, outputBytes = 0;
        const OSErr err =
            SoundConverterGetBufferSizes(sc, c.target, &frames, &inputBytes, &outputBytes);
        // Just success or failure is compared, so the exact error code for a refused target is
        // left open.
        EXPECT_EQ(err == noErr, c.accepted) << std::hex << c.format << std::dec << " " << c.target;
        if (c.accepted) {
            EXPECT_EQ(frames, c.frames);
            // The input size follows from the rounded frames and can be below the target: stereo
            // MACE takes 1020 * 4 = 4080 bytes of 4096.
            EXPECT_EQ(inputBytes, c.frames * 2 * uint32_t(c.channels));
            EXPECT_EQ(outputBytes, c.outputBytes);
        }
        SoundConverterClose(sc);
    }
}

// MACE keeps partial packets and the two whole ones it looked ahead at; the
// end codes them with the last, padded one.
TEST_F(WriteSound, MaceHoldsBackWhatItLooksAheadAtUntilTheEnd) {
    for (OSType format : {kMACE3Compression, kMACE6Compression}) {
        SoundConverter sc = Open(format, 2);
        ASSERT_NE(sc, nullptr);
        // Bytes of one packet over both channels: MACE 3:1 stores 2 for each channel, MACE 6:1
        // stores 1.
        const uint32_t frameBytes = format == kMACE3Compression ? 4 : 2;
        ASSERT_EQ(SoundConverterBeginConversion(sc), noErr);
        std::vector<int16_t> pcm(2 * 100, 1000);
        // Room for the whole result. 100 frames are 16 packets of 6 and 4 frames over, which
        // padding turns into a 17th.
        std::vector<char> out(17 * frameBytes);
        uint32_t frames = 0, bytes = 0;
        // 100 frames: 16 whole packets, 14 given out.
        ASSERT_EQ(SoundConverterConvertBuffer(sc, pcm.data(), 100, out.data(), &frames, &bytes),
                  noErr);
        // The count is in packets: 16 are complete, and the last 2 wait because coding them needs
        // the sound that follows.
        EXPECT_EQ(frames, 14u);
        EXPECT_EQ(bytes, 14 * frameBytes);
        ASSERT_EQ(SoundConverterEndConversion(sc, out.data(), &frames, &bytes), noErr);
        EXPECT_EQ(frames, 3u);  // 2 held back, and 4 frames completed with silence
        EXPECT_EQ(bytes, 3 * frameBytes);
        EXPECT_EQ(SoundConverterClose(sc), noErr);
    }
}

// IMA needs no look-ahead, so a packet comes out as soon as its 64 frames are there. The frames
// left over carry into the next call, and the test follows that count through two conversions with
// one converter.
TEST_F(WriteSound, ImaKeepsPartialPacketsAndPadsTheLastOne) {
    SoundConverter sc = Open(kIMACompression, 2);
    ASSERT_NE(sc, nullptr);
    ASSERT_EQ(SoundConverterBeginConversion(sc), noErr);
    std::vector<int16_t> pcm(2 * 200, 1000);
    std::vector<char> out(4 * 68);
    uint32_t frames = 0, bytes = 0;
    // 100 frames: one packet now, 36 frames held back.
    ASSERT_EQ(SoundConverterConvertBuffer(sc, pcm.data(), 100, out.data(), &frames, &bytes), noErr);
    EXPECT_EQ(frames, 1u);
    EXPECT_EQ(bytes, 68u);
    // 36 + 28 frames make the second packet exactly.
    ASSERT_EQ(SoundConverterConvertBuffer(sc, pcm.data(), 28, out.data(), &frames, &bytes), noErr);
    EXPECT_EQ(frames, 1u);
    EXPECT_EQ(bytes, 68u);
    // Nothing is left over after 128 frames, so the end writes no packet of pure padding.
    ASSERT_EQ(SoundConverterEndConversion(sc, out.data(), &frames, &bytes), noErr);
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(bytes, 0u);

    // The same converter can begin again once it has ended. With just 10 frames the conversion
    // call succeeds but gives nothing, and the end fills up the other 54 to write one full packet.
    ASSERT_EQ(SoundConverterBeginConversion(sc), noErr);
    ASSERT_EQ(SoundConverterConvertBuffer(sc, pcm.data(), 10, out.data(), &frames, &bytes), noErr);
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(bytes, 0u);
    ASSERT_EQ(SoundConverterEndConversion(sc, out.data(), &frames, &bytes), noErr);
    EXPECT_EQ(frames, 1u);
    EXPECT_EQ(bytes, 68u);
    SoundConverterClose(sc);
}

TEST_F(WriteSound, PcmConvertsEveryFrameInTheStoredByteOrder) {
    // Values whose two bytes differ, so a swapped order shows: -2 is stored as ff fe in big-endian
    // and fe ff in little-endian. The last two are the ends of the 16-bit range.
    const std::vector<int16_t> pcm = {0x0102, -2, 0x7fff, -0x8000};
    struct Case {
        OSType format;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {k16BitBigEndianFormat, {0x01, 0x02, 0xff, 0xfe, 0x7f, 0xff, 0x80, 0x00}},
        {k16BitLittleEndianFormat, {0x02, 0x01, 0xfe, 0xff, 0xff, 0x7f, 0x00, 0x80}},
    };
    for (const Case &c : cases) {
        SoundConverter sc = Open(c.format, 2);
        ASSERT_NE(sc, nullptr);
        ASSERT_EQ(SoundConverterBeginConversion(sc), noErr);
        // Two stereo frames are four samples of 2 bytes, which fill these 8 bytes exactly.
        std::vector<uint8_t> out(8);
        uint32_t frames = 0, bytes = 0;
        ASSERT_EQ(SoundConverterConvertBuffer(sc, pcm.data(), 2, out.data(), &frames, &bytes),
                  noErr);
        EXPECT_EQ(frames, 2u);
        EXPECT_EQ(bytes, 8u);
        EXPECT_EQ(out, c.bytes);
        // A PCM packet is a single frame, so there is never a partial one for the end to write.
        ASSERT_EQ(SoundConverterEndConversion(sc, out.data(), &frames, &bytes), noErr);
        EXPECT_EQ(bytes, 0u);
        SoundConverterClose(sc);
    }
}

TEST_F(WriteSound, ExtensionsFollowTheDescriptionAndAreCounted) {
    // The handle starts zeroed, so just the size and version have to be filled in. The size must
    // match the handle before an extension is added, as the last check shows.
    Handle desc = NewHandleClear(sizeof(SoundDescriptionV1));
    auto descH = reinterpret_cast<SoundDescriptionHandle>(desc);
    (*descH)->descSize = sizeof(SoundDescriptionV1);
    (*descH)->version = 1;
    Handle wave = NewHandle(5);
    std::memcpy(*wave, "abcde", 5);
    ASSERT_EQ(AddSoundDescriptionExtension(descH, wave, siDecompressionParams), noErr);
    // Read through the handle after the call, because growing a handle can move its block and
    // leave earlier pointers stale.
    const int32_t descSize = (*descH)->descSize;
    // The extension adds an 8-byte header, size and type, to the 5 bytes of data. The odd total of
    // 13 isn't padded.
    EXPECT_EQ(descSize, int32_t(sizeof(SoundDescriptionV1) + 8 + 5));
    ASSERT_EQ(GetHandleSize(desc), Size(sizeof(SoundDescriptionV1) + 8 + 5));
    // The atom as the file holds it: big-endian size 13, 'wave', the data.
    const uint8_t *atom = reinterpret_cast<uint8_t *>(*desc) + sizeof(SoundDescriptionV1);
    const uint8_t expected[13] = {0, 0, 0, 13, 'w', 'a', 'v', 'e', 'a', 'b', 'c', 'd', 'e'};
    EXPECT_EQ(std::vector<uint8_t>(atom, atom + 13), std::vector<uint8_t>(expected, expected + 13));
    // One extension of a type.
    EXPECT_NE(AddSoundDescriptionExtension(descH, wave, siDecompressionParams), noErr);
    // A description whose size claims more than its handle holds is refused.
    (*descH)->descSize = 1000;
    // A new type is used here, so the refusal can't come from the rule against duplicates.
    EXPECT_NE(AddSoundDescriptionExtension(descH, wave, QT_FOURCC('x', 'x', 'x', 'x')), noErr);
    // Adding the extension leaves wave with the test, which disposes of both handles.
    DisposeHandle(wave);
    DisposeHandle(desc);
}

}  // namespace
