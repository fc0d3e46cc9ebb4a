// The sample table as a view of a stream's index: for the same packets it
// gives exactly the entries of a table that holds its own, views the index
// only while the packets are its entries, and notices when the index is
// rearranged under it.
#include "platform/qtml/sample_table.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

using qtml::SampleEntry;
using qtml::SampleTable;

struct Packet {
    int64_t pos;
    int32_t size;
    int64_t dts;
    int64_t pts;
    int32_t duration;
    bool key;
    bool discard;
};

struct ContextCloser {
    void operator()(AVFormatContext *ctx) const { avformat_free_context(ctx); }
};

// A stream whose index lists `entries`.
struct IndexedStream {
    std::unique_ptr<AVFormatContext, ContextCloser> ctx{avformat_alloc_context()};
    AVStream *stream = avformat_new_stream(ctx.get(), nullptr);

    void Add(const Packet &p) {
        const int flags = (p.key ? AVINDEX_KEYFRAME : 0) | (p.discard ? AVINDEX_DISCARD_FRAME : 0);
        ASSERT_GE(av_add_index_entry(stream, p.pos, p.dts, p.size, 0, flags), 0);
    }
};

SampleEntry EntryOf(const Packet &p) {
    SampleEntry e;
    e.pos = p.pos;
    e.size = p.size;
    e.mediaTime = p.dts;
    e.displayTime = p.pts;
    e.duration = p.duration;
    e.sync = p.key;
    e.discarded = p.discard;
    return e;
}

// Before the times are normalised only the last sample's duration is kept
// as its packet gave it: the others become the time to the next sample.
void ExpectSameEntries(const SampleTable &a, const SampleTable &b, bool normalised) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        const SampleEntry x = a[i], y = b[i];
        if (normalised || i + 1 == a.size()) {
            EXPECT_EQ(x.duration, y.duration) << "sample " << i;
        }
        EXPECT_EQ(x.pos, y.pos) << "sample " << i;
        EXPECT_EQ(x.size, y.size) << "sample " << i;
        EXPECT_EQ(x.mediaTime, y.mediaTime) << "sample " << i;
        EXPECT_EQ(x.displayTime, y.displayTime) << "sample " << i;
        EXPECT_EQ(x.sync, y.sync) << "sample " << i;
        EXPECT_EQ(x.discarded, y.discarded) << "sample " << i;
    }
}

struct ViewCase {
    const char *name;
    std::vector<Packet> index;    // the stream's index entries
    std::vector<Packet> packets;  // what reading the file gave
    bool views;                   // whether the table still views the index at the end
};

void PrintTo(const ViewCase &c, std::ostream *os) { *os << c.name; }

// pos, size, dts, pts, duration, key, discard
const std::vector<Packet> kPlain = {
    {100, 10, -1024, -1024, 1024, true, true},
    {110, 20, 0, 0, 1024, true, false},
    {130, 30, 1024, 1024, 1024, false, false},
    {160, 40, 2048, 2048, 1000, true, false},
};
const std::vector<Packet> kReordered = {
    {100, 10, 0, 512, 512, true, false},
    {110, 20, 512, 2048, 512, false, false},
    {130, 30, 1024, 1024, 512, false, false},
    {160, 40, 1536, 1536, 512, false, false},
};

std::vector<Packet> With(std::vector<Packet> packets, size_t i, Packet changed) {
    packets[i] = changed;
    return packets;
}

