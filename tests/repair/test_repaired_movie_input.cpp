// The repaired movie read by libavformat without being written gives the
// packets the written file gives.
#include "platform/qtml/repair/movie/repaired_movie_input.h"

#include "repair_fixtures.h"
#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Repairs the same broken file twice, once to disk and once into a RepairResult that libavformat
// reads through OpenRepairedMovie, then compares the two packet lists field by field. The written
// file is the yardstick here, not the original recording. B-frames make pts and dts differ, so
// mixing the two up would show.
TEST(RepairedMovieInput, SamePacketsAsTheWrittenFile) {
    const repairtest::Recording rec = repairtest::MakeRecording(
        "input_h264_aac",
        "-f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2",
        "-f lavfi -i mandelbrot=size=160x120:rate=25 -f lavfi -i sine=frequency=220:sample_rate=48000 -t 1",
        "-c:v libx264 -bf 2 -pix_fmt yuv420p -c:a aac -ac 1");
    const std::string dir = scratch::FolderOfThisTest("repair_");
    const std::string broken = repairtest::CutIndex(rec.original, dir + "/broken.mov");
    const std::string fixed = dir + "/fixed.mov";
    ASSERT_TRUE(repairtest::Repair(broken, rec.reference, fixed).ok);

    qtml::repair::RepairRequest request;
    request.brokenFd = open(broken.c_str(), O_RDONLY);
    request.referenceFd = open(rec.reference.c_str(), O_RDONLY);
    const qtml::repair::RepairResult r = qtml::repair::RepairMovie(request);
    ASSERT_TRUE(r.ok) << r.error;
    // The context is given the address of `r.file` and the number of the broken file's descriptor,
    // so `r` stays in scope and the descriptor stays open until CloseRepairedMovie has run.
    AVFormatContext *ctx = qtml::repair::OpenRepairedMovie(&r.file, request.brokenFd);
    ASSERT_NE(ctx, nullptr);
    std::vector<repairtest::Packet> got;
    AVPacket *pkt = av_packet_alloc();
    // A negative return means the end or an error alike; a read that stops early shows up in the
    // size comparison below.
    while (av_read_frame(ctx, pkt) >= 0) {
        repairtest::Packet p;
        p.stream = pkt->stream_index;
        p.pos = pkt->pos;
        p.size = pkt->size;
        p.pts = std::to_string(pkt->pts);
        p.dts = std::to_string(pkt->dts);
        p.key = pkt->flags & AV_PKT_FLAG_KEY;
        got.push_back(p);
        // Drops the packet's reference to its data before the next read reuses `pkt`; `p` holds
        // only copied values.
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    qtml::repair::CloseRepairedMovie(ctx);
    close(request.brokenFd);
    close(request.referenceFd);

    // Packets were collected in the order the demuxer returned them, so they are sorted before
    // being matched index by index with the written file's list.
    std::stable_sort(got.begin(), got.end());
    const std::vector<repairtest::Packet> want = repairtest::Packets(fixed);
    // Must be an ASSERT: the loop indexes `got` by the length of `want`.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(repairtest::Placement(want[i]));
        EXPECT_EQ(got[i].stream, want[i].stream);
        EXPECT_EQ(got[i].pos, want[i].pos);
        EXPECT_EQ(got[i].size, want[i].size);
        EXPECT_EQ(got[i].pts, want[i].pts);
        EXPECT_EQ(got[i].dts, want[i].dts);
        EXPECT_EQ(got[i].key, want[i].key);
    }
}

}  // namespace
