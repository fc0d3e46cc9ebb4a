// How the host drives an input format: empty reads, the end, errors, and the
// decoders by codec id.
#include "platform/host/mediahost/formats/host_codecs.h"
#include "platform/host/mediahost/inputs/input_session.h"
#include "platform/host/mediahost/pipeline/read_ahead.h"

#include <gtest/gtest.h>

#include <vector>

namespace mediahost {
namespace {

// The registries are process-wide and other suites register records of
// their own, so the host's pass-through decoders are registered here again
// under ids that no one else uses.
constexpr int kTestVideoId = 0x7A01;
constexpr int kTestAudioId = 0x7A02;

void RegisterTestDecoders() {
    static bool done = false;
    if (done) return;
    done = true;
    static AVCodec video = *HostRawVideoCodec(false);
    static AVCodec audio = *HostPcmCodec(false);
    video.id = kTestVideoId;
    audio.id = kTestAudioId;
    video.next = audio.next = nullptr;
    register_avcodec(&video);
    register_avcodec(&audio);
}

// A scripted demuxer: one 4x2 video stream and one mono audio stream; each
// read_packet plays the next step of g_script.
enum class Step { Picture, Sound, Empty, End, Fail, CutShort, BadStream };
std::vector<Step> g_script;
size_t g_next = 0;
int g_closes = 0;
uint8_t g_picture[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
uint8_t g_sound[8] = {1, 0, 2, 0, 3, 0, 4, 0};

int ScriptHeader(AVFormatContext *ctx, AVFormatParameters *) {
    AVStream *v = av_new_stream(ctx, 1);
    av_set_pts_info(v, 64, 1, 1000000);
    v->codec->codec_type = CODEC_TYPE_VIDEO;
    v->codec->codec_id = kTestVideoId;
    v->codec->width = 4;
    v->codec->height = 2;
    AVStream *a = av_new_stream(ctx, 2);
    av_set_pts_info(a, 64, 1, 1000);  // milliseconds, to see the conversion
    a->codec->codec_type = CODEC_TYPE_AUDIO;
    a->codec->codec_id = kTestAudioId;
    a->codec->sample_rate = 8000;
    a->codec->channels = 1;
    return 0;
}

int ScriptRead(AVFormatContext *, AVPacket *pkt) {
    // An unscripted read is the endless reader the guard exists for.
    const Step step = g_next < g_script.size() ? g_script[g_next++] : Step::Empty;
    switch (step) {
    case Step::Picture:
        pkt->data = g_picture;
        pkt->size = sizeof g_picture;
        pkt->stream_index = 0;
        pkt->pts = 40000;
        pkt->duration = 40000;
        return 0;
    case Step::Sound:
        pkt->data = g_sound;
        pkt->size = sizeof g_sound;
        pkt->stream_index = 1;
        pkt->pts = 5;
        return 0;
    case Step::Empty:
        return 0;
    case Step::End:
        return -1;
    case Step::Fail:
        return AVERROR_INVALIDDATA;
    case Step::CutShort:
        return AVERROR_IO;
    case Step::BadStream:
        pkt->data = g_sound;
        pkt->size = 2;
        pkt->stream_index = 7;
        return 0;
    }
    return -1;
}

int ScriptClose(AVFormatContext *) { return ++g_closes, 0; }

class InputSessionTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterTestDecoders();  // the decoders are found by codec id
        format_ = AVInputFormat{};
        format_.name = "script";
        format_.priv_data_size = 4;
        format_.read_header = ScriptHeader;
        format_.read_packet = ScriptRead;
        format_.read_close = ScriptClose;
        g_next = 0;
        g_closes = 0;
    }
    std::unique_ptr<InputSession> Open(std::vector<Step> script) {
        g_script = std::move(script);
        g_next = 0;
        std::string error;
        auto s = InputSession::Open("scripted", &format_, &error);
        EXPECT_NE(s, nullptr) << error;
        return s;
    }
    AVInputFormat format_;
};

TEST_F(InputSessionTest, SkipsEmptyReadsAndDecodesBothKinds) {
    auto s = Open({Step::Empty, Step::Picture, Step::Empty, Step::Sound, Step::End});
    ASSERT_TRUE(s);
    std::string error;
    ASSERT_TRUE(s->OpenDecoders(true, true, &error)) << error;
    DecodedItem item;
    ASSERT_EQ(s->Next(&item, &error), InputSession::Read::Packet);
    EXPECT_TRUE(item.is_video);
    EXPECT_EQ(item.pts_us, 40000);
    EXPECT_EQ(item.data, std::vector<uint8_t>(g_picture, g_picture + 12));
    ASSERT_EQ(s->Next(&item, &error), InputSession::Read::Packet);
    EXPECT_FALSE(item.is_video);
    EXPECT_EQ(item.pts_us, 5000);  // 5 ms in the stream's time base
    EXPECT_EQ(item.data, std::vector<uint8_t>(g_sound, g_sound + 8));
    EXPECT_EQ(s->Next(&item, &error), InputSession::Read::End);
    s.reset();
    EXPECT_EQ(g_closes, 1);
}

TEST_F(InputSessionTest, LeftOutKindIsSkipped) {
    auto s = Open({Step::Picture, Step::Sound, Step::End});
    std::string error;
    ASSERT_TRUE(s->OpenDecoders(false, true, &error)) << error;
    DecodedItem item;
    ASSERT_EQ(s->Next(&item, &error), InputSession::Read::Packet);
    EXPECT_FALSE(item.is_video);
    EXPECT_EQ(s->Next(&item, &error), InputSession::Read::End);
}

TEST_F(InputSessionTest, AReaderThatNeverDeliversIsStopped) {
    auto s = Open({});
    AVPacket pkt;
    std::string error;
    EXPECT_EQ(s->ReadPacket(&pkt, &error), InputSession::Read::Error);
    EXPECT_EQ(g_next, 0u);  // every read was an unscripted empty one
    EXPECT_NE(error.find("nothing"), std::string::npos) << error;
}

TEST_F(InputSessionTest, ReaderFailureAndUnknownStreamAreErrors) {
    for (Step bad : {Step::Fail, Step::BadStream}) {
        auto s = Open({bad});
        AVPacket pkt;
        std::string error;
        EXPECT_EQ(s->ReadPacket(&pkt, &error), InputSession::Read::Error);
        EXPECT_FALSE(error.empty());
    }
}

// A reader's end of a file cut short is no failure, nor the plain end: the
// caller decides what it means.
TEST_F(InputSessionTest, TheEndOfAFileCutShortIsToldAsSuch) {
    auto s = Open({Step::Picture, Step::CutShort});
    AVPacket pkt;
    std::string error;
    EXPECT_EQ(s->ReadPacket(&pkt, &error), InputSession::Read::Packet);
    EXPECT_EQ(s->ReadPacket(&pkt, &error), InputSession::Read::CutShort);
    EXPECT_NE(error.find("the file is cut short"), std::string::npos) << error;
}

TEST_F(InputSessionTest, ShortPicturePacketIsRefusedNotRead) {
    auto s = Open({Step::Picture, Step::End});
    std::string error;
    s->Context()->streams[0]->codec->width = 8;  // now the packet holds half a picture
    ASSERT_TRUE(s->OpenDecoders(true, false, &error)) << error;
    DecodedItem item;
    EXPECT_EQ(s->Next(&item, &error), InputSession::Read::Error);
    EXPECT_NE(error.find("shorter"), std::string::npos) << error;
}

TEST_F(InputSessionTest, StreamWithoutDecoderIsNamed) {
    auto s = Open({Step::End});
    s->Context()->streams[1]->codec->codec_id = 0x7777;
    std::string error;
    EXPECT_FALSE(s->OpenDecoders(true, true, &error));
    EXPECT_NE(error.find("no decoder for its audio track (stream 1, codec id 0x7777)"), std::string::npos) << error;
    // Leaving that stream out works.
    auto t = Open({Step::End});
    t->Context()->streams[1]->codec->codec_id = 0x7777;
    EXPECT_TRUE(t->OpenDecoders(true, false, &error)) << error;
}

TEST_F(InputSessionTest, FailedHeaderIsReportedAndNotClosed) {
    format_.read_header = [](AVFormatContext *, AVFormatParameters *) { return -1; };
    std::string error;
    EXPECT_EQ(InputSession::Open("scripted", &format_, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(g_closes, 0);
}

// Reading ahead on a thread gives what reading on the caller's thread gives,
// item for item, the end or the error included, whatever its depth.
struct Collected {
    std::vector<std::pair<bool, int64_t>> items;  // is_video, pts
    std::vector<std::vector<uint8_t>> data;
    InputSession::Read last = InputSession::Read::Packet;
    std::string error;
};

template <typename NextFn>
Collected Collect(NextFn next) {
    Collected c;
    DecodedItem item;
    for (int i = 0; i < 100; ++i) {
        c.last = next(&item, &c.error);
        if (c.last != InputSession::Read::Packet) break;
        c.items.push_back({item.is_video, item.pts_us});
        c.data.push_back(item.data);
    }
    return c;
}

TEST_F(InputSessionTest, ReadingAheadGivesTheSameItemsAndEnding) {
    const std::vector<Step> clean = {Step::Picture, Step::Sound, Step::Empty, Step::Picture,
                                     Step::Sound,   Step::Sound, Step::Picture, Step::End};
    std::vector<Step> failing = clean, cut = clean;
    failing.back() = Step::Fail;
    cut.back() = Step::CutShort;
    for (const auto &script : {clean, failing, cut}) {
        std::string error;
        auto direct = Open(script);
        ASSERT_TRUE(direct->OpenDecoders(true, true, &error)) << error;
        const Collected expected =
            Collect([&](DecodedItem *i, std::string *e) { return direct->Next(i, e); });
        ASSERT_EQ(expected.items.size(), 6u);
        for (size_t depth : {1u, 3u}) {
            auto s = Open(script);
            ASSERT_TRUE(s->OpenDecoders(true, true, &error)) << error;
            ReadAhead ahead(*s, depth);
            const Collected got = Collect([&](DecodedItem *i, std::string *e) { return ahead.Next(i, e); });
            EXPECT_EQ(got.items, expected.items);
            EXPECT_EQ(got.data, expected.data);
            EXPECT_EQ(got.last, expected.last);
            EXPECT_EQ(got.error, expected.error);
            // Asked again after the end, the answer stays.
            DecodedItem item;
            std::string again;
            EXPECT_EQ(ahead.Next(&item, &again), expected.last);
        }
    }
}

TEST_F(InputSessionTest, ReadingAheadStopsWhenLeftEarly) {
    auto s = Open(std::vector<Step>(50, Step::Picture));
    std::string error;
    ASSERT_TRUE(s->OpenDecoders(true, true, &error)) << error;
    {
        ReadAhead ahead(*s, 2);
        DecodedItem item;
        ASSERT_EQ(ahead.Next(&item, &error), InputSession::Read::Packet);
    }
    // Read no further than the one taken and the two waiting, plus the one
    // under way when it stopped.
    EXPECT_LE(g_next, 4u);
}

}  // namespace
}  // namespace mediahost
