// A file given to mediahost opens only itself. Files that are playlists,
// concatenation scripts, session descriptions or name patterns, and names
// that look like URLs or protocols, are read (or refused) under strace: no
// other file may be opened or even looked at, no socket created, standard
// input never read; and a plain name with a colon reads as the file it names.
#include "tests/common/running/test_support.h"
#include "tests/common/running/child_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::BinPath;
using testsupport::ShellQuote;

// The movie that the hostile inputs point at; it must never be touched.
constexpr const char *kElsewhere = "elsewhere.mov";

std::string Picture() {
    return testsupport::MakeFixture("s-picture-64x48.png",
                                    "-f lavfi -i testsrc2=s=64x48 -frames:v 1");
}

std::string ElsewhereSource() {
    return testsupport::MakeFixture("s-elsewhere-64x48.mov",
                                    "-f lavfi -i testsrc2=s=64x48:r=25 -t 0.4 "
                                    "-pix_fmt yuv420p -c:v mpeg4");
}

void WriteText(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

void CopyFile(const std::string &from, const std::string &to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream(to, std::ios::binary) << in.rdbuf();
}

struct InputCase {
    const char *name;
    const char *fileName;  // the name given to mediahost, relative to its folder
    // What the file holds ({dir} is replaced by the folder); null: no such
    // file is made (the name alone is the attack), "COPY": the target movie,
    // "PNG": a picture (and the first file its name pattern would stand for),
    // "TEXT": a line of text.
    const char *content;
    enum { kRefused, kReads, kEither } outcome;
};

void PrintTo(const InputCase &c, std::ostream *os) { *os << c.name; }

const InputCase kInputs[] = {
    {"hls_playlist", "playlist.mov",
     "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n{dir}/elsewhere.mov\n#EXT-X-ENDLIST\n",
     InputCase::kRefused},
    {"hls_relative", "relative.mov",
     "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nelsewhere.mov\n#EXT-X-ENDLIST\n", InputCase::kRefused},
    {"ffconcat", "script.mov", "ffconcat version 1.0\nfile elsewhere.mov\n", InputCase::kRefused},
    {"dash_manifest", "manifest.mov",
     "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" "
     "type=\"static\" mediaPresentationDuration=\"PT1S\"><Period><AdaptationSet>"
     "<Representation id=\"1\" bandwidth=\"1000\"><BaseURL>elsewhere.mov</BaseURL>"
     "</Representation></AdaptationSet></Period></MPD>\n",
     InputCase::kRefused},
    {"sdp_session", "session.mov",
     "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=x\nc=IN IP4 127.0.0.1\nt=0 0\n"
     "m=video 5004 RTP/AVP 96\na=rtpmap:96 MP4V-ES/90000\n",
     InputCase::kRefused},
    // Read as the one picture it holds, or refused; never as a sequence.
    {"image_pattern", "frame%d.png", "PNG", InputCase::kEither},
    // Names that libavformat would take for protocols, given as files of
    // that very name (a line of text, no movie): read as those files they
    // are refused; taken as protocols they would read the target movie.
    {"concat_protocol", "concat:elsewhere.mov|elsewhere.mov", "TEXT", InputCase::kRefused},
    {"subfile_protocol", "subfile,,start,0,end,0,,:elsewhere.mov", "TEXT",
     InputCase::kRefused},
    {"file_prefix", "file:elsewhere.mov", "TEXT", InputCase::kRefused},
    {"pipe_stdin", "pipe:0", "TEXT", InputCase::kRefused},
    {"tcp_name", "tcp:127.0.0.1:9", "TEXT", InputCase::kRefused},
    {"udp_name", "udp:127.0.0.1:9", "TEXT", InputCase::kRefused},
    // URLs that cannot be files here.
    {"pipe_missing", "pipe:1", nullptr, InputCase::kRefused},
    {"tcp_url", "tcp://127.0.0.1:9", nullptr, InputCase::kRefused},
    {"http_url", "http://127.0.0.1:9/elsewhere.mov", nullptr, InputCase::kRefused},
    {"udp_url", "udp://127.0.0.1:9", nullptr, InputCase::kRefused},
    {"colon_in_name", "10:00.mov", "COPY", InputCase::kReads},
};

struct Command {
    const char *name;
    const char *args;  // before the input; "{out}" is an output in the folder
};

const Command kCommands[] = {
    {"probe_qt", "probe"},
    {"probe_host", "probe --input-format host"},
    {"convert_qt", "convert --quiet --no-audio {in} {out}"},
    {"convert_host", "convert --quiet --no-audio --input-format host {in} {out}"},
};

void PrintTo(const Command &c, std::ostream *os) { *os << c.name; }

std::string Replace(std::string text, const std::string &key, const std::string &value) {
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    return text;
}

// The quoted path arguments of a strace line.
std::vector<std::string> QuotedStrings(const std::string &line) {
    std::vector<std::string> strings;
    for (size_t at = line.find('"'); at != std::string::npos;) {
        const size_t end = line.find('"', at + 1);
        if (end == std::string::npos) break;
        strings.push_back(line.substr(at + 1, end - at - 1));
        at = line.find('"', end + 1);
    }
    return strings;
}

class OpensOnlyItself : public testing::TestWithParam<std::tuple<InputCase, Command>> {};

TEST_P(OpensOnlyItself, NoOtherFileNoSocketNoStandardInput) {
    const InputCase &input = std::get<0>(GetParam());
    const Command &command = std::get<1>(GetParam());
    char pattern[] = "/tmp/qtp-only-itself-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    CopyFile(ElsewhereSource(), dir + "/" + kElsewhere);
    if (input.content) {
        const std::string path = dir + "/" + input.fileName;
        if (std::string(input.content) == "COPY") {
            CopyFile(ElsewhereSource(), path);
        } else if (std::string(input.content) == "TEXT") {
            WriteText(path, "not a movie\n");
        } else if (std::string(input.content) == "PNG") {
            CopyFile(Picture(), path);
            CopyFile(Picture(), dir + "/frame1.png");
        } else {
            WriteText(path, Replace(input.content, "{dir}", dir));
        }
    }
    std::string args = command.args;
    if (args.find("{in}") == std::string::npos) args += " {in}";
    args = Replace(Replace(args, "{in}", ShellQuote(input.fileName)), "{out}", "out.y4m");
    const std::string trace = dir + "/trace.txt";
    // The target movie is offered on standard input too: "pipe:0" must not
    // read it. Leak checking is off under strace (it needs ptrace itself).
    const std::string script =
        "cd " + ShellQuote(dir) + " && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
        "exec strace -f -qq -e trace=%file,%network -o " + ShellQuote(trace) + " " +
        ShellQuote(BinPath("mediahost")) + " " + args + " < " + kElsewhere;
    const child::Outcome run = child::Run({"/bin/sh", "-c", script}, 20);
    ASSERT_FALSE(run.timedOut) << script;
    ASSERT_TRUE(run.exited) << child::Describe(run);
    EXPECT_FALSE(child::SanitizerReported(run)) << run.err;
    if (input.outcome == InputCase::kReads) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
    } else if (input.outcome == InputCase::kRefused) {
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.out.find("stream"), std::string::npos) << run.out;
        const std::string err = run.err.substr(0, run.err.find('\n') + 1);
        EXPECT_EQ(err.size(), run.err.size()) << "one line only:\n" << run.err;
        // Files that exist are refused as what they are: no movie read here.
        if (input.content) {
            EXPECT_TRUE(run.err.find("not a movie") != std::string::npos ||
                        run.err.find("not a media file") != std::string::npos)
                << run.err;
        }
    }

    std::ifstream log(trace);
    ASSERT_TRUE(log.good()) << "strace wrote no log: " << run.err;
    int lines = 0;
    for (std::string line; std::getline(log, line); ++lines) {
        EXPECT_EQ(line.find(" socket("), std::string::npos) << line;
        EXPECT_EQ(line.find(" connect("), std::string::npos) << line;
        for (const std::string &path : QuotedStrings(line)) {
            EXPECT_NE(path, kElsewhere) << line;
            EXPECT_NE(path, dir + "/" + kElsewhere) << line;
            EXPECT_NE(path, "frame1.png") << line;
        }
    }
    EXPECT_GT(lines, 0);
    system(("rm -rf " + ShellQuote(dir)).c_str());
}

INSTANTIATE_TEST_SUITE_P(
    HostileNames, OpensOnlyItself,
    testing::Combine(testing::ValuesIn(kInputs), testing::ValuesIn(kCommands)),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
