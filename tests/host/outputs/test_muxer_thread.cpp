// An output whose muxer runs on a thread of its own: every muxer call, from
// the header to the trailer, runs on that one thread (a muxer keeps state
// per thread) and in the order given; a packet the muxer fails is reported
// by the next write or by Finish, with its cause, and nothing is muxed
// after it; the trailer still comes exactly once.
#include "platform/host/mediahost/formats/host_codecs.h"
#include "platform/host/mediahost/outputs/output_session.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace mediahost {
namespace {

constexpr int kChannels = 1, kBlockFrames = 256;

// What the recording muxer saw.
struct Seen {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::vector<int64_t> packets;  // their times, in order
    int headers = 0, trailers = 0;
    int64_t failAt = -1;  // the packet of this time fails as on a full disk

    void Call(std::thread::id id) {
        std::lock_guard<std::mutex> lock(mutex);
        threads.insert(id);
    }
} g_seen;

int RecordHeader(AVFormatContext *s) {
    g_seen.Call(std::this_thread::get_id());
    ++g_seen.headers;
    s->streams[0]->codec->frame_size = kBlockFrames;
    return 0;
}

int RecordPacket(AVFormatContext *s, AVPacket *pkt) {
    g_seen.Call(std::this_thread::get_id());
    if (pkt->pts == g_seen.failAt) return -ENOSPC;
    g_seen.packets.push_back(pkt->pts);
    s->pb.pos += pkt->size;
    return 0;
}

int RecordTrailer(AVFormatContext *) {
    g_seen.Call(std::this_thread::get_id());
    ++g_seen.trailers;
    return 0;
}

AVOutputFormat RecordingFormat() {
    AVOutputFormat format{};
    format.name = "recording";
    format.long_name = "records its calls";
    format.write_header = RecordHeader;
    format.write_packet = RecordPacket;
    format.write_trailer = RecordTrailer;
    return format;
}

class OutputMuxerThread : public testing::Test {
protected:
    void SetUp() override {
        g_seen.threads.clear();
        g_seen.packets.clear();
        g_seen.headers = g_seen.trailers = 0;
        g_seen.failAt = -1;
    }

    std::unique_ptr<OutputSession> Begun() {
        std::string error;
        auto out = OutputSession::Create(&format_, "unused", -1, "", &error);
        EXPECT_NE(out, nullptr) << error;
        if (!out) return nullptr;
        EXPECT_TRUE(out->AddAudio(CODEC_ID_PCM_S16LE, HostPcmCodec(true), 8000, kChannels, &error))
            << error;
        out->MuxOnItsOwnThread();
        EXPECT_TRUE(out->Begin(&error)) << error;
        // What the header set is seen at once.
        EXPECT_EQ(out->AudioFrameSize(), kBlockFrames);
        return out;
    }

    const std::vector<uint8_t> block_ = std::vector<uint8_t>(kBlockFrames * kChannels * 2, 7);
    AVOutputFormat format_ = RecordingFormat();
};

TEST_F(OutputMuxerThread, EveryCallRunsInOrderOnOneThreadThatIsNotTheCallers) {
    auto out = Begun();
    ASSERT_NE(out, nullptr);
    std::string error;
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(out->WriteAudio(block_.data(), block_.size(), int64_t(i) * kBlockFrames, &error))
            << error;
    ASSERT_TRUE(out->Finish(&error)) << error;
    EXPECT_EQ(out->BytePosition(), int64_t(20 * block_.size()));
    out.reset();

    EXPECT_EQ(g_seen.headers, 1);
    EXPECT_EQ(g_seen.trailers, 1);
    ASSERT_EQ(g_seen.threads.size(), 1u);
    EXPECT_NE(*g_seen.threads.begin(), std::this_thread::get_id());
    std::vector<int64_t> expected;
    for (int i = 0; i < 20; ++i) expected.push_back(int64_t(i) * kBlockFrames);
    EXPECT_EQ(g_seen.packets, expected);
}

TEST_F(OutputMuxerThread, AFailedPacketStopsTheOutputAndIsReportedWithItsCause) {
    struct Case {
        int failing;  // packet that fails
        int written;  // packets handed over
    } cases[] = {{3, 20}, {19, 20}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing);
        SetUp();
        g_seen.failAt = int64_t(c.failing) * kBlockFrames;
        auto out = Begun();
        ASSERT_NE(out, nullptr);
        std::string error;
        bool refused = false;
        for (int i = 0; i < c.written && !refused; ++i)
            refused = !out->WriteAudio(block_.data(), block_.size(), int64_t(i) * kBlockFrames, &error);
        // A failure late in the file may surface only when it is finished.
        if (!refused) refused = !out->Finish(&error);
        EXPECT_TRUE(refused);
        EXPECT_TRUE(out->WriteFailed());
        EXPECT_NE(error.find(strerror(ENOSPC)), std::string::npos) << error;
        out.reset();
        EXPECT_EQ(g_seen.packets.size(), size_t(c.failing));  // nothing after the failure
        EXPECT_EQ(g_seen.trailers, 1);
        EXPECT_EQ(g_seen.threads.size(), 1u);
    }
}

}  // namespace
}  // namespace mediahost
