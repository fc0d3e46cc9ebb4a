// No exception crosses the host's calls into the module: an allocation of
// the module's own that fails (std::bad_alloc from a std::vector or
// std::string in the reader's inventory, the rate guess, the muxer's tags)
// becomes the callback's failure result, and the module can read and write
// again afterwards. Each of the module's allocations in a read and a write
// is made to fail in turn; those of the QuickTime services, the host and
// FFmpeg are left alone.
//
// operator new is replaced to do it, which the sanitizers do not allow:
// built with them, this has nothing to run.
#include "tests/nothrow/injector/allocation_failures.h"
#include "qt_plugin/plugin_records.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// One read or write with its allocations counted across its callbacks, the
// one numbered `failAt` failing (none for 0).
struct Arming {
    long failAt = 0;
    long counted = 0;
    bool failed = false;

    template <typename Call>
    auto operator()(Call call) {
        const long left = failAt - counted;
        ArmAllocationFailure(failAt > 0 && left > 0 ? left : 0);
        auto result = call();
        DisarmAllocationFailure();
        counted += AllocationsCounted();
        failed = failed || AllocationFailed();
        return result;
    }
};

class AllocationFailures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        PluginSlotFunction slot = nullptr;
        plugin_open(&slot);
    }
    void SetUp() override {
        if (!AllocationFailuresWork())
            GTEST_SKIP() << "operator new cannot be replaced beside the sanitizers";
    }
};

struct ReadResults {
    int header = 0;
    int packets = 0;   // packets read before the end or a failure
    int lastRead = 0;  // the read that ended it
    long allocations = 0;
    bool failed = false;
};

// Opens the movie through "qt", reads up to 40 packets and closes it.
ReadResults ReadMovie(AVInputFormat *qt, const std::string &path, long failAt) {
    ReadResults r;
    Arming armed{failAt};
    AVFormatContext *s = av_alloc_format_context();
    strncpy(s->filename, path.c_str(), sizeof s->filename - 1);
    r.header = armed([&] { return qt->read_header(s, nullptr); });
    if (r.header == 0) {
        for (; r.packets < 40; ++r.packets) {
            AVPacket pkt{};
            r.lastRead = armed([&] { return qt->read_packet(s, &pkt); });
            if (r.lastRead < 0) break;
        }
        armed([&] { return qt->read_close(s); });
    }
    av_free_format_context(s);
    r.allocations = armed.counted;
    r.failed = armed.failed;
    return r;
}

TEST_F(AllocationFailures, InTheReaderBecomeAFailedHeaderOrPacket) {
    AVInputFormat *qt = av_find_input_format("qt");
    ASSERT_NE(qt, nullptr);
    // Pictures of uneven lengths (the rate is guessed from their times) and
    // AAC sound in six channels (the object type and the speakers are read).
    const std::string path = testsupport::MakeFixture(
        "nt_uneven_aac51.mov",
        "-f lavfi -i testsrc=size=32x24:rate=25 -f lavfi -i sine=r=48000 -t 1 "
        "-vf \"setpts='N*N*2/(25*TB)'\" -fps_mode passthrough -c:v mpeg4 "
        "-af \"pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0\" -c:a aac");
    ReadMovie(qt, path, 0);  // what is made once (first calls' statics) is made
    const ReadResults whole = ReadMovie(qt, path, 0);
    ASSERT_EQ(whole.header, 0);
    ASSERT_EQ(whole.packets, 40);
    ASSERT_GT(whole.allocations, 0) << "the module allocated nothing: nothing was tried";
    for (long n = 1; n <= whole.allocations; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(whole.allocations));
        const ReadResults r = ReadMovie(qt, path, n);
        ASSERT_TRUE(r.failed);
        EXPECT_TRUE(r.header != 0 || r.lastRead < 0) << "the failure was not reported";
        // The module is whole again: the movie reads as before.
        const ReadResults again = ReadMovie(qt, path, 0);
        EXPECT_EQ(again.header, 0);
        EXPECT_EQ(again.packets, whole.packets);
    }
}

struct WriteResults {
    int header = -1, trailer = -1;
    long allocations = 0;
    bool failed = false;
};

// Writes a movie of one picture, with tags, through "qt".
WriteResults WriteMovie(AVOutputFormat *qt, const std::string &path, long failAt) {
    WriteResults r;
    Arming armed{failAt};
    AVFormatContext *s = av_alloc_format_context();
    snprintf(s->filename, sizeof s->filename, "%s", path.c_str());
    // Longer than a std::string holds without allocating.
    snprintf(s->title, sizeof s->title, "A title of some length");
    snprintf(s->comment, sizeof s->comment, "Some words about the movie");
    s->oformat = qt;
    AVCodecContext *c = av_new_stream(s, 0)->codec;
    c->codec_type = CODEC_TYPE_VIDEO;
    c->codec_id = qt->video_codec;
    c->width = 32;
    c->height = 24;
    c->pix_fmt = PIX_FMT_YUV420P;
    c->time_base = AVRational{25, 1};
    r.header = armed([&] { return qt->write_header(s); });
    if (r.header == 0) {
        std::vector<uint8_t> picture(32 * 24 * 3 / 2, 0x80);
        AVPacket pkt{};
        pkt.data = picture.data();
        pkt.size = int(picture.size());
        armed([&] { return qt->write_packet(s, &pkt); });
        r.trailer = armed([&] { return qt->write_trailer(s); });
    }
    av_free_format_context(s);
    r.allocations = armed.counted;
    r.failed = armed.failed;
    return r;
}

TEST_F(AllocationFailures, InTheWriterBecomeAFailedHeaderOrTrailer) {
    AVOutputFormat *qt = av_find_output_format("qt");
    ASSERT_NE(qt, nullptr);
    const std::string path = testsupport::FixturePath("nt_written.mov");
    WriteMovie(qt, path, 0);
    const WriteResults whole = WriteMovie(qt, path, 0);
    ASSERT_EQ(whole.header, 0);
    ASSERT_EQ(whole.trailer, 0);
    ASSERT_GT(whole.allocations, 0) << "the module allocated nothing: nothing was tried";
    for (long n = 1; n <= whole.allocations; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(whole.allocations));
        const WriteResults r = WriteMovie(qt, path, n);
        ASSERT_TRUE(r.failed);
        EXPECT_TRUE(r.header != 0 || r.trailer != 0) << "the failure was not reported";
        const WriteResults again = WriteMovie(qt, path, 0);
        EXPECT_EQ(again.header, 0) << "the writer is whole again";
        EXPECT_EQ(again.trailer, 0);
    }
}

}  // namespace
