// An interrupted conversion removes its temporary file and leaves OUT alone.
#include "test_support.h"
#include "x_mediahost_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

bool HasPartial(const std::string &dir) {
    for (const std::string &name : xtest::ListDir(dir))
        if (name.find(".partial-") != std::string::npos) return true;
    return false;
}

class HostInterrupt : public testing::TestWithParam<int> {};

TEST_P(HostInterrupt, SignalRemovesTheTemporaryFile) {
    const std::string dir = xtest::MakeTempDir();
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
    for (int i = 0; i < 200 && !HasPartial(dir); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(HasPartial(dir));
    kill(pid, GetParam());
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam());
    EXPECT_FALSE(HasPartial(dir));
    const auto kept = testsupport::ReadFile(out);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "old");
    testsupport::Run("rm -rf " + testsupport::ShellQuote(dir));
}

INSTANTIATE_TEST_SUITE_P(Signals, HostInterrupt, testing::Values(SIGINT, SIGTERM));

}  // namespace
