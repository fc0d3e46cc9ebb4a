// The output format's callbacks, driven through the host framework's records
// as the host drives them, with the movies read back by ffprobe and ffmpeg.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "hostav/host_framework.h"
#include "qt_plugin/codec_ids.h"
#include "qt_plugin/plugin_records.h"

#include "tests/common/fixtures/movie_checks.h"
#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

struct ContextDeleter {
    void operator()(AVFormatContext *s) const { av_free_format_context(s); }
};
using Context = std::unique_ptr<AVFormatContext, ContextDeleter>;

AVCodecContext *AddVideo(AVFormatContext *s, int width, int height, AVRational rate,
                         int codecId) {
    AVStream *st = av_new_stream(s, int(s->nb_streams));
    EXPECT_NE(st, nullptr);
    AVCodecContext *c = st->codec;
    c->codec_type = CODEC_TYPE_VIDEO;
    c->codec_id = codecId;
    c->width = width;
    c->height = height;
    c->time_base = rate;
    c->pix_fmt = PIX_FMT_YUV420P;
    return c;
}

AVCodecContext *AddAudio(AVFormatContext *s, int channels, int sampleRate, int codecId) {
    AVStream *st = av_new_stream(s, int(s->nb_streams));
    EXPECT_NE(st, nullptr);
    AVCodecContext *c = st->codec;
    c->codec_type = CODEC_TYPE_AUDIO;
    c->codec_id = codecId;
    c->channels = channels;
    c->sample_rate = sampleRate;
    c->sample_fmt = SAMPLE_FMT_S16;
    c->time_base = AVRational{sampleRate, 1};
    return c;
}

Context NewContext(const std::string &path) {
    Context s(av_alloc_format_context());
    snprintf(s->filename, sizeof s->filename, "%s", path.c_str());
    return s;
}

int Send(AVFormatContext *s, int streamIndex, const void *data, size_t size) {
    AVPacket pkt{};
    pkt.data = static_cast<uint8_t *>(const_cast<void *>(data));
    pkt.size = int(size);
    pkt.stream_index = streamIndex;
    return qt_muxer.write_packet(s, &pkt);
}

// Sends `frames` pictures and the sound that goes with them, each packet
// when its time comes, as the host interleaves them. Checks that the
// position grows with every stored packet.
struct Interleaver {
    AVFormatContext *s;
    int videoIndex, audioIndex;
    int width, height;
    AVRational rate;  // frames per second
    int channels, sampleRate;

    void Run(int frames, int audioFrames) {
        const int block = s->streams[audioIndex]->codec->frame_size;
        const auto pcm = movies::MakePcm(audioFrames + block, channels, sampleRate);
        int sent = 0;
        int64_t lastPos = s->pb.pos;
        for (int i = 0; i < frames; ++i) {
            const auto picture = movies::MakeI420(width, height, i);
            EXPECT_EQ(Send(s, videoIndex, picture.data(), picture.size()), 0);
            EXPECT_GT(s->pb.pos, lastPos);
            lastPos = s->pb.pos;
            // Sound up to the end of this picture.
            const int64_t until =
                std::min<int64_t>(audioFrames, int64_t(i + 1) * sampleRate * rate.den / rate.num);
            while (sent < until) {
                const int n = int(std::min<int64_t>(block, audioFrames - sent));
                EXPECT_EQ(Send(s, audioIndex, pcm.data() + size_t(sent) * channels,
                               size_t(n) * channels * 2), 0);
                sent += n;
                EXPECT_GT(s->pb.pos, lastPos);
                lastPos = s->pb.pos;
            }
        }
    }
};

TEST(QtMuxer, WritesVideoAndSoundAndKeepsThePositionAtTheStoredBytes) {
    scratch::Folder dir("muxer");
    const std::string path = dir.File("av.mov");
    Context s = NewContext(path);
    AddVideo(s.get(), 64, 48, AVRational{25, 1}, CODEC_ID_MJPEG);
    AVCodecContext *audio = AddAudio(s.get(), 2, 44100, CODEC_ID_PCM_S16BE);
    ASSERT_EQ(audio->frame_size, 0);
    ASSERT_EQ(qt_muxer.write_header(s.get()), 0);
    // 1024 frames are asked for by default, and the converter takes them.
    EXPECT_EQ(audio->frame_size, 1024);
    EXPECT_EQ(s->pb.pos, 0);

    constexpr int kFrames = 25;
    Interleaver{s.get(), 0, 1, 64, 48, {25, 1}, 2, 44100}.Run(kFrames, 44100);
    const int64_t stored = s->pb.pos;
    EXPECT_EQ(qt_muxer.write_trailer(s.get()), 0);

    const auto streams = ffref::ProbeStreams(path);
    const auto *v = ffref::FindStream(streams, "video");
    const auto *a = ffref::FindStream(streams, "audio");
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->codecTag, "mjpa");
    EXPECT_EQ(v->frames, kFrames);
    EXPECT_EQ(v->timeBase, "1/600");
    EXPECT_EQ(v->durationTs, kFrames * 24);
    EXPECT_EQ(a->codecName, "pcm_s16be");
    EXPECT_EQ(a->durationTs, 44100);  // the short last packet adds only its frames
    // The position counts the stored media: the file is that and its index.
    const int64_t fileBytes = movies::FileSize(path);
    EXPECT_GE(fileBytes, stored);
    EXPECT_LT(fileBytes, stored + 64 * 1024);
}

