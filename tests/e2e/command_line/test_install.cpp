// cmake --install puts a mediahost that works wherever the installed tree
// is put: the program and the module in bin/, the libraries in lib/, every
// run path relative to the file itself, nothing taken from the build.
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using testsupport::ShellQuote;

TEST(Install, TheInstalledMediahostFindsItsLibrariesAndTheModuleWhereverItIs) {
    scratch::Folder dir("install");
    const std::string build = std::string(QTP_BIN_DIR) + "/..";
    const std::string prefix = dir.File("prefix");
    ASSERT_EQ(testsupport::Run("cmake --install " + ShellQuote(build) + " --prefix " + ShellQuote(prefix) +
                  " >/dev/null"),
              0);
    const char *installed[] = {"bin/mediahost", "bin/qt_plugin.plg", "lib/libqtml.so",
                               "lib/libmp4TagParse.so", "lib/libhostav.so", "lib/libsysav.so"};
    for (const char *file : installed) {
        SCOPED_TRACE(file);
        std::string runpath;
        ASSERT_EQ(testsupport::Run("readelf -d " + ShellQuote(prefix + "/" + file) +
                          " | sed -n 's/.*(RUNPATH).*\\[\\(.*\\)\\]/\\1/p'",
                      &runpath),
                  0);
        EXPECT_EQ(runpath.rfind("$ORIGIN", 0), 0u) << "relative to the file: " << runpath;
        EXPECT_EQ(runpath.find(build), std::string::npos) << runpath;
    }
    // Moved elsewhere, with nothing in the environment pointing anywhere.
    const std::string moved = dir.File("moved");
    ASSERT_EQ(testsupport::Run("mv " + ShellQuote(prefix) + " " + ShellQuote(moved)), 0);
    const std::string sample = std::string(QTP_SOURCE_DIR) + "/samples/sample.mov";
    const std::string ours = dir.File("installed.y4m"), built = dir.File("built.y4m");
    ASSERT_EQ(testsupport::Run("cd / && env -u MEDIAHOST_PLUGIN_DIR -u LD_LIBRARY_PATH " +
                  ShellQuote(moved + "/bin/mediahost") + " convert --quiet " + ShellQuote(sample) +
                  " " + ShellQuote(ours)),
              0);
    ASSERT_EQ(hostrun::Convert("--quiet", sample, built).status, 0);
    const auto converted = testsupport::ReadFile(ours);
    EXPECT_GT(converted.size(), 0u);
    EXPECT_TRUE(converted == testsupport::ReadFile(built));
}

}  // namespace
