// The writer bridge: format codes for host codec ids, the video and sound
// switches, and which halves of the writer a movie gets.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "bridge/writer_bridge.h"
#include "bridge/writer_instance.h"
#include "qt_plugin/codec_ids.h"
#include "hostav/codec_ids.h"

#include "tests/common/fixtures/movie_checks.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr uint32_t kY420 = QT_FOURCC('y', '4', '2', '0');
constexpr uint32_t kNone = QT_FOURCC('N', 'O', 'N', 'E');
constexpr uint32_t kQdm2 = QT_FOURCC('Q', 'D', 'M', '2');

TEST(WriterBridgeFormats, SourceFormatsAndDefaultsForIdsWithoutAFormat) {
    struct Case {
        int32_t id;
        uint32_t video, audio;
    } cases[] = {
        {-1, kY420, kNone},
        {CODEC_ID_MPEG4_QT, kY420, kQdm2},
        {CODEC_ID_MPEG4AAC_QT, kY420, kQdm2},
        // An id of the other kind leaves this kind at its default.
        {CODEC_ID_JPEG, QT_FOURCC('j', 'p', 'e', 'g'), kQdm2},
        {CODEC_ID_PCM_S16BE, kY420, QT_FOURCC('t', 'w', 'o', 's')},
        {CODEC_ID_NONE, kY420, kQdm2},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(qt_video_fourcc(c.id), c.video) << c.id;
        EXPECT_EQ(qt_audio_fourcc(c.id), c.audio) << c.id;
    }
}

class WriterBridge : public testing::Test {
protected:
    scratch::Folder dir_{"bridge"};

    void Create(const std::string &name) {
        ASSERT_EQ(qt_writer_create(dir_.File(name).c_str()), 0);
        EXPECT_EQ(qt_writer_bytes_written(), 0);
        EXPECT_EQ(g_videoEnabled, 0);
        EXPECT_EQ(g_audioEnabled, 0);
    }
    static void DescribeVideo(int32_t width, int32_t height) {
        qt_writer_set_video_size(width, height);
        qt_writer_set_video_format(24, 600, kY420, qt_video_fourcc(14));
    }
    static void DescribeSound() {
        qt_writer_set_audio_input(2, 44100, 16);
        qt_writer_set_audio_output(2, 44100, 16);
        qt_writer_set_audio_formats(kNone, qt_audio_fourcc(76));
    }
};

TEST_F(WriterBridge, TheLastSetterOfAKindDecidesItsSwitch) {
    Create("switches.mov");
    qt_writer_set_video_size(0, 480);
    EXPECT_EQ(g_videoEnabled, 0);
    qt_writer_set_video_format(24, 600, kY420, kY420);
    EXPECT_EQ(g_videoEnabled, 1);
    qt_writer_set_video_format(0, 600, kY420, kY420);
    EXPECT_EQ(g_videoEnabled, 0);

    qt_writer_set_audio_input(2, 44100, 16);
    EXPECT_EQ(g_audioEnabled, 0);  // the input alone never switches it on
    qt_writer_set_audio_output(2, 44100, 16);
    EXPECT_EQ(g_audioEnabled, 1);
    qt_writer_set_audio_output(0, 44100, 16);
    EXPECT_EQ(g_audioEnabled, 0);
    qt_writer_set_audio_input(2, 0, 16);
    EXPECT_EQ(g_audioEnabled, 0);
    qt_writer_close();
}

TEST_F(WriterBridge, WritesOfAKindThatIsOffWriteNothing) {
    Create("off.mov");
    DescribeVideo(64, 48);
    int32_t accepted = -7;
    ASSERT_EQ(qt_writer_begin(&accepted, 0), 0);
    EXPECT_EQ(accepted, -7);  // no sound: the count is left alone
    EXPECT_EQ(g_audioFramesPerBlock, 0u);
    const auto pcm = movies::MakePcm(1024, 2, 44100);
    int32_t count = 4096;
    EXPECT_EQ(qt_writer_write_audio(reinterpret_cast<const uint8_t *>(pcm.data()), &count), 0);
    EXPECT_EQ(qt_writer_bytes_written(), 0);
    const auto picture = movies::MakeI420(64, 48, 0);
    count = int32_t(picture.size());
    EXPECT_EQ(qt_writer_write_video(picture.data(), &count), 0);
    EXPECT_EQ(qt_writer_end(), 0);
    qt_writer_close();
    const auto streams = ffref::ProbeStreams(dir_.File("off.mov"));
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codecType, "video");
}

