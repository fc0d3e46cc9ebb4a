// The whole convert pipeline over a scripted reader: constant frame rate by
// timestamps, the rate found from timestamps, gaps in the sound, and the
// muxer's frame-size handshake with a short last block.
#include "platform/host/mediahost/pipeline/convert_pipeline.h"
#include "platform/host/mediahost/formats/host_codecs.h"
#include "platform/host/mediahost/formats/host_formats.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace mediahost {
namespace {

constexpr int kWidth = 16, kHeight = 8;
constexpr int kPictureBytes = kWidth * kHeight * 3 / 2;
constexpr int kSampleRate = 8000;
constexpr int kVideoId = 0x7B01, kAudioId = 0x7B02;

// One packet of the script: a picture whose bytes all hold `value`, or
// `samples` mono samples of `value`.
struct Event {
    bool video;
    int64_t pts_us;
    int value;
    int samples = 0;
};

struct Script {
    AVRational rate{25, 1};  // the stream's r_frame_rate; {0, 1}: unknown
    std::vector<Event> events;
} g_script;
size_t g_next = 0;
std::vector<uint8_t> g_packet;

int ScriptHeader(AVFormatContext *ctx, AVFormatParameters *) {
    AVStream *v = av_new_stream(ctx, 1);
    av_set_pts_info(v, 64, 1, 1000000);
    v->codec->codec_type = CODEC_TYPE_VIDEO;
    v->codec->codec_id = kVideoId;
    v->codec->width = kWidth;
    v->codec->height = kHeight;
    v->r_frame_rate = g_script.rate;
    AVStream *a = av_new_stream(ctx, 2);
    av_set_pts_info(a, 64, 1, 1000000);
    a->codec->codec_type = CODEC_TYPE_AUDIO;
    a->codec->codec_id = kAudioId;
    a->codec->sample_rate = kSampleRate;
    a->codec->channels = 1;
    g_next = 0;
    return 0;
}

// What the host told the reader to leave out, per stream, when it asked
// for the first packet.
std::vector<AVDiscard> g_discardAtFirstRead;

int ScriptRead(AVFormatContext *ctx, AVPacket *pkt) {
    if (g_next == 0 && g_discardAtFirstRead.empty())
        for (unsigned i = 0; i < ctx->nb_streams; ++i) g_discardAtFirstRead.push_back(ctx->streams[i]->discard);
    if (g_next >= g_script.events.size()) return -1;
    const Event &e = g_script.events[g_next++];
    if (e.video) {
        g_packet.assign(kPictureBytes, static_cast<uint8_t>(e.value));
    } else {
        g_packet.clear();
        for (int i = 0; i < e.samples; ++i) g_packet.insert(g_packet.end(), {uint8_t(e.value), 0});
    }
    pkt->data = g_packet.data();
    pkt->size = static_cast<int>(g_packet.size());
    pkt->stream_index = e.video ? 0 : 1;
    pkt->pts = e.pts_us;
    return 0;
}

// A muxer that records what the host hands it and writes a small real file
// by name, as a module's muxer would.
struct Recorded {
    AVRational video_rate{}, audio_rate{}, video_stream_tb{};
    int frame_size_at_header = -1;
    std::vector<int> audio_sizes;
    std::vector<int64_t> video_pts;
} g_recorded;
constexpr int kMuxerFrameSize = 300;

int RecorderHeader(AVFormatContext *ctx) {
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVCodecContext *c = ctx->streams[i]->codec;
        if (c->codec_type == CODEC_TYPE_VIDEO) {
            g_recorded.video_rate = c->time_base;
            g_recorded.video_stream_tb = ctx->streams[i]->time_base;
        } else {
            g_recorded.audio_rate = c->time_base;
            g_recorded.frame_size_at_header = c->frame_size;
            c->frame_size = kMuxerFrameSize;
        }
    }
    return 0;
}

int RecorderPacket(AVFormatContext *ctx, AVPacket *pkt) {
    if (ctx->streams[pkt->stream_index]->codec->codec_type == CODEC_TYPE_VIDEO)
        g_recorded.video_pts.push_back(pkt->pts);
    else
        g_recorded.audio_sizes.push_back(pkt->size);
    ctx->pb.pos += pkt->size;
    return 0;
}

int RecorderTrailer(AVFormatContext *ctx) {
    const auto wav = testsupport::ReadFile(testsupport::MakeFixture(
        "x_recorder_result.wav", "-f lavfi -i sine=duration=0.1"));
    std::ofstream(ctx->filename, std::ios::binary)
        .write(reinterpret_cast<const char *>(wav.data()), static_cast<std::streamsize>(wav.size()));
    return 0;
}

void RegisterOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterHostCodecs();
    RegisterHostFormats();
    static AVCodec video = *HostRawVideoCodec(false);
    static AVCodec audio = *HostPcmCodec(false);
    video.id = kVideoId;
    audio.id = kAudioId;
    video.next = audio.next = nullptr;
    register_avcodec(&video);
    register_avcodec(&audio);
    static AVInputFormat input{};
    input.name = "x_script";
    input.read_header = ScriptHeader;
    input.read_packet = ScriptRead;
    input.flags = AVFMT_NOFILE;
    av_register_input_format(&input);
    static AVOutputFormat recorder{};
    recorder.name = "x_recorder";
    recorder.video_codec = CODEC_ID_RAWVIDEO;
    recorder.audio_codec = CODEC_ID_PCM_S16LE;
    recorder.write_header = RecorderHeader;
    recorder.write_packet = RecorderPacket;
    recorder.write_trailer = RecorderTrailer;
    av_register_output_format(&recorder);
}

class PipelineTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterOnce();
        char pattern[] = "/tmp/mediahost-pipeline-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        input_ = dir_ + "/in.script";
        std::ofstream(input_) << "scripted";
        g_script = Script{};
        g_recorded = Recorded{};
        g_discardAtFirstRead.clear();
    }
    void TearDown() override { testsupport::Run("rm -rf " + testsupport::ShellQuote(dir_)); }

    int Convert(const std::string &out, const std::string &format = "", bool no_audio = false) {
        ConvertOptions o;
        o.input = input_;
        o.output = dir_ + "/" + out;
        o.format = format;
        o.input_format = "x_script";
        o.quiet = true;
        o.no_audio = no_audio;
        return RunConvert(o);
    }

    // The header line and the value of each picture of a y4m file.
    static std::vector<int> Y4mPictures(const std::string &path, std::string *header) {
        const auto bytes = testsupport::ReadFile(path);
        const std::string text(bytes.begin(), bytes.end());
        *header = text.substr(0, text.find('\n'));
        std::vector<int> values;
        for (size_t at = text.find("FRAME\n"); at != std::string::npos;
             at = text.find("FRAME\n", at + 6 + kPictureBytes))
            values.push_back(static_cast<uint8_t>(text[at + 6]));
        return values;
    }

    std::string dir_, input_;
};

// Before the first packet the reader is told which streams are not
// converted, so that it extracts nothing of them: outputs without pictures
// leave the video out, those without sound the audio.
TEST_F(PipelineTest, TheReaderIsToldWhatIsNotConverted) {
    struct Case {
        const char *out;
        bool noAudio;
        AVDiscard video, audio;
    };
    const Case cases[] = {
        {"v.y4m", false, AVDISCARD_DEFAULT, AVDISCARD_ALL},
        {"a.wav", false, AVDISCARD_ALL, AVDISCARD_DEFAULT},
        {"a.aiff", false, AVDISCARD_ALL, AVDISCARD_DEFAULT},
        {"a.flac", false, AVDISCARD_ALL, AVDISCARD_DEFAULT},
        {"both.mkv", false, AVDISCARD_DEFAULT, AVDISCARD_DEFAULT},
        {"v.mkv", true, AVDISCARD_DEFAULT, AVDISCARD_ALL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.out);
        g_script.events = {{true, 0, 10}, {false, 0, 1, 800}, {true, 40000, 11}, {false, 100000, 2, 800}};
        g_discardAtFirstRead.clear();
        ASSERT_EQ(Convert(c.out, "", c.noAudio), 0);
        ASSERT_EQ(g_discardAtFirstRead.size(), 2u);
        EXPECT_EQ(g_discardAtFirstRead[0], c.video);
        EXPECT_EQ(g_discardAtFirstRead[1], c.audio);
    }
}

TEST_F(PipelineTest, PicturesAreRepeatedAndDroppedByTheirTimes) {
    // 25 fps with a missing picture (the one after the gap, 12, takes its
    // frame too, as ffmpeg does), a jittered one (13) and one that comes a
    // quarter frame after the one before (15: kept, as its drift is below
    // ffmpeg's 1.1 frames).
    g_script.events = {{true, 0, 10},      {true, 40000, 11},  {true, 120000, 12},
                       {true, 163000, 13}, {true, 200000, 14}, {true, 210000, 15},
                       {true, 280000, 16}};
    ASSERT_EQ(Convert("v.y4m"), 0);
    std::string header;
    const std::vector<int> pictures = Y4mPictures(dir_ + "/v.y4m", &header);
    EXPECT_EQ(header.rfind("YUV4MPEG2 W16 H8 F25:1 ", 0), 0u) << header;
    EXPECT_EQ(pictures, (std::vector<int>{10, 11, 12, 12, 13, 14, 15, 16}));
}

