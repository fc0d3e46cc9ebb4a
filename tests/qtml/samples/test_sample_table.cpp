// The sample table, however it stores its entries (viewing a stream's
// index, packed, or whole), gives the entries of the plain rule: the
// packets' values as read, then on the media's time line times from 0 that
// rise by at least one unit, each sample lasting until the next begins. It
// views the index only while the packets are its entries, packs only what
// packing holds, and notices when the index is rearranged under it.
#include "platform/qtml/samples/sample_table.h"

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

// A stream whose index lists the entries added.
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

int32_t Clamp(int64_t d) { return int32_t(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX)); }

// The plain rule on the media's time line, `num` / `den` units per tick.
std::vector<SampleEntry> Normalised(const std::vector<Packet> &packets, int64_t num, int64_t den) {
    auto units = [&](int64_t ticks) { return qtml::UnitsOfTicks(ticks, num, den); };
    std::vector<SampleEntry> out;
    for (const Packet &p : packets) {
        SampleEntry e = EntryOf(p);
        e.mediaTime = units(p.dts - packets.front().dts);
        if (!out.empty()) e.mediaTime = std::max(e.mediaTime, out.back().mediaTime + 1);
        e.displayTime = units(p.pts);
        if (!out.empty()) out.back().duration = Clamp(e.mediaTime - out.back().mediaTime);
        out.push_back(e);
    }
    if (!out.empty()) {
        SampleEntry &last = out.back();
        last.duration = Clamp(units(packets.back().duration));
        if (last.duration <= 0) last.duration = out.size() > 1 ? out[out.size() - 2].duration : 1;
    }
    return out;
}

// Before the times are normalised only the last sample's duration is kept
// as its packet gave it: the others become the time to the next sample.
void ExpectEntries(const SampleTable &table, const std::vector<SampleEntry> &expected, bool normalised) {
    ASSERT_EQ(table.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const SampleEntry x = table[i], &y = expected[i];
        EXPECT_EQ(x.pos, y.pos) << "sample " << i;
        EXPECT_EQ(x.size, y.size) << "sample " << i;
        EXPECT_EQ(x.mediaTime, y.mediaTime) << "sample " << i;
        EXPECT_EQ(x.displayTime, y.displayTime) << "sample " << i;
        EXPECT_EQ(x.sync, y.sync) << "sample " << i;
        EXPECT_EQ(x.discarded, y.discarded) << "sample " << i;
        if (normalised || i + 1 == expected.size()) {
            EXPECT_EQ(x.duration, y.duration) << "sample " << i;
        }
    }
}

enum class Stored { View, Packed, Whole };

struct TableCase {
    const char *name;
    std::vector<Packet> index;    // the stream's index entries
    std::vector<Packet> packets;  // what reading the file gave
    Stored viewing;               // how a table that views the index ends up storing them
    Stored packing;               // how one without an index does
};

void PrintTo(const TableCase &c, std::ostream *os) { *os << c.name; }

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
const std::vector<Packet> kFarApart = {
    {100, 10, 0, 0, 1, true, false},
    {110, 10, int64_t(1) << 33, int64_t(1) << 33, 1, true, false},
};

std::vector<Packet> With(std::vector<Packet> packets, size_t i, Packet changed) {
    packets[i] = changed;
    return packets;
}

// Enough samples to fill more than one packed block.
std::vector<Packet> Many() {
    std::vector<Packet> packets;
    for (int i = 0; i < 700; ++i) packets.push_back({1000 + 7 * i, 7, 3 * i, 3 * i + (i % 3), 3, i % 10 == 0, false});
    return packets;
}

