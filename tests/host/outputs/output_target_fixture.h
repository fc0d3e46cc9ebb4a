// The output target's tests' folder: each case runs in a folder of its own,
// once with the unnamed file and once with the hidden named one.
#pragma once

#include "platform/host/mediahost/outputs/output_target.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace mediahost {

// Every case runs twice: with the unnamed file that is linked into place,
// and with the hidden named file that file systems without one get.
class OutputTargetTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        OutputTarget::UseUnnamedFiles(GetParam());
        char pattern[] = "/tmp/mediahost-target-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        out_ = dir_ + "/out.wav";
    }
    void TearDown() override {
        OutputTarget::UseUnnamedFiles(true);
        testsupport::Run("rm -rf " + testsupport::ShellQuote(dir_));
    }

    static void WriteText(const std::string &path, const std::string &text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string ReadText(const std::string &path) {
        const auto bytes = testsupport::ReadFile(path);
        return std::string(bytes.begin(), bytes.end());
    }
    static bool Exists(const std::string &path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    static void WriteFd(int fd, const std::string &text) {
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    std::string dir_, out_;
};

}  // namespace mediahost