TEST_F(PipelineTest, UnknownRateIsFoundFromTheTimestamps) {
    g_script.rate = {0, 1};
    for (int i = 0; i < 30; ++i)
        g_script.events.push_back({true, static_cast<int64_t>(i * 1001000000LL / 30000), i});
    ASSERT_EQ(Convert("ntsc.y4m"), 0);
    std::string header;
    const std::vector<int> pictures = Y4mPictures(dir_ + "/ntsc.y4m", &header);
    EXPECT_NE(header.find(" F30000:1001 "), std::string::npos) << header;
    ASSERT_EQ(pictures.size(), 30u);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(pictures[i], i);
}

TEST_F(PipelineTest, AClockRateIsNotTakenForTheFrameRate) {
    g_script.rate = {90000, 1};
    for (int i = 0; i < 10; ++i) g_script.events.push_back({true, i * 40000, i});
    ASSERT_EQ(Convert("clock.y4m"), 0);
    std::string header;
    EXPECT_EQ(Y4mPictures(dir_ + "/clock.y4m", &header).size(), 10u);
    EXPECT_NE(header.find(" F25:1 "), std::string::npos) << header;
}

// A rate above any clock's that the pictures really keep is their rate.
TEST_F(PipelineTest, AHighRateThatThePicturesKeepIsTheFrameRate) {
    g_script.rate = {1000, 1};
    for (int i = 0; i < 10; ++i) g_script.events.push_back({true, i * 1000, i});
    ASSERT_EQ(Convert("fast.y4m"), 0);
    std::string header;
    const std::vector<int> pictures = Y4mPictures(dir_ + "/fast.y4m", &header);
    EXPECT_NE(header.find(" F1000:1 "), std::string::npos) << header;
    EXPECT_EQ(pictures, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// Pictures denser than the declared clock's rate are each written once.
TEST_F(PipelineTest, PicturesDenserThanTheirClockKeepOneFramePerPicture) {
    g_script.rate = {1000, 1};
    for (int i = 0; i < 10; ++i) g_script.events.push_back({true, i * 100, i});
    ASSERT_EQ(Convert("dense.y4m"), 0);
    std::string header;
    const std::vector<int> pictures = Y4mPictures(dir_ + "/dense.y4m", &header);
    EXPECT_NE(header.find(" F25:1 "), std::string::npos) << header;
    EXPECT_EQ(pictures, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(PipelineTest, GapInTheSoundIsFilledWithSilence) {
    // 100 ms blocks; the third comes 200 ms late. Jitter of 5 ms is not a gap.
    g_script.events = {{false, 0, 1, 800},
                       {false, 105000, 2, 800},
                       {false, 400000, 3, 800}};
    ASSERT_EQ(Convert("s.wav"), 0);
    const auto bytes = testsupport::ReadFile(dir_ + "/s.wav");
    ASSERT_EQ(bytes.size(), 44u + 2 * (800 * 3 + 1600));
    auto sample = [&](int i) { return bytes[44 + 2 * i]; };
    EXPECT_EQ(sample(0), 1);
    EXPECT_EQ(sample(800), 2);
    EXPECT_EQ(sample(1600), 0);  // the silence
    EXPECT_EQ(sample(3199), 0);
    EXPECT_EQ(sample(3200), 3);
}

TEST_F(PipelineTest, MuxerGetsItsFrameSizeBlocksAndTheRateAsTimeBase) {
    g_script.rate = {30000, 1001};
    g_script.events = {{true, 0, 1}, {false, 0, 5, 500}, {true, 33366, 2}, {false, 62500, 6, 450}};
    ASSERT_EQ(Convert("out.rec", "x_recorder"), 0);
    EXPECT_EQ(g_recorded.video_rate.num, 30000);
    EXPECT_EQ(g_recorded.video_rate.den, 1001);
    EXPECT_EQ(g_recorded.audio_rate.num, kSampleRate);
    EXPECT_EQ(g_recorded.audio_rate.den, 1);
    EXPECT_EQ(g_recorded.frame_size_at_header, 0);
    // 950 samples in blocks of 300: three whole ones and the 50 left over.
    EXPECT_EQ(g_recorded.audio_sizes, (std::vector<int>{600, 600, 600, 100}));
    // Video pts count frames in the stream's time base (1001/30000 here).
    EXPECT_EQ(g_recorded.video_stream_tb.num, 1001);
    EXPECT_EQ(g_recorded.video_stream_tb.den, 30000);
    EXPECT_EQ(g_recorded.video_pts, (std::vector<int64_t>{0, 1}));
}

TEST_F(PipelineTest, StreamsWithoutAnyPacketAreAFailureWithNoFileLeft) {
    // The reader describes a video stream but delivers only sound, which is
    // left out: nothing at all reaches the output.
    g_script.events = {{false, 0, 1, 10}};
    EXPECT_EQ(Convert("none.y4m", "", true), 1);
    EXPECT_FALSE(std::ifstream(dir_ + "/none.y4m").good());
    EXPECT_EQ(testsupport::Run("ls -A " + testsupport::ShellQuote(dir_) + " | grep -q partial"), 1);
}

}  // namespace
}  // namespace mediahost