const TableCase kTableCases[] = {
    {"PacketsAreTheIndex", kPlain, kPlain, Stored::View, Stored::Packed},
    {"DisplayOffsetsDiffer", kReordered, kReordered, Stored::View, Stored::Packed},
    {"ManySamples", Many(), Many(), Stored::View, Stored::Packed},
    {"PacketsStopEarly", kPlain, {kPlain[0], kPlain[1]}, Stored::View, Stored::Packed},
    {"NoPackets", kPlain, {}, Stored::View, Stored::Packed},
    {"APacketElsewhere", kPlain, With(kPlain, 2, {131, 30, 1024, 1024, 1024, false, false}), Stored::Whole,
     Stored::Packed},
    {"APacketOfOtherSize", kPlain, With(kPlain, 1, {110, 21, 0, 0, 1024, true, false}), Stored::Whole,
     Stored::Packed},
    {"AKeyFrameTheIndexDoesNotMark", kPlain, With(kPlain, 2, {130, 30, 1024, 1024, 1024, true, false}),
     Stored::Whole, Stored::Packed},
    {"AnEntryLeftOut", kPlain, {kPlain[0], kPlain[2], kPlain[3]}, Stored::Whole, Stored::Packed},
    {"TimesThatDoNotRise", {{100, 10, 0, 0, 1, true, false}},
     {{100, 10, 0, 0, 1, true, false}, {110, 10, 0, 0, 1, true, false}, {120, 10, -5, -5, 1, true, false}},
     Stored::Whole, Stored::Whole},
    {"ADisplayOffsetBeyond32Bits", kPlain,
     With(kPlain, 3, {160, 40, 2048, 2048 + (int64_t(1) << 33), 1000, true, false}), Stored::Whole, Stored::Whole},
    {"DecodeTimesFarApart", kFarApart, kFarApart, Stored::View, Stored::Whole},
};

Stored StoreOf(const SampleTable &t) {
    return t.ViewsIndex() ? Stored::View : t.HoldsWholeEntries() ? Stored::Whole : Stored::Packed;
}

class Table : public ::testing::TestWithParam<TableCase> {};

TEST_P(Table, GivesThePlainRulesEntriesHoweverItStoresThem) {
    const TableCase &c = GetParam();
    IndexedStream file;
    for (const Packet &p : c.index) file.Add(p);
    SampleTable viewing, packing;
    viewing.ViewIndex(file.stream);
    for (const Packet &p : c.packets) {
        viewing.push_back(EntryOf(p));
        packing.push_back(EntryOf(p));
    }
    EXPECT_TRUE(viewing.IndexIntact());
    for (SampleTable *table : {&viewing, &packing}) {
        SCOPED_TRACE(table == &viewing ? "viewing the index" : "without an index");
        EXPECT_EQ(StoreOf(*table), table == &viewing ? c.viewing : c.packing);
        std::vector<SampleEntry> asRead;
        for (const Packet &p : c.packets) asRead.push_back(EntryOf(p));
        ExpectEntries(*table, asRead, false);
        // Whole and fractional media units per tick.
        for (const auto &clock : {std::pair<int64_t, int64_t>{1, 1}, {3, 1}, {44100, 48000}}) {
            SampleTable t = *table;
            const std::vector<SampleEntry> expected = Normalised(c.packets, clock.first, clock.second);
            const int64_t end = t.Normalise(clock.first, clock.second);
            ExpectEntries(t, expected, true);
            if (!expected.empty()) {
                EXPECT_EQ(end, expected.back().mediaTime + expected.back().duration);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Packets, Table, ::testing::ValuesIn(kTableCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Table, SearchesWalkTheEntries) {
    IndexedStream file;
    for (const Packet &p : kPlain) file.Add(p);
    SampleTable viewing, packing;
    viewing.ViewIndex(file.stream);
    for (const Packet &p : kPlain) {
        viewing.push_back(EntryOf(p));
        packing.push_back(EntryOf(p));
    }
    for (SampleTable *table : {&viewing, &packing}) {
        table->Normalise(1, 1);
        auto at = std::upper_bound(table->begin(), table->end(), int64_t(2000),
                                   [](int64_t t, const SampleEntry &s) { return t < s.mediaTime; });
        EXPECT_EQ(at - table->begin(), 2);
        EXPECT_EQ(at->pos, 130);
        int32_t largest = 0;
        for (const SampleEntry &s : *table) largest = std::max(largest, s.size);
        EXPECT_EQ(largest, 40);
    }
}

// Reading a fragmented file adds entries to the index as it goes. Entries
// added after the viewed ones leave the view as it was; an entry put
// before them moves them, and the table says so.
TEST(Table, NoticesIndexEntriesPutBeforeTheViewedOnes) {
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
