// Reading through the input format "qt" where QuickTime 7 and the QuickTime
// services here differ: extensions come as the file's bytes ('enda' one
// big-endian flag, 'pasp' two big-endian spacings, which the services' own
// tests check), and the sound converters may behave as QuickTime 7's, which
// keep no rate above 65535 Hz unresampled and tell nothing of restarts. The
// host is handed what the file holds either way.
#include "qt_plugin/plugin_records.h"
#include "platform/qtml/qtml_testing.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testsupport::MakeFixture;

class ReadConventions : public ::testing::Test {
protected:
    void TearDown() override {
        Close();
        QTMLTestSetQuickTime7SoundConverters(0);
    }

    int Open(const std::string &path) {
        Close();
        s_ = av_alloc_format_context();
        strncpy(s_->filename, path.c_str(), sizeof s_->filename - 1);
        const int result = qt_demuxer.read_header(s_, nullptr);
        open_ = result == 0;
        return result;
    }

    void Close() {
        if (open_) qt_demuxer.read_close(s_);
        if (s_) av_free_format_context(s_);
        s_ = nullptr;
        open_ = false;
    }

    AVCodecContext *Codec(CodecType type) const {
        for (unsigned i = 0; i < s_->nb_streams; ++i)
            if (s_->streams[i]->codec->codec_type == type) return s_->streams[i]->codec;
        return nullptr;
    }

    struct Sound {
        int64_t firstStart = -1;  // µs
        int64_t end = -1;         // µs, where the last packet ends
        int64_t frames = 0;
        std::vector<uint8_t> pcm;
    };

    // The sound packets from here to the end.
    Sound ReadSound() {
        Sound sound;
        const AVCodecContext *codec = Codec(CODEC_TYPE_AUDIO);
        const int frameBytes = codec ? codec->channels * 2 : 0;
        for (int call = 0; call < 100000 && frameBytes > 0; ++call) {
            AVPacket pkt{};
            pkt.stream_index = -7;
            const int result = qt_demuxer.read_packet(s_, &pkt);
            if (result == -1) break;
            EXPECT_EQ(result, 0);
            if (result != 0) break;
            if (pkt.stream_index < 0 || s_->streams[pkt.stream_index]->codec != codec) continue;
            if (sound.firstStart < 0) sound.firstStart = pkt.pts;
            sound.end = pkt.pts + pkt.duration;
            sound.frames += pkt.size / frameBytes;
            sound.pcm.insert(sound.pcm.end(), pkt.data, pkt.data + pkt.size);
        }
        return sound;
    }

    AVFormatContext *s_ = nullptr;
    bool open_ = false;
};

TEST_F(ReadConventions, LittleEndianSoundIsToldByItsEndaFlag) {
    const struct {
        const char *name;
        const char *codec;
        int bits;
        int littleEndian;
    } cases[] = {
        {"rc-s24le.mov", "pcm_s24le", 24, 1},
        {"rc-s32le.mov", "pcm_s32le", 32, 1},
        {"rc-s24be.mov", "pcm_s24be", 24, 0},
        {"rc-s32be.mov", "pcm_s32be", 32, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Open(MakeFixture(c.name, std::string("-f lavfi -i sine=r=8000 -t 0.2 -c:a ") +
                                               c.codec)),
                  0);
        const AVCodecContext *audio = Codec(CODEC_TYPE_AUDIO);
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->bits_per_sample, c.bits);
        EXPECT_EQ(audio->sample_little_endian, c.littleEndian);
    }
}

TEST_F(ReadConventions, PixelAspectIsReadFromTheFilesBytes) {
    ASSERT_EQ(Open(MakeFixture("rc-ntsc-wide.mov", "-f lavfi -i testsrc2=size=64x48:rate=25 "
                                                   "-t 0.2 -vf setsar=40/33 -c:v mpeg4")),
              0);
    const AVCodecContext *video = Codec(CODEC_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->sample_aspect_ratio.num, 40);
    EXPECT_EQ(video->sample_aspect_ratio.den, 33);
}

// 96 kHz sound is described at 48000 Hz (a 16.16 rate holds no more). This
// platform's converters keep its own rate when asked for rate 0; QuickTime
// 7's take none but a 16.16 rate, and the sound then comes at 48000 Hz,
// as the host is told.
TEST_F(ReadConventions, SoundAbove65535HzIsDeliveredAtARateTheConverterKeeps) {
    const std::string path = MakeFixture("rc-96k.mov", "-f lavfi -i sine=f=1000:r=96000 -t 0.3 "
                                                       "-c:a pcm_s16le");
    const struct {
        int asQuickTime7;
        int rate;
        int64_t frames;
    } cases[] = {
        {0, 96000, 28800},
        {1, 48000, 14400},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asQuickTime7);
        QTMLTestSetQuickTime7SoundConverters(c.asQuickTime7);
        ASSERT_EQ(Open(path), 0);
        const AVCodecContext *audio = Codec(CODEC_TYPE_AUDIO);
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->sample_rate, c.rate);
        EXPECT_EQ(audio->time_base.num, c.rate);
        const Sound sound = ReadSound();
        EXPECT_NEAR(double(sound.frames), double(c.frames), c.frames * 0.01);
    }
}

// Vorbis gives no sound for the first packet after a restart. This
// platform's converters say so ('rprp', 'slsb', 'sopk'): a seek begins early
// (on Matroska's coarse clock a second early, for each packet's time) and
// the sound is timed from the packets that gave it. QuickTime 7's say
// nothing: the seek still works, begins at the time asked and is timed
// within one packet (2048 frames) of that, and reading from the start is the
// same.
TEST_F(ReadConventions, SoundAfterASeekNeedsNoRestartSelectors) {
    const std::string path =
        MakeFixture("rc-vorbis.webm", "-f lavfi -i sine=f=440:r=48000 -t 2 -c:a libvorbis");
    constexpr int64_t kPacket = 2048 * 1000000LL / 48000;  // µs
    Sound fromStart[2], afterSeek[2];
    for (int asQuickTime7 : {0, 1}) {
        SCOPED_TRACE(asQuickTime7);
        QTMLTestSetQuickTime7SoundConverters(asQuickTime7);
        ASSERT_EQ(Open(path), 0);
        fromStart[asQuickTime7] = ReadSound();
        ASSERT_EQ(qt_demuxer.read_seek(s_, -1, 1370000, 0), 0);
        afterSeek[asQuickTime7] = ReadSound();
        EXPECT_GT(afterSeek[asQuickTime7].frames, 0);
    }
    EXPECT_EQ(fromStart[1].pcm, fromStart[0].pcm);
    EXPECT_LE(std::abs(afterSeek[1].end - afterSeek[0].end), kPacket);
    EXPECT_LE(afterSeek[0].firstStart, 1370000);
    EXPECT_NEAR(double(afterSeek[1].firstStart), 1370000.0, double(kPacket));
    // What each gives from the time asked on is as much sound.
    const int64_t fromTarget0 = afterSeek[0].frames - (1370000 - afterSeek[0].firstStart) * 48 / 1000;
    const int64_t fromTarget1 = afterSeek[1].frames - (1370000 - afterSeek[1].firstStart) * 48 / 1000;
    EXPECT_LE(std::abs(fromTarget1 - fromTarget0), 2048);
}

}  // namespace
