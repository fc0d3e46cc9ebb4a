// An interrupted conversion leaves nothing behind and OUT alone, whatever
// the signal: the result is written into an unnamed file until complete.
#include "tests/common/running/test_support.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>
#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

// Whether process `pid` holds a file open in `dir` other than `except`
// (its output, which has no name there while it is written).
bool HoldsOutputOpen(pid_t pid, const std::string &dir, const std::string &except) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string &name : scratch::ListDir(fds)) {
        char target[4096];
        const ssize_t n = readlink((fds + "/" + name).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string path(target, size_t(n));
        if (path.compare(0, dir.size() + 1, dir + "/") == 0 && path != except) return true;
    }
    return false;
}

class HostInterrupt : public testing::TestWithParam<int> {};

TEST_P(HostInterrupt, SignalLeavesNothingBehind) {
    const std::string dir = scratch::NewFolder("e2e");
    // Reading a FIFO that nobody writes blocks, after the output's temporary
    // file exists: the conversion is caught mid-way.
    const std::string in = dir + "/in.nut";
    const std::string out = dir + "/out.y4m";
    ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
    std::ofstream(out) << "old";
    const std::string program = testsupport::BinPath("mediahost");
    const char *argv[] = {program.c_str(), "convert", "--input-format", "host", "--quiet", "-y",
                          in.c_str(),      out.c_str(), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char **>(argv),
                          environ),
              0);
    bool holding = false;
    for (int i = 0; i < 200 && !(holding = HoldsOutputOpen(pid, dir, in)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(holding);
    kill(pid, GetParam());
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam());
    std::vector<std::string> left = scratch::ListDir(dir);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"in.nut", "out.y4m"}));
    const auto kept = testsupport::ReadFile(out);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "old");
    testsupport::Run("rm -rf " + testsupport::ShellQuote(dir));
}

INSTANTIATE_TEST_SUITE_P(Signals, HostInterrupt,
                         testing::Values(SIGINT, SIGTERM, SIGKILL, SIGQUIT, SIGUSR1, SIGALRM),
                         [](const auto &info) { return std::string(sigabbrev_np(info.param)); });

// A movie with its index first is made in a private folder beside OUT:
// the folder goes too.
class HostInterruptFaststart : public testing::TestWithParam<int> {};

TEST_P(HostInterruptFaststart, SignalLeavesNoFolderBehind) {
    const std::string dir = scratch::NewFolder("e2e");
    const std::string in = dir + "/in.nut";
    const std::string out = dir + "/out.mov";
    ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
    std::ofstream(out) << "old";
    const std::string program = testsupport::BinPath("mediahost");
    const char *argv[] = {program.c_str(), "convert", "--input-format", "host", "--quiet", "-y",
                          "-movflags", "+faststart", in.c_str(), out.c_str(), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char **>(argv),
                          environ),
              0);
    // The folder is made before the input is read, which blocks.
    bool made = false;
    for (int i = 0; i < 200 && !(made = scratch::ListDir(dir).size() == 3); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(made);
    kill(pid, GetParam());
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam());
    std::vector<std::string> left = scratch::ListDir(dir);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"in.nut", "out.mov"}));
    const auto kept = testsupport::ReadFile(out);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "old");
    testsupport::Run("rm -rf " + testsupport::ShellQuote(dir));
}

INSTANTIATE_TEST_SUITE_P(Signals, HostInterruptFaststart, testing::Values(SIGINT, SIGTERM),
                         [](const auto &info) { return std::string(sigabbrev_np(info.param)); });

// Started with SIGHUP ignored (as nohup starts it), a conversion outlives a
// SIGHUP: the host never takes over an ignored signal.
TEST(HostNohup, AnIgnoredSignalStaysIgnored) {
    const std::string dir = scratch::NewFolder("e2e");
    const std::string in = dir + "/in.nut";
    const std::string out = dir + "/out.y4m";
    ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
    const std::string program = testsupport::BinPath("mediahost");
    const char *argv[] = {program.c_str(), "convert", "--input-format", "host", "--quiet",
                          in.c_str(),      out.c_str(), nullptr};
    struct sigaction ignore = {}, before;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &before);
    pid_t pid;
    const int spawned = posix_spawn(&pid, program.c_str(), nullptr, nullptr,
                                    const_cast<char **>(argv), environ);
    sigaction(SIGHUP, &before, nullptr);
    ASSERT_EQ(spawned, 0);
    bool holding = false;
    for (int i = 0; i < 200 && !(holding = HoldsOutputOpen(pid, dir, in)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(holding);
    kill(pid, SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended by SIGHUP";
    kill(pid, SIGTERM);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    testsupport::Run("rm -rf " + testsupport::ShellQuote(dir));
}

}  // namespace
