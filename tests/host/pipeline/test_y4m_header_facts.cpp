// What a y4m header names from the system FFmpeg's look at the first
// picture: fields, range and where the chroma sits.
#include "platform/host/mediahost/pipeline/y4m_header_facts.h"

#include <gtest/gtest.h>

namespace mediahost {
namespace {

TEST(Y4mHeaderFactsTest, FieldsAsFfmpegNamesThem) {
    struct Row {
        sysav::Interlacing found;
        char named;
    } rows[] = {
        {sysav::Interlacing::Unknown, 'p'},
        {sysav::Interlacing::Progressive, 'p'},
        {sysav::Interlacing::TopFieldFirst, 't'},
        {sysav::Interlacing::BottomFieldFirst, 'b'},
    };
    for (const Row &r : rows) {
        sysav::FirstPicture first;
        first.interlacing = r.found;
        EXPECT_EQ(Y4mInterlacing(first), r.named) << static_cast<int>(r.found);
    }
}

TEST(Y4mHeaderFactsTest, RangeIsNamedWhenTheSourcesIsKnownOrConverted) {
    struct Row {
        int color_range;
        bool converted;
        char named;
    } rows[] = {
        {0, false, 0},    // nothing known, nothing converted: left unnamed
        {1, false, 'l'},  // limited
        {2, false, 'l'},  // full, converted to video range by the reader
        {0, true, 'l'},   // the scaler converts, and names what it writes
    };
    for (const Row &r : rows) {
        sysav::FirstPicture first;
        first.color_range = r.color_range;
        first.converted = r.converted;
        EXPECT_EQ(Y4mColorRange(first), r.named) << r.color_range << " " << r.converted;
    }
}

TEST(Y4mHeaderFactsTest, ChromaLocationOnlyWithinTheRecordsRange) {
    struct Row {
        int found;
        ChromaLocation location;
    } rows[] = {
        {0, CHROMA_LOC_UNSPECIFIED}, {1, CHROMA_LOC_LEFT},
        {2, CHROMA_LOC_CENTER},      {6, CHROMA_LOC_BOTTOM},
        {7, CHROMA_LOC_UNSPECIFIED}, {-1, CHROMA_LOC_UNSPECIFIED},
    };
    for (const Row &r : rows) {
        sysav::FirstPicture first;
        first.chroma_location = r.found;
        EXPECT_EQ(ChromaLocationOf(first), r.location) << r.found;
    }
}

}  // namespace
}  // namespace mediahost
