// The writer's codec tables, its Pascal-string copy, and its setters as the
// movies it then writes show them.
#include "writer/QTWriter.h"
#include "qt_plugin/codec_ids.h"
#include "hostav/codec_ids.h"
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/fixtures/movie_checks.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/writer/writer_movies.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// What each listed id stores is walked from the command line's names in
// tests/qt_plugin/test_codec_name_binding.cpp; here, the ids no row lists.
TEST(WriterCodecTables, IdsWithoutARowHaveNoFormat) {
    const struct {
        const char *what;
        int32_t id;
    } unlisted[] = {
        {"none", CODEC_ID_NONE},
        {"the source's own (-1)", -1},
        {"an id between listed ones", CODEC_ID_H263 + 1},
        {"an id between listed ones", CODEC_ID_JPEG + 1},
        {"the module's MPEG-4 pass-through", CODEC_ID_MPEG4_QT},
        {"the module's sound pass-through", CODEC_ID_MPEG4AAC_QT},
        {"a sound id asked as video", CODEC_ID_PCM_S16BE},
        {"data", CODEC_ID_BIN_DATA},
    };
    for (const auto &c : unlisted)
        EXPECT_EQ(CQTWriter::VideoFormatForCodec(c.id), 0u) << "video: " << c.what;

    const struct {
        const char *what;
        int32_t id;
    } unlistedSound[] = {
        {"none", CODEC_ID_NONE},
        {"the source's own (-1)", -1},
        {"an id between listed ones", CODEC_ID_MACE6 + 1},
        {"an id between listed ones", CODEC_ID_PCM_S16LE - 1},
        {"the module's MPEG-4 pass-through", CODEC_ID_MPEG4_QT},
        {"the module's sound pass-through", CODEC_ID_MPEG4AAC_QT},
        {"a video id asked as sound", CODEC_ID_MPEG4},
        {"data", CODEC_ID_BIN_DATA},
    };
    for (const auto &c : unlistedSound)
        EXPECT_EQ(CQTWriter::AudioFormatForCodec(c.id), 0u) << "sound: " << c.what;
}

TEST(WriterPascalString, CopiesAtMost255CharactersBehindALengthByte) {
    // The lengths straddle 255, the largest count that one length byte can hold.
    for (size_t length : {size_t(0), size_t(1), size_t(254), size_t(255), size_t(256), size_t(1000)}) {
        std::string text(length, 'a');
        // The letters repeat every 26 places, so a copy that starts one character off does not
        // compare equal.
        for (size_t i = 0; i < length; ++i) text[i] = char('a' + i % 26);
        unsigned char *copy = CStringToStr255(text.c_str());
        ASSERT_NE(copy, nullptr);
        // 254 stays 254, while 256 and 1000 are both cut to 255.
        const size_t expected = length < 255 ? length : 255;
        EXPECT_EQ(copy[0], expected) << length;
        // The characters start at byte 1 and their number is passed explicitly, so the check does
        // not depend on a terminator.
        EXPECT_EQ(std::string(reinterpret_cast<char *>(copy) + 1, expected), text.substr(0, expected));
        // The copy belongs to the caller, who releases it with free.
        free(copy);
    }
}

// Half a second of sound through a fresh sound track; the track's begin's
// result, and what is stored as ffref::StreamSummary reads it.
struct SoundWritten {
    int begin = 0;
    std::string printed;
    std::string stored;
};

SoundWritten WriteSoundMovie(CQTWriter &writer, const std::string &path,
                             const writertest::SoundSetup &setup) {
    SoundWritten out;
    writertest::DescribeSound(writer, setup);
    EXPECT_EQ(writer.CreateMovie(path.c_str()), 0);
    uint32_t framesPerBlock = 0;
    int32_t accepted = 0;
    CaptureStdout();
    out.begin = writer.BeginAudioTrack(&framesPerBlock, &accepted, 1024 * setup.channels * 2);
    out.printed = GetCapturedStdout();
    if (out.begin == 0) {
        const int frames = 2 * int(framesPerBlock);
        const auto pcm = movies::MakePcm(frames, setup.channels, 8000);
        for (int start = 0; start < frames; start += int(framesPerBlock))
            EXPECT_EQ(writertest::WriteSound(writer, pcm.data() + size_t(start) * setup.channels,
                                             framesPerBlock, setup.channels, framesPerBlock),
                      0);
        EXPECT_EQ(writer.EndAudioTrack(), 0);
    }
    EXPECT_EQ(writer.FinishMovie(), 0);
    out.stored = ffref::StreamSummary(path);
    return out;
}

