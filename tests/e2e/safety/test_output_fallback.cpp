// On a file system without unnamed files (NFS, FAT; here unnamed files are
// made to fail by a preloaded library), OUT is written into a hidden file
// of an unpredictable name beside it. That file is created exclusively and
// then handed on only by its descriptor: no muxer reopens it by name, so a
// link put in its place by someone who may write the folder is never
// followed, and nothing is put in place then. Every signal that ends the
// conversion removes it.
#include "tests/common/running/child_process.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ostream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using testsupport::ShellQuote;

std::string Source() {
    return testsupport::MakeFixture("s-fallback-64x48.nut",
                                    "-f lavfi -i testsrc2=s=64x48:r=25 -f lavfi -i sine=r=8000 "
                                    "-t 0.4 -pix_fmt yuv420p -c:v rawvideo -c:a pcm_s16le");
}

// The environment that makes unnamed files fail in mediahost.
std::vector<std::string> WithoutUnnamedFiles() {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) env.push_back(*e);
    env.push_back("LD_PRELOAD=" + testsupport::BinPath("libno_tmpfile_preload.so"));
    return env;
}

// mediahost started on its own, with unnamed files failing.
pid_t Spawn(const std::vector<std::string> &args) {
    const std::string program = testsupport::BinPath("mediahost");
    std::vector<char *> argv = {const_cast<char *>(program.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> env = WithoutUnnamedFiles();
    std::vector<char *> envp;
    for (const std::string &e : env) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

// The hidden file of OUT "out.EXT" in `dir`, once it exists.
std::string WaitForHiddenFile(const std::string &dir) {
    for (int i = 0; i < 400; ++i) {
        for (const std::string &name : scratch::ListDir(dir))
            if (name.rfind(".out.partial-", 0) == 0) return dir + "/" + name;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return "";
}

// Writes `path`'s bytes into the FIFO `fifo`, which mediahost holds open.
void Feed(const std::string &fifo, const std::string &path) {
    const auto bytes = testsupport::ReadFile(path);
    const int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << strerror(errno);
    signal(SIGPIPE, SIG_IGN);  // a reader that gave up is told by the status
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    close(fd);
}

struct OutCase {
    const char *name;
    const char *out;  // in the folder
    std::vector<std::string> options;  // before IN
};

void PrintTo(const OutCase &c, std::ostream *os) { *os << c.name; }

const OutCase kOuts[] = {
    // The module's muxer writes its file by the name it is given.
    {"qt", "out.mov", {"--vcodec", "raw"}},
    {"y4m", "out.y4m", {}},
    {"matroska", "out.mkv", {}},
};

std::string Joined(const std::vector<std::string> &words) {
    std::string text;
    for (const std::string &w : words) text += " " + ShellQuote(w);
    return text;
}

class HiddenFileFallback : public testing::TestWithParam<OutCase> {};

// Under strace: the hidden name is opened once, to create it exclusively.
TEST_P(HiddenFileFallback, ItsNameIsOpenedOnlyToCreateIt) {
    const OutCase &c = GetParam();
    const scratch::Folder dir("fallback");
    const std::string trace = dir.File("trace.txt");
    std::string env;
    for (const std::string &e : WithoutUnnamedFiles())
        if (e.rfind("LD_PRELOAD=", 0) == 0) env = e;
    const child::Outcome run = child::Run(
        {"/bin/sh", "-c",
         "cd " + ShellQuote(dir.path()) + " || exit 99; " +
             "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq "
             "-e trace=open,openat,creat,truncate -o trace.txt -E " + ShellQuote(env) + " " +
             ShellQuote(testsupport::BinPath("mediahost")) + " convert --quiet " + Joined(c.options) +
             " " + ShellQuote(Source()) + " " + c.out},
        60);
    ASSERT_TRUE(run.exited) << child::Describe(run);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::ifstream log(trace);
    ASSERT_TRUE(log.good());
    int created = 0;
    for (std::string line; std::getline(log, line);) {
        if (line.find(".out.partial-") == std::string::npos) continue;
        EXPECT_NE(line.find("O_EXCL"), std::string::npos) << "reopened by name: " << line;
        ++created;
    }
    EXPECT_EQ(created, 1) << "the unnamed file did not fail, or the hidden one was not made";
    std::vector<std::string> left = scratch::ListDir(dir.path());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{c.out, "trace.txt"}));
}

// A link to someone else's file put at the hidden name while the
// conversion waits for its input: the file is not touched, and OUT is not
// made.
TEST_P(HiddenFileFallback, ALinkPutInItsPlaceIsNotFollowed) {
    const OutCase &c = GetParam();
    const scratch::Folder dir("fallback");
    const std::string fifo = dir.File("in.nut"), victim = dir.File("victim.txt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(victim) << "someone else's\n";
    std::vector<std::string> args = {"convert", "--quiet", "--input-format", "host"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(fifo);
    args.push_back(dir.File(c.out));
    const pid_t pid = Spawn(args);
    ASSERT_GT(pid, 0);
    const std::string hidden = WaitForHiddenFile(dir.path());
    ASSERT_FALSE(hidden.empty());
    ASSERT_EQ(rename(hidden.c_str(), dir.File("moved-away").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), hidden.c_str()), 0);
    Feed(fifo, Source());
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const auto kept = testsupport::ReadFile(victim);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "someone else's\n");
    struct stat st;
    EXPECT_NE(lstat(dir.File(c.out).c_str(), &st), 0) << "OUT was put in place";
}

INSTANTIATE_TEST_SUITE_P(Outputs, HiddenFileFallback, testing::ValuesIn(kOuts),
                         [](const auto &info) { return std::string(info.param.name); });

class HiddenFileSignals : public testing::TestWithParam<int> {};

// Any signal that ends the conversion removes the hidden file, and OUT
// keeps its old contents.
TEST_P(HiddenFileSignals, LeaveNothingBehind) {
    const scratch::Folder dir("fallback");
    const std::string fifo = dir.File("in.nut"), out = dir.File("out.y4m");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(out) << "old";
    const pid_t pid = Spawn({"convert", "--quiet", "-y", "--input-format", "host", fifo, out});
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(WaitForHiddenFile(dir.path()).empty());
    kill(pid, GetParam());
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam());
    std::vector<std::string> left = scratch::ListDir(dir.path());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"in.nut", "out.y4m"}));
    const auto kept = testsupport::ReadFile(out);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "old");
}

INSTANTIATE_TEST_SUITE_P(Signals, HiddenFileSignals,
                         testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1,
                                         SIGUSR2, SIGXCPU, SIGRTMIN),
                         [](const auto &info) {
                             const char *name = sigabbrev_np(info.param);
                             return std::string(name ? name : "RT");
                         });

}  // namespace