// 29.97 frames per second: a time scale of 600 would make every frame 20
// units (30 fps) and the pictures would run ahead of the sound.
TEST(QtMuxer, NtscPicturesKeepTheirExactDurationBesideTheSound) {
    scratch::Folder dir("ntsc");
    const std::string path = dir.File("ntsc.mov");
    Context s = NewContext(path);
    AddVideo(s.get(), 64, 48, AVRational{30000, 1001}, CODEC_ID_MPEG4);
    AddAudio(s.get(), 1, 48000, CODEC_ID_PCM_S16LE);
    ASSERT_EQ(qt_muxer.write_header(s.get()), 0);
    constexpr int kFrames = 60;
    const int audioFrames = int(int64_t(kFrames) * 48000 * 1001 / 30000);  // 96096
    Interleaver{s.get(), 0, 1, 64, 48, {30000, 1001}, 1, 48000}.Run(kFrames, audioFrames);
    qt_muxer.write_trailer(s.get());

    const auto streams = ffref::ProbeStreams(path);
    const auto *v = ffref::FindStream(streams, "video");
    const auto *a = ffref::FindStream(streams, "audio");
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->frameRate, "30000/1001");
    EXPECT_EQ(v->timeBase, "1/30000");
    EXPECT_EQ(v->durationTs, kFrames * 1001);
    EXPECT_EQ(a->durationTs, audioFrames);
    EXPECT_DOUBLE_EQ(v->duration, a->duration);
}

// The rate would not fit the sound description: refused before anything is
// created.
TEST(QtMuxer, SampleRatesOf65536HzAndMoreAreRefusedWithoutAFile) {
    for (int rate : {65536, 96000, 192000}) {
        scratch::Folder dir("rate");
        Context s = NewContext(dir.File("high.mov"));
        AddVideo(s.get(), 64, 48, AVRational{25, 1}, CODEC_ID_MJPEG);
        AddAudio(s.get(), 2, rate, CODEC_ID_PCM_S16BE);
        CaptureStdout();
        EXPECT_EQ(qt_muxer.write_header(s.get()), -1) << rate;
        const std::string printed = GetCapturedStdout();
        EXPECT_NE(printed.find(std::to_string(rate)), std::string::npos) << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_TRUE(scratch::ListDir(dir.path()).empty()) << rate;
    }
}

TEST(QtMuxer, ChannelCountsBeyond16BitsAreRefusedWithoutAFile) {
    for (int channels : {-2, 32768, 2000000, INT32_MAX}) {
        scratch::Folder dir("channels");
        Context s = NewContext(dir.File("many.mov"));
        AddAudio(s.get(), channels, 8000, CODEC_ID_PCM_S16BE);
        CaptureStdout();
        EXPECT_EQ(qt_muxer.write_header(s.get()), -1) << channels;
        const std::string printed = GetCapturedStdout();
        EXPECT_NE(printed.find(std::to_string(channels)), std::string::npos) << printed;
        EXPECT_TRUE(scratch::ListDir(dir.path()).empty()) << channels;
    }
}

// A rate that is no rate cannot time the pictures: the movie is written
// without video, and a line says so.
TEST(QtMuxer, AVideoStreamWithoutARateIsLeftOutWithALine) {
    scratch::Folder dir("norate");
    const std::string path = dir.File("norate.mov");
    Context s = NewContext(path);
    AddVideo(s.get(), 64, 48, AVRational{25, 0}, CODEC_ID_JPEG);
    AddAudio(s.get(), 1, 8000, CODEC_ID_PCM_S16BE);
    CaptureStdout();
    ASSERT_EQ(qt_muxer.write_header(s.get()), 0);
    EXPECT_EQ(GetCapturedStdout(), "frame rate 25/0 cannot be written: the movie gets no video\n");
    const auto picture = movies::MakeI420(64, 48, 0);
    Send(s.get(), 0, picture.data(), picture.size());
    EXPECT_EQ(s->pb.pos, 0);
    const auto pcm = movies::MakePcm(1024, 1, 8000);
    Send(s.get(), 1, pcm.data(), pcm.size() * 2);
    qt_muxer.write_trailer(s.get());
    const auto streams = ffref::ProbeStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codecType, "audio");
}

