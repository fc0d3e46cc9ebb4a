// Long runs in one process, as a host that converts file after file: 1000
// open/read/close cycles through the input format "qt" and 200 movies
// written through the output format "qt". Memory and open file descriptors
// must stay flat once the first cycles have warmed the libraries up.
#include "tests/qt_plugin/module_setup.h"
#include "qt_plugin/codec_ids.h"
#include "tests/common/running/test_support.h"
#include "tests/common/through_host/read_through.h"
#include "tests/common/through_host/write_through.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
#define QTP_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QTP_UNDER_ASAN 1
#endif
#endif

#ifdef QTP_UNDER_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace {

int64_t ResidentBytes() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return int64_t(resident) * sysconf(_SC_PAGESIZE);
}

// Heap bytes in use: what a leak grows even while the resident size hides
// it (the allocator keeps freed pages; ASan keeps freed blocks in
// quarantine).
int64_t HeapBytesInUse() {
#ifdef QTP_UNDER_ASAN
    return int64_t(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks + info.hblkhd);  // arena and mmapped blocks
#endif
}

int OpenFileDescriptors() {
    int count = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (const dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count - 1;  // the one opendir holds
}

struct Usage {
    int64_t resident, heap;
    int fds;
};

Usage Now() { return {ResidentBytes(), HeapBytesInUse(), OpenFileDescriptors()}; }

// Runs `cycle` `warmUp` times, then `cycles` times more, and reports and
// checks the growth over the second stretch.
void ExpectFlat(const char *what, int warmUp, int cycles, const std::function<void(int)> &cycle,
                int64_t heapMargin, int64_t residentMargin) {
    for (int i = 0; i < warmUp; ++i) cycle(i);
    const Usage before = Now();
    for (int i = 0; i < cycles; ++i) cycle(warmUp + i);
    const Usage after = Now();
    const double kib = 1024.0;
    printf("[ figures  ] %s: after %d warm-up cycles RSS %.0f KiB, heap %.0f KiB, %d fds; "
           "after %d more RSS %.0f KiB (%+.0f), heap %.0f KiB (%+.0f), %d fds\n",
           what, warmUp, before.resident / kib, before.heap / kib, before.fds, cycles,
           after.resident / kib, (after.resident - before.resident) / kib, after.heap / kib,
           (after.heap - before.heap) / kib, after.fds);
    EXPECT_EQ(after.fds, before.fds) << what << ": file descriptors are left open";
    EXPECT_LT(after.heap - before.heap, heapMargin) << what << ": the heap grows";
#ifndef QTP_UNDER_ASAN
    EXPECT_LT(after.resident - before.resident, residentMargin) << what << ": the RSS grows";
#else
    (void)residentMargin;  // the quarantine grows the RSS by design
#endif
}

TEST(LongRun, ThousandReadCyclesStayFlat) {
    qtplugin_test::RegisterModuleOnce();
    AVInputFormat *qt = av_find_input_format("qt");
    ASSERT_NE(qt, nullptr);
    const std::string movie = testsupport::MakeFixture(
        "z_long_run_read.mov",
        "-f lavfi -i testsrc=size=32x24:rate=10 -f lavfi -i sine=sample_rate=8000 -t 0.2 "
        "-c:v mpeg4 -c:a pcm_s16be");
    const readthrough::ReadOutcome first = readthrough::ReadThrough(qt, movie.c_str());
    ASSERT_EQ(first.header, 0);
    ASSERT_EQ(first.pictures, 2);
    ASSERT_GT(first.soundBytes, 0);

    // Less than 1 KiB a cycle would already cross these margins.
    ExpectFlat("1000 read cycles", 50, 950,
               [&](int i) {
                   const readthrough::ReadOutcome r = readthrough::ReadThrough(qt, movie.c_str());
                   ASSERT_EQ(r.header, 0) << "cycle " << i;
                   ASSERT_EQ(r.checksum, first.checksum) << "cycle " << i;
               },
               512 << 10, 2 << 20);
}

TEST(LongRun, TwoHundredWriteCyclesStayFlat) {
    qtplugin_test::RegisterModuleOnce();
    AVOutputFormat *qt = av_find_output_format("qt");
    ASSERT_NE(qt, nullptr);
    writethrough::WriteSpec wanted;
    wanted.path = testsupport::FixturePath("z_long_run_written.mov");
    wanted.format = qt;
    wanted.videoEncoderId = CODEC_ID_MPEG4_QT;
    wanted.videoCodecId = CODEC_ID_MPEG4;
    wanted.width = 32;
    wanted.height = 24;
    wanted.audioEncoderId = CODEC_ID_MPEG4AAC_QT;
    wanted.audioCodecId = CODEC_ID_PCM_S16BE;
    wanted.channels = 2;
    wanted.sampleRate = 8000;

    const writethrough::WriteOutcome first = writethrough::WriteThrough(wanted);
    ASSERT_EQ(first.header, 0);
    ASSERT_GT(first.position, 0);
    ASSERT_EQ(first.encoderFailures, 0);
    ExpectFlat("200 write cycles", 20, 180,
               [&](int i) {
                   const writethrough::WriteOutcome w = writethrough::WriteThrough(wanted);
                   ASSERT_EQ(w.header, 0) << "cycle " << i;
                   ASSERT_EQ(w.position, first.position) << "cycle " << i;
               },
               512 << 10, 2 << 20);
    unlink(wanted.path.c_str());
}

}  // namespace
