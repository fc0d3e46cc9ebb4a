// Every --vcodec/--acodec name that `mediahost formats` lists for the qt
// output reaches the QuickTime format it stands for: the stored stream has
// that format code, or a name without an encoder is refused with one line.
// A name listed without an entry here, or an entry no longer listed, fails.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

struct Meaning {
    const char *kind;  // "video", "audio"
    const char *code;  // the stored format code; "" when refused
};

// The user's side of the names, as the README documents them.
const std::map<std::string, Meaning> &Meanings() {
    static const std::map<std::string, Meaning> meanings = {
        {"y420", {"video", "y420"}}, {"raw", {"video", "raw "}},    {"jpeg", {"video", "jpeg"}},
        {"mjpa", {"video", "mjpa"}}, {"mjpb", {"video", "mjpb"}},   {"h261", {"video", "h261"}},
        {"h263", {"video", "h263"}}, {"svq1", {"video", "SVQ1"}},   {"svq3", {"video", "SVQ3"}},
        {"cinepak", {"video", "cvid"}}, {"mp4v", {"video", "mp4v"}},
        {"twos", {"audio", "twos"}}, {"sowt", {"audio", "sowt"}},   {"ulaw", {"audio", "ulaw"}},
        {"alaw", {"audio", "alaw"}}, {"mac3", {"audio", "MAC3"}},   {"mac6", {"audio", "MAC6"}},
        {"qdm2", {"audio", "QDM2"}},
    };
    return meanings;
}

// NAME -> KIND of the qt output's table in `mediahost formats`.
std::map<std::string, std::string> ListedNames() {
    const hostrun::Result r = hostrun::Mediahost("formats");
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> names;
    std::istringstream lines(r.out);
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (line.rfind("QuickTime formats of the qt output", 0) == 0) {
            inTable = true;
            continue;
        }
        std::istringstream fields(line);
        std::string name, kind;
        if (!inTable || !(fields >> name >> kind) || name == "NAME") continue;
        if (kind != "video" && kind != "audio") break;
        names[name] = kind;
    }
    return names;
}

TEST(WriteCodecNames, EveryListedNameIsStoredAsTheFormatItStandsFor) {
    const std::map<std::string, std::string> listed = ListedNames();
    ASSERT_FALSE(listed.empty());
    std::set<std::string> seen;
    // 176x144 is a size every video format here codes.
    const std::string source = testsupport::MakeFixture(
        "codec_names_176x144.mkv",
        "-f lavfi -i testsrc2=size=176x144:rate=10 -f lavfi -i sine=r=22050 -t 0.3 "
        "-pix_fmt yuv420p -c:v rawvideo -c:a pcm_s16le");
    const scratch::Folder dir("codec-names");
    for (const auto &[name, kind] : listed) {
        seen.insert(name);
        const auto meaning = Meanings().find(name);
        ASSERT_NE(meaning, Meanings().end()) << name << " is listed but means nothing here";
        EXPECT_EQ(kind, meaning->second.kind) << name;
        const bool video = kind == "video";
        const std::string out = dir.File(name + ".mov");
        const std::string options =
            std::string("--quiet --input-format host ") +
            (video ? "--acodec twos --vcodec " : "--vcodec jpeg --acodec ") + name;
        const hostrun::Result r = hostrun::Convert(options, source, out);
        if (*meaning->second.code == '\0') {
            EXPECT_EQ(r.status, 1) << name;
            EXPECT_EQ(hostrun::CountLines(r.err), 1) << name << ": " << r.err;
            EXPECT_FALSE(std::ifstream(out).good()) << name << " left a file";
            continue;
        }
        ASSERT_EQ(r.status, 0) << name << ": " << r.out << r.err;
        // The key=value probe keeps the code's trailing space ('raw ').
        EXPECT_EQ(ffref::Probe(out, video ? "v:0" : "a:0")["codec_tag_string"],
                  meaning->second.code)
            << name;
    }
    for (const auto &[name, meaning] : Meanings())
        EXPECT_TRUE(seen.count(name)) << name << " is no longer listed";
}

}  // namespace