TEST(QtMuxer, FrameSizeFollowsTheBlockTheConverterTakes) {
    struct Case {
        int channels, rate, codec, frameSize, expected;
    } cases[] = {
        {2, 44100, CODEC_ID_PCM_S16BE, 0, 1024},
        {1, 8000, CODEC_ID_PCM_MULAW, 0, 1024},
        {2, 48000, CODEC_ID_PCM_S16LE, 1000, 1000},
        {6, 48000, CODEC_ID_PCM_ALAW, 512, 512},
    };
    scratch::Folder dir("framesize");
    for (const auto &c : cases) {
        Context s = NewContext(dir.File("fs.mov"));
        AVCodecContext *audio = AddAudio(s.get(), c.channels, c.rate, c.codec);
        audio->frame_size = c.frameSize;
        ASSERT_EQ(qt_muxer.write_header(s.get()), 0);
        EXPECT_EQ(audio->frame_size, c.expected) << c.channels << " " << c.codec;
        qt_muxer.write_trailer(s.get());
    }
}

TEST(QtMuxer, TheLastVideoStreamSetsThePictureAndOtherStreamsAreDropped) {
    scratch::Folder dir("streams");
    const std::string path = dir.File("streams.mov");
    Context s = NewContext(path);
    AddVideo(s.get(), 32, 32, AVRational{25, 1}, CODEC_ID_RAWVIDEO);
    AVStream *subtitle = av_new_stream(s.get(), 1);
    subtitle->codec->codec_type = CODEC_TYPE_SUBTITLE;
    AddVideo(s.get(), 64, 48, AVRational{25, 1}, CODEC_ID_JPEG);
    ASSERT_EQ(qt_muxer.write_header(s.get()), 0);

    const auto picture = movies::MakeI420(64, 48, 0);
    Send(s.get(), 0, picture.data(), picture.size());  // both video streams feed one track
    const int64_t afterFirst = s->pb.pos;
    EXPECT_GT(afterFirst, 0);
    const char text[] = "subtitle";
    s->pb.pos = -1;
    Send(s.get(), 1, text, sizeof text);
    EXPECT_EQ(s->pb.pos, afterFirst);  // dropped, but the position is still set
    Send(s.get(), 2, picture.data(), picture.size());
    Send(s.get(), 7, picture.data(), picture.size());  // no such stream
    qt_muxer.write_trailer(s.get());

    const auto streams = ffref::ProbeStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codecTag, "jpeg");
    EXPECT_EQ(streams[0].width, 64);
    EXPECT_EQ(streams[0].frames, 2);
}

// The muxer passes each packet's size on: a picture packet that is too short
// is not compressed, and the position does not move.
TEST(QtMuxer, AShortPicturePacketIsNotCompressed) {
    scratch::Folder dir("shortpkt");
    const std::string path = dir.File("short.mov");
    Context s = NewContext(path);
    AddVideo(s.get(), 64, 48, AVRational{25, 1}, CODEC_ID_JPEG);
    ASSERT_EQ(qt_muxer.write_header(s.get()), 0);
    const auto picture = movies::MakeI420(64, 48, 0);
    Send(s.get(), 0, picture.data(), picture.size());
    const int64_t pos = s->pb.pos;
    CaptureStdout();
    // The failure reaches the host, which stops.
    EXPECT_NE(Send(s.get(), 0, picture.data(), picture.size() / 2), 0);
    EXPECT_NE(GetCapturedStdout().find("video encoder error! \n"), std::string::npos);
    EXPECT_EQ(s->pb.pos, pos);
    qt_muxer.write_trailer(s.get());
    const auto streams = ffref::ProbeStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].frames, 1);
}

