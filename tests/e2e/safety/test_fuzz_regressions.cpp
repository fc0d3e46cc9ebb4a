// Inputs the fuzzer once found faults with, through `mediahost probe` and
// `mediahost convert`: each ends within seconds with a result or a clear
// refusal, never a crash, a hang or a sanitizer report.
#include "tests/common/running/hostile_checks.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

// Inputs the fuzzer found faults with, kept once the faults were fixed.
TEST(FuzzRegressions, KeptInputsEndSoundly) {
    const std::string folder = std::string(QTP_SOURCE_DIR) + "/tests/fuzz/regressions";
    DIR *dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr) << folder;
    std::vector<std::string> names;
    while (const dirent *entry = readdir(dir))
        if (entry->d_name[0] != '.' && strcmp(entry->d_name, "README.md") != 0)
            names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());

    const std::string scratch = scratch::FolderOfThisTest("hostile_");
    hostile::Tally tally;
    for (const auto &name : names)
        tally.Add(hostile::ProbeAndConvert(folder + "/" + name, name, scratch));
    printf("[ figures  ] %d kept inputs, slowest run %.2f s\n", tally.Cases(),
           tally.SlowestSeconds());
    EXPECT_TRUE(tally.Faults().empty()) << tally.Report();
}

}  // namespace
