// Standard output carries data only: the report of `probe` (text or JSON)
// or the media of `convert ... -`; the module's own lines and every failure
// go to standard error, one line for a failure.
#include "test_support.h"
#include "mediahost_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <cstring>
#include <ostream>
#include <string>

namespace {

using testsupport::ShellQuote;

std::string Movie() {
    return testsupport::MakeFixture("s-stdout-64x48.mov",
                                    "-f lavfi -i testsrc2=s=64x48:r=25 -t 0.2 "
                                    "-pix_fmt yuv420p -c:v mpeg4");
}

std::string NotAMovie() {
    const std::string path = testsupport::FixturePath("s-not-a-movie.mov");
    std::ofstream(path, std::ios::binary) << "this is text, not a movie\n";
    return path;
}

size_t Lines(const std::string &text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

struct StdoutCase {
    const char *name;
    const char *args;  // {in} is the input
    bool good;         // the input is a movie
    const char *startsWith;  // what standard output begins with; "" for nothing
    const char *endsWith;
};

void PrintTo(const StdoutCase &c, std::ostream *os) { *os << c.name; }

class StdoutDataOnly : public testing::TestWithParam<StdoutCase> {};

TEST_P(StdoutDataOnly, HoldsTheDataOrNothing) {
    const StdoutCase &c = GetParam();
    std::string args = c.args;
    const std::string in = ShellQuote(c.good ? Movie() : NotAMovie());
    args.replace(args.find("{in}"), 4, in);
    const auto r = hostrun::Mediahost(args);
    EXPECT_EQ(r.status, c.good ? 0 : 1) << r.err;
    if (*c.startsWith == '\0') {
        EXPECT_EQ(r.out, "");
    } else {
        EXPECT_EQ(r.out.compare(0, strlen(c.startsWith), c.startsWith), 0) << r.out.substr(0, 200);
        const std::string end = c.endsWith;
        ASSERT_GE(r.out.size(), end.size());
        EXPECT_EQ(r.out.compare(r.out.size() - end.size(), end.size(), end), 0);
    }
    if (!c.good) {
        EXPECT_EQ(Lines(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find("mediahost: "), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, StdoutDataOnly,
    testing::Values(StdoutCase{"probe_json_bad", "probe --json {in}", false, "", ""},
                    StdoutCase{"probe_text_bad", "probe {in}", false, "", ""},
                    StdoutCase{"probe_json_good", "probe --json {in}", true, "{", "}\n"},
                    StdoutCase{"probe_text_good", "probe {in}", true, "/", "\n"},
                                        StdoutCase{"convert_to_stdout_bad", "convert --quiet -f y4m {in} -", false,
                               "", ""},
                    StdoutCase{"convert_to_stdout_good", "convert --quiet -f y4m {in} -",
                               true, "YUV4MPEG2", ""}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