// A file that cannot be written (a full disk) fails the packets or at the
// latest the trailer: the host is never told that the movie was made.
TEST(QtMuxer, AFullDiskFailsThePacketsOrTheTrailer) {
    for (int codec : {CODEC_ID_JPEG, CODEC_ID_RAWVIDEO}) {
        Context s = NewContext("/dev/full");
        AddVideo(s.get(), 64, 48, AVRational{25, 1}, codec);
        ASSERT_EQ(qt_muxer.write_header(s.get()), 0);
        const auto picture = movies::MakeI420(64, 48, 0);
        CaptureStdout();
        int failedPackets = 0;
        for (int i = 0; i < 30; ++i)
            failedPackets += Send(s.get(), 0, picture.data(), picture.size()) != 0;
        const int trailer = qt_muxer.write_trailer(s.get());
        GetCapturedStdout();
        EXPECT_TRUE(failedPackets > 0 || trailer != 0) << codec;
        EXPECT_NE(trailer, 0) << codec;
    }
}

// Sound the encoder of its format does not take fails the header: QDesign
// Music 2 in three channels (the module's own codec id stands for it too).
TEST(QtMuxer, SoundItsEncoderDoesNotTakeFailsTheHeader) {
    scratch::Folder dir("noenc");
    for (int codec : {int(CODEC_ID_QDM2), int(CODEC_ID_MPEG4AAC_QT)}) {
        Context s = NewContext(dir.File("x.mov"));
        AddAudio(s.get(), 3, 44100, codec);
        CaptureStdout();
        EXPECT_EQ(qt_muxer.write_header(s.get()), -1) << codec;
        EXPECT_EQ(GetCapturedStdout(), "SoundConverter open error.\n");
    }
}

// Motion JPEG B and Sorenson Video 3 have encoders here now.
TEST(QtMuxer, OwnVideoEncodersOpenTheHeader) {
    scratch::Folder dir("own-video");
    for (int codec : {CODEC_ID_MJPEGB, CODEC_ID_SVQ3}) {
        Context s = NewContext(dir.File("x.mov"));
        AddVideo(s.get(), 64, 48, AVRational{25, 1}, codec);
        CaptureStdout();
        EXPECT_EQ(qt_muxer.write_header(s.get()), 0) << codec;
        EXPECT_EQ(GetCapturedStdout(), "");
        EXPECT_EQ(qt_muxer.write_trailer(s.get()), 0);
    }
}

// MACE has an encoder here now; the host keeps its 1024-frame packets.
TEST(QtMuxer, MaceSoundOpensWithTheHostsPacketSize) {
    scratch::Folder dir("mace");
    for (int codec : {CODEC_ID_MACE3, CODEC_ID_MACE6}) {
        Context s = NewContext(dir.File("x.mov"));
        AVCodecContext *audio = AddAudio(s.get(), 2, 22050, codec);
        CaptureStdout();
        EXPECT_EQ(qt_muxer.write_header(s.get()), 0) << codec;
        EXPECT_EQ(GetCapturedStdout(), "");
        EXPECT_EQ(audio->frame_size, 1024);
        EXPECT_EQ(qt_muxer.write_trailer(s.get()), 0);
    }
}

// QDesign Music 2: the host's packets become one QDM2 packet of sound each
// (4096 frames), and the host's bit rate is the stream's (to the byte of a
// packet).
TEST(QtMuxer, QDesignMusic2TakesAPacketOfSoundAndTheHostsBitRate) {
    scratch::Folder dir("qdm2");
    for (const int bitRate : {0, 96000}) {
        SCOPED_TRACE(bitRate);
        const std::string path = dir.File("x.mov");
        Context s = NewContext(path);
        AVCodecContext *audio = AddAudio(s.get(), 2, 44100, CODEC_ID_QDM2);
        audio->bit_rate = bitRate;
        CaptureStdout();
        ASSERT_EQ(qt_muxer.write_header(s.get()), 0);
        EXPECT_EQ(audio->frame_size, 4096);
        const std::vector<int16_t> pcm(size_t(audio->frame_size) * 2, 1000);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(Send(s.get(), 0, pcm.data(), pcm.size() * 2), 0);
        EXPECT_EQ(qt_muxer.write_trailer(s.get()), 0);
        EXPECT_EQ(GetCapturedStdout(), "");
        // The default is 64 kbit/s for 44,100 Hz stereo.
        const double stated = std::stod(ffref::Ffprobe(path, "stream=bit_rate"));
        EXPECT_NEAR(stated, bitRate ? bitRate : 64000, 200);
    }
}

TEST(QtMuxer, AMovieThatCannotBeCreatedFailsTheHeader) {
    Context s = NewContext("/nonexistent-folder/x.mov");
    AddVideo(s.get(), 64, 48, AVRational{25, 1}, CODEC_ID_JPEG);
    CaptureStdout();
    EXPECT_EQ(qt_muxer.write_header(s.get()), -1);
    EXPECT_EQ(GetCapturedStdout(), "create file error. Exiting.\n");
}

}  // namespace
