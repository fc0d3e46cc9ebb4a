// The trace switch QTML_TRACE: each QuickTime call the module makes prints
// one line on standard error with its arguments and result; standard output
// stays the command's data, and without the switch no such line appears.
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::ShellQuote;

// The two lavfi inputs become one video and one audio track, which is the count of 2 that the
// probe test expects from GetMovieTrackCount.
std::string Movie() {
    return testsupport::MakeFixture("trace-64x48.mov",
                                    "-f lavfi -i testsrc2=s=64x48:r=25 -f lavfi "
                                    "-i sine=f=440:r=22050 -t 0.2 -pix_fmt yuv420p -c:v mjpeg "
                                    "-c:a pcm_s16be");
}

// Runs mediahost with QTML_TRACE set to `value` (nullptr: unset).
hostrun::Result RunWithTrace(const char *value, const std::string &args) {
    const char *before = std::getenv("QTML_TRACE");
    // Copied before the environment changes, because setenv and unsetenv may invalidate the text
    // getenv returned. Afterwards `before` serves only as a null test, which keeps a variable that
    // was set but empty apart from one that was unset.
    const std::string saved = before ? before : "";
    if (value)
        setenv("QTML_TRACE", value, 1);
    else
        unsetenv("QTML_TRACE");
    hostrun::Result r = hostrun::Mediahost(args);
    if (before)
        setenv("QTML_TRACE", saved.c_str(), 1);
    else
        unsetenv("QTML_TRACE");
    return r;
}

// Keeps only lines that begin with the prefix: rfind with position 0 can match nowhere else, so
// other standard error output, or the prefix in mid-line, is dropped.
std::vector<std::string> TraceLines(const std::string &err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("qtml: ", 0) == 0) lines.push_back(line);
    return lines;
}

// regex_match must cover the whole line, so a pattern for part of a line needs `.*` around it. An
// empty list gives false.
bool AnyLineMatches(const std::vector<std::string> &lines, const std::string &pattern) {
    const std::regex re(pattern);
    for (const auto &line : lines)
        if (std::regex_match(line, re)) return true;
    return false;
}

TEST(QtmlTrace, ProbePrintsEachCallWithItsArgumentsAndResult) {
    const std::string movie = Movie();
    const std::string args = "probe " + ShellQuote(movie);
    const auto plain = RunWithTrace(nullptr, args);
    const auto traced = RunWithTrace("1", args);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(traced.status, 0) << traced.err;
    EXPECT_EQ(traced.out, plain.out) << "standard output carries the report only";

    const auto lines = TraceLines(traced.err);
    // Every line is one whole call: a name, its arguments by name, and the
    // result where the call has one.
    const std::regex whole(R"(qtml: [A-Za-z0-9_]+\((|[A-Za-z_]\w*=[^,]*(, [A-Za-z_]\w*=[^,]*)*)\)( = .+)?)");
    // An argument's value may hold no comma, since commas separate arguments. `qtml: EnterMovies()
    // = 0` passes through the empty alternative in the parentheses and the optional result. With
    // no lines at all this loop checks nothing; the table below then fails.
    for (const auto &line : lines) EXPECT_TRUE(std::regex_match(line, whole)) << line;

    const struct {
        const char *what;
        const char *pattern;
    } expected[] = {
        {"the services started", R"(qtml: EnterMovies\(\) = 0)"},
        {"the file opened read-only",
         R"(qtml: OpenMovieFile\(fileSpec=0x[0-9a-f]+, resRefNum=0x[0-9a-f]+, permission=1\) = 0)"},
        {"the movie made from it", R"(qtml: NewMovieFromFile\(theMovie=0x[0-9a-f]+, .*\) = 0)"},
        {"its two tracks", R"(qtml: GetMovieTrackCount\(theMovie=0x[0-9a-f]+\) = 2)"},
        {"a call without a result", R"(qtml: SetTrackEnabled\(theTrack=0x[0-9a-f]+, isEnabled=1\))"},
        {"a four-character code spelled out", R"(qtml: .*=[0-9]+ '[ -~]{4}'.*)"},
        {"a null pointer", R"(qtml: .*=NULL.*)"},
    };
    // Each pattern needs one matching line somewhere in the trace; the order of the calls is not
    // checked.
    for (const auto &e : expected)
        EXPECT_TRUE(AnyLineMatches(lines, e.pattern)) << e.what << "\n" << traced.err;
}

TEST(QtmlTrace, WritingPrintsTheWriterCalls) {
    scratch::Folder dir("trace");
    const auto traced = RunWithTrace(
        "1", "convert --vcodec jpeg " + ShellQuote(Movie()) + " " + ShellQuote(dir.File("out.mov")));
    ASSERT_EQ(traced.status, 0) << traced.err;
    const auto lines = TraceLines(traced.err);
    EXPECT_TRUE(AnyLineMatches(lines, R"(qtml: CreateMovieFile\(.*\) = 0)")) << traced.err;
    // The `2?` accepts either AddMediaSample or AddMediaSample2.
    EXPECT_TRUE(AnyLineMatches(lines, R"(qtml: AddMediaSample2?\(.*\) = 0)")) << traced.err;
}

TEST(QtmlTrace, NoLineWithoutTheSwitch) {
    const std::string args = "probe " + ShellQuote(Movie());
    // Unset, empty and "0" must all leave the trace off. The cast gives the list one element type,
    // as a bare nullptr beside string literals would not deduce.
    for (const char *value : {static_cast<const char *>(nullptr), "", "0"}) {
        const auto r = RunWithTrace(value, args);
        // A run that failed early could also lack trace lines, so success is required first.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(TraceLines(r.err).empty())
            << "QTML_TRACE=" << (value ? value : "(unset)") << "\n" << r.err;
    }
}

}  // namespace