TEST_F(WriterBridge, ASoundOnlyMovieAfterAMovieWithVideoHasNoVideoTrack) {
    Create("first.mov");
    DescribeVideo(64, 48);
    DescribeSound();
    int32_t accepted = 0;
    ASSERT_EQ(qt_writer_begin(&accepted, 4096), 0);
    EXPECT_EQ(accepted, 4096);
    EXPECT_EQ(g_audioFramesPerBlock, 1024u);
    const auto picture = movies::MakeI420(64, 48, 0);
    int32_t count = int32_t(picture.size());
    EXPECT_EQ(qt_writer_write_video(picture.data(), &count), 0);
    EXPECT_EQ(qt_writer_bytes_written(), count);
    const auto pcm = movies::MakePcm(1024, 2, 44100);
    count = 4096;
    EXPECT_EQ(qt_writer_write_audio(reinterpret_cast<const uint8_t *>(pcm.data()), &count), 0);
    EXPECT_EQ(qt_writer_end(), 0);
    qt_writer_close();

    Create("second.mov");
    DescribeSound();
    ASSERT_EQ(qt_writer_begin(&accepted, 4096), 0);
    // A video write with the video off is dropped.
    count = int32_t(picture.size());
    EXPECT_EQ(qt_writer_write_video(picture.data(), &count), 0);
    count = 4096;
    EXPECT_EQ(qt_writer_write_audio(reinterpret_cast<const uint8_t *>(pcm.data()), &count), 0);
    EXPECT_EQ(count, 4096);
    EXPECT_EQ(qt_writer_bytes_written(), 4096);
    EXPECT_EQ(qt_writer_end(), 0);
    qt_writer_close();

    const auto first = ffref::ProbeStreams(dir_.File("first.mov"));
    EXPECT_EQ(first.size(), 2u);
    const auto second = ffref::ProbeStreams(dir_.File("second.mov"));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].codecType, "audio");
    EXPECT_EQ(second[0].durationTs, 1024);
}

// The movie resource first is asked before create and holds for that movie
// only: close forgets it.
TEST_F(WriterBridge, TheMovieResourceFirstHoldsForOneMovie) {
    const auto secondAtom = [this](const std::string &name) {
        const auto bytes = testsupport::ReadFile(dir_.File(name));
        if (bytes.size() < 8) return std::string();
        const size_t first = size_t(bytes[0]) << 24 | size_t(bytes[1]) << 16 |
                             size_t(bytes[2]) << 8 | bytes[3];
        if (first + 8 > bytes.size()) return std::string();
        return std::string(bytes.begin() + long(first) + 4, bytes.begin() + long(first) + 8);
    };
    const auto picture = movies::MakeI420(64, 48, 0);
    for (const char *name : {"first.mov", "second.mov"}) {
        if (std::string(name) == "first.mov") qt_writer_set_movie_first(1);
        Create(name);
        DescribeVideo(64, 48);
        int32_t accepted = 0;
        ASSERT_EQ(qt_writer_begin(&accepted, 0), 0);
        int32_t count = int32_t(picture.size());
        EXPECT_EQ(qt_writer_write_video(picture.data(), &count), 0);
        EXPECT_EQ(qt_writer_end(), 0);
        EXPECT_EQ(qt_writer_close(), 0);
    }
    EXPECT_EQ(secondAtom("first.mov"), "moov");
    EXPECT_NE(secondAtom("second.mov"), "moov");
    EXPECT_EQ(scratch::ListDir(dir_.path()).size(), 2u);
}

TEST_F(WriterBridge, AFailedWriteIsReportedOnItsOwnLine) {
    Create("failed.mov");
    DescribeVideo(64, 48);
    int32_t accepted = 0;
    ASSERT_EQ(qt_writer_begin(&accepted, 0), 0);
    const auto picture = movies::MakeI420(64, 48, 0);
    int32_t count = int32_t(picture.size()) - 1;
    CaptureStdout();
    EXPECT_NE(qt_writer_write_video(picture.data(), &count), 0);
    const std::string printed = GetCapturedStdout();
    EXPECT_NE(printed.find("video encoder error! \n"), std::string::npos) << printed;
    EXPECT_EQ(qt_writer_end(), 0);
    qt_writer_close();
}

// The running total is 64-bit: movies past 2 GiB keep counting instead of
// wrapping into negative positions.
TEST_F(WriterBridge, TheByteCountGoesPast2GiB) {
    Create("large.mov");
    DescribeVideo(64, 48);
    int32_t accepted = 0;
    ASSERT_EQ(qt_writer_begin(&accepted, 0), 0);
    g_writer.bytesWritten = INT32_MAX - 10;
    const auto picture = movies::MakeI420(64, 48, 0);
    int32_t count = int32_t(picture.size());
    ASSERT_EQ(qt_writer_write_video(picture.data(), &count), 0);
    EXPECT_EQ(qt_writer_bytes_written(), int64_t(INT32_MAX) - 10 + count);
    EXPECT_EQ(qt_writer_end(), 0);
    qt_writer_close();
}

// A video half whose end fails must not leave the sound out of the movie.
TEST_F(WriterBridge, TheSoundIsEndedEvenWhenTheVideoEndFails) {
    Create("sound-kept.mov");
    DescribeSound();
    int32_t accepted = 0;
    ASSERT_EQ(qt_writer_begin(&accepted, 4096), 0);
    const auto pcm = movies::MakePcm(1024, 2, 44100);
    int32_t count = 4096;
    ASSERT_EQ(qt_writer_write_audio(reinterpret_cast<const uint8_t *>(pcm.data()), &count), 0);
    // A video half that was never begun: its end fails.
    g_videoEnabled = 1;
    CaptureStdout();
    EXPECT_NE(qt_writer_end(), 0);
    GetCapturedStdout();
    qt_writer_close();
    const auto streams = ffref::ProbeStreams(dir_.File("sound-kept.mov"));
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codecType, "audio");
    EXPECT_EQ(streams[0].durationTs, 1024);
}

}  // namespace
