// Finding and loading qt_plugin.plg.
#include "platform/host/mediahost/commands/module_loader.h"

#include "hostav/host_framework.h"
#include "tests/common/running/test_support.h"
#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits.h>
#include <unistd.h>

namespace {

using mediahost::LoadModule;
using mediahost::ModuleDirectory;

std::string DirectoryOfThisProgram() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string exe(path, n > 0 ? size_t(n) : 0);
    return exe.substr(0, exe.rfind('/'));
}

TEST(ModuleLoader, OptionThenEnvironmentThenProgramFolder) {
    const char *saved = getenv(mediahost::kModuleDirEnvironment);
    const std::string savedValue = saved ? saved : "";

    setenv(mediahost::kModuleDirEnvironment, "/from/env", 1);
    EXPECT_EQ(ModuleDirectory("/from/option"), "/from/option");
    EXPECT_EQ(ModuleDirectory(""), "/from/env");
    setenv(mediahost::kModuleDirEnvironment, "", 1);
    EXPECT_EQ(ModuleDirectory(""), DirectoryOfThisProgram());
    unsetenv(mediahost::kModuleDirEnvironment);
    EXPECT_EQ(ModuleDirectory(""), DirectoryOfThisProgram());

    if (saved) setenv(mediahost::kModuleDirEnvironment, savedValue.c_str(), 1);
}

TEST(ModuleLoader, SaysWhichFileIsWrongAndHow) {
    const std::string missingDir = scratch::NewFolder("h_loader");
    const std::string notALibraryDir = scratch::NewFolder("h_loader");
    std::ofstream(notALibraryDir + "/qt_plugin.plg") << "not a shared object\n";
    // A real shared library that exports no plugin_open.
    const std::string noExportDir = scratch::NewFolder("h_loader");
    ASSERT_EQ(testsupport::Run("cp " + testsupport::ShellQuote(testsupport::BinPath("libhostav.so")) +
                               " " + testsupport::ShellQuote(noExportDir + "/qt_plugin.plg")),
              0);

    const struct {
        std::string dir;
        std::string expectedStart;
    } cases[] = {
        {missingDir, "module not found: " + missingDir + "/qt_plugin.plg"},
        {notALibraryDir, "cannot load module " + notALibraryDir + "/qt_plugin.plg: "},
        {noExportDir, "module " + noExportDir + "/qt_plugin.plg has no export plugin_open"},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_FALSE(LoadModule(c.dir, &error)) << c.dir;
        EXPECT_EQ(error.rfind(c.expectedStart, 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(ModuleLoader, TheBuiltModuleRegistersItsRecords) {
    const std::string dir = testsupport::BinPath("");
    ASSERT_EQ(access((dir + "qt_plugin.plg").c_str(), R_OK), 0)
        << "build the qt_plugin target first";
    std::string error;
    ASSERT_TRUE(LoadModule(dir.substr(0, dir.size() - 1), &error)) << error;

    AVCodec *encoder = avcodec_find_encoder_by_name("mpeg4_qt");
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(static_cast<unsigned>(encoder->id), 0xA0544D56u);
    EXPECT_NE(avcodec_find_decoder_by_name("mpeg4aac_qt"), nullptr);
    EXPECT_NE(av_find_input_format("qt"), nullptr);
    EXPECT_NE(av_find_output_format("qt"), nullptr);
}

}  // namespace