const ViewCase kViewCases[] = {
    {"PacketsAreTheIndex", kPlain, kPlain, true},
    {"DisplayOffsetsDiffer", kReordered, kReordered, true},
    {"PacketsStopEarly", kPlain, {kPlain[0], kPlain[1]}, true},
    {"NoPackets", kPlain, {}, true},
    {"APacketElsewhere", kPlain, With(kPlain, 2, {131, 30, 1024, 1024, 1024, false, false}), false},
    {"APacketOfOtherSize", kPlain, With(kPlain, 1, {110, 21, 0, 0, 1024, true, false}), false},
    {"AKeyFrameTheIndexDoesNotMark", kPlain, With(kPlain, 2, {130, 30, 1024, 1024, 1024, true, false}), false},
    {"AnEntryLeftOut", kPlain, {kPlain[0], kPlain[2], kPlain[3]}, false},
    {"TimesThatDoNotRise", {{100, 10, 0, 0, 1, true, false}},
     {{100, 10, 0, 0, 1, true, false}, {110, 10, 0, 0, 1, true, false}}, false},
    {"ADisplayOffsetBeyond32Bits", kPlain, With(kPlain, 3, {160, 40, 2048, 2048 + (int64_t(1) << 33), 1000, true, false}),
     false},
};

class IndexView : public ::testing::TestWithParam<ViewCase> {};

TEST_P(IndexView, GivesTheEntriesOfATableOfItsOwn) {
    const ViewCase &c = GetParam();
    IndexedStream file;
    for (const Packet &p : c.index) file.Add(p);
    SampleTable viewing, owning;
    viewing.ViewIndex(file.stream);
    for (const Packet &p : c.packets) {
        viewing.push_back(EntryOf(p));
        owning.push_back(EntryOf(p));
    }
    EXPECT_EQ(viewing.ViewsIndex(), c.views);
    EXPECT_TRUE(viewing.IndexIntact());
    ExpectSameEntries(viewing, owning, false);  // as the packets gave them
    // Whole and fractional media units per tick.
    for (const auto &clock : {std::pair<int64_t, int64_t>{1, 1}, {3, 1}, {44100, 48000}}) {
        SampleTable a = viewing, b = owning;
        EXPECT_EQ(a.Normalise(clock.first, clock.second), b.Normalise(clock.first, clock.second));
        ExpectSameEntries(a, b, true);  // on the media's time line
        if (!a.empty()) {
            EXPECT_EQ(a.front().mediaTime, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Packets, IndexView, ::testing::ValuesIn(kViewCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(IndexView, SearchesWalkTheViewedEntries) {
    IndexedStream file;
    for (const Packet &p : kPlain) file.Add(p);
    SampleTable table;
    table.ViewIndex(file.stream);
    for (const Packet &p : kPlain) table.push_back(EntryOf(p));
    table.Normalise(1, 1);
    ASSERT_TRUE(table.ViewsIndex());
    auto at = std::upper_bound(table.begin(), table.end(), int64_t(2000),
                               [](int64_t t, const SampleEntry &s) { return t < s.mediaTime; });
    EXPECT_EQ(at - table.begin(), 2);
    EXPECT_EQ(at->pos, 130);
    int32_t largest = 0;
    for (const SampleEntry &s : table) largest = std::max(largest, s.size);
    EXPECT_EQ(largest, 40);
}

// Reading a fragmented file adds entries to the index as it goes. Entries
// added after the viewed ones leave the view as it was; an entry put
// before them moves them, and the table says so.
TEST(IndexView, NoticesEntriesPutBeforeTheViewedOnes) {
    struct Case {
        const char *name;
        Packet added;
        bool intact;
    };
    const Case cases[] = {
        {"after", {500, 5, 5000, 5000, 1024, true, false}, true},
        {"before", {50, 5, -2048, -2048, 1024, true, false}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IndexedStream file;
        for (size_t i = 0; i < 2; ++i) file.Add(kPlain[i]);
        SampleTable table;
        table.ViewIndex(file.stream);
        for (size_t i = 0; i < 2; ++i) table.push_back(EntryOf(kPlain[i]));
        file.Add(c.added);
        EXPECT_EQ(table.IndexIntact(), c.intact);
        if (c.intact) {
            table.push_back(EntryOf(c.added));
            EXPECT_TRUE(table.ViewsIndex());
            EXPECT_EQ(table.size(), 3u);
            EXPECT_EQ(table.back().pos, 500);
        }
    }
}

}  // namespace