// A sound description holds its rate as 16.16: 65536 Hz and more would wrap
// into another rate, so such rates, like none at all, are refused when the
// track begins.
TEST(WriterSetters, SoundRatesUpTo65535HzAreStoredAndOthersRefusedAtTheBegin) {
    const struct {
        int32_t hz;
        int begin;
        const char *stored;
    } cases[] = {
        {44100, 0, "audio 2 x 44100 Hz, 2048 samples"},
        {8000, 0, "audio 2 x 8000 Hz, 2048 samples"},
        {65535, 0, "audio 2 x 65535 Hz, 2048 samples"},
        {65536, -1, "no stream"},
        {96000, -1, "no stream"},
        {-44100, -1, "no stream"},
        {0, -1, "no stream"},
    };
    scratch::Folder dir("rates");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hz);
        CQTWriter writer;
        const SoundWritten w = WriteSoundMovie(writer, dir.File("rate.mov"),
                                               {2, c.hz, k16BitBigEndianFormat});
        EXPECT_EQ(w.begin, c.begin);
        EXPECT_EQ(w.printed, c.begin == 0 ? "" : "sound sample rate out of range\n");
        EXPECT_EQ(w.stored, c.stored);
    }
}

// Each sound track begins from the formats it is given, nothing of the one
// before carried over: one writer's second movie holds what a fresh
// writer's would.
TEST(WriterSetters, ASecondSoundTrackStartsFromItsOwnFormats) {
    scratch::Folder dir("second");
    const writertest::SoundSetup first{2, 44100, k16BitBigEndianFormat};
    const writertest::SoundSetup second{1, 22050, kULawCompression};
    CQTWriter reused;
    EXPECT_EQ(WriteSoundMovie(reused, dir.File("first.mov"), first).stored,
              "audio 2 x 44100 Hz, 2048 samples");
    const SoundWritten again = WriteSoundMovie(reused, dir.File("again.mov"), second);
    CQTWriter fresh;
    const SoundWritten once = WriteSoundMovie(fresh, dir.File("fresh.mov"), second);
    EXPECT_EQ(again.begin, 0);
    EXPECT_EQ(again.stored, once.stored);
    EXPECT_EQ(ffref::Ffprobe(dir.File("again.mov"), "stream=codec_tag_string"), "ulaw");
    EXPECT_EQ(ffref::DecodeAudio(dir.File("again.mov")), ffref::DecodeAudio(dir.File("fresh.mov")));
}

}  // namespace

namespace {

TEST(WriterVideoCoding, QuantisersMapToSpatialQualities) {
    const struct {
        int32_t quantiser;
        CodecQ quality;
    } cases[] = {
        {-5, codecMaxQuality}, {0, codecMaxQuality},  {1, codecMaxQuality},
        {2, codecHighQuality}, {3, codecNormalQuality},
        // 21 even steps from normal (512) down to min (0), rounded up.
        {4, 488}, {13, 269}, {14, codecLowQuality}, {15, 220}, {23, 25},
        {24, codecMinQuality}, {31, codecMinQuality},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CQTWriter::SpatialQualityForQuantiser(c.quantiser), c.quality)
            << "quantiser " << c.quantiser;
}

// Twelve pictures in Photo JPEG through a fresh sequence: the packets'
// key flags and the file's size.
struct PicturesWritten {
    std::vector<bool> keys;
    int64_t bytes = 0;
};

PicturesWritten WritePictures(CQTWriter &writer, const std::string &path) {
    writertest::DescribeVideo(writer, {});
    EXPECT_EQ(writer.CreateMovie(path.c_str()), 0);
    EXPECT_EQ(writer.BeginVideoSequence(), 0);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(writertest::WritePicture(writer, movies::MakeI420(64, 48, i)), 0);
    EXPECT_EQ(writer.EndVideoSequence(), 0);
    EXPECT_EQ(writer.FinishMovie(), 0);
    PicturesWritten out;
    for (const auto &p : ffref::ProbePackets(path, "v:0")) out.keys.push_back(p.key);
    out.bytes = movies::FileSize(path);
    return out;
}

// Quality and key-frame interval asked for change the movie; cleared (or an
// interval of no pictures), the next movie is the compressor's default one.
TEST(WriterVideoCoding, ClearingReturnsToTheCompressorsDefaults) {
    scratch::Folder dir("coding");
    CQTWriter fresh;
    const PicturesWritten defaults = WritePictures(fresh, dir.File("defaults.mov"));
    ASSERT_EQ(defaults.keys.size(), 12u);

    CQTWriter writer;
    writer.SetVideoQuality(codecMinQuality);
    writer.SetKeyFrameRate(5);
    const PicturesWritten chosen = WritePictures(writer, dir.File("chosen.mov"));
    EXPECT_LT(chosen.bytes, defaults.bytes);

    writer.SetKeyFrameRate(-3);  // no interval: the default
    writer.ClearVideoCoding();
    const PicturesWritten cleared = WritePictures(writer, dir.File("cleared.mov"));
    EXPECT_EQ(cleared.keys, defaults.keys);
    EXPECT_EQ(cleared.bytes, defaults.bytes);
}

}  // namespace
