// A qt output in a video format that QuickTime Player and Final Cut Pro no
// longer play (macOS 10.15 on) is written as asked, with one line saying so
// and naming the formats that still play; nothing is said of sound formats,
// of which Apple's list names none.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

namespace {

std::string Source() {
    return testsupport::MakeFixture(
        "lf-96x64.mkv",
        "-f lavfi -i testsrc2=size=96x64:rate=25 -f lavfi -i sine=frequency=500:sample_rate=22050 "
        "-t 0.3 -pix_fmt yuv420p -c:v rawvideo -c:a pcm_s16le");
}

std::string Line(const std::string &format) {
    return format +
           " video does not play in QuickTime Player or Final Cut Pro on macOS 10.15 and later "
           "(Apple's HT209000); of the qt output's video formats, mp4v does.\n";
}

TEST(LegacyFormats, OneLineForVideoThatNoLongerPlaysAndTheFileAsAsked) {
    const struct {
        const char *options;
        std::string err;          // all of standard error
        const char *video, *audio;  // the codes written ("" : no such stream)
    } rows[] = {
        {"-c:v jpeg", Line("jpeg"), "jpeg", "twos"},
        {"-c:v y420", Line("y420"), "y420", "twos"},
        {"-c:v cinepak -c:a ulaw", Line("cinepak"), "cvid", "ulaw"},
        {"", "", "mp4v", "twos"},
        {"-c:v mp4v -c:a mac3", "", "mp4v", "MAC3"},
        {"-c:v jpeg -vn", "", "", "twos"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.options);
        scratch::Folder dir("lf");
        const std::string out = dir.File("out.mov");
        const auto r = hostrun::Convert(std::string("--quiet ") + row.options, Source(), out);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(ffref::Ffprobe(out, "stream=codec_tag_string -select_streams v"), row.video);
        EXPECT_EQ(ffref::Ffprobe(out, "stream=codec_tag_string -select_streams a"), row.audio);
    }
}

}  // namespace
