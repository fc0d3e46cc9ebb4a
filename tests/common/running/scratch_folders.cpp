#include "tests/common/running/scratch_folders.h"

#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

namespace scratch {

Folder::Folder(const std::string &tag) : path_(NewFolder(tag)) {}

Folder::~Folder() {
    if (!path_.empty()) testsupport::Run("rm -rf " + testsupport::ShellQuote(path_));
}

std::string NewFolder(const std::string &tag) {
    std::string pattern = testsupport::FixturePath(tag + "-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed for " << pattern;
        return "";
    }
    return pattern;
}

std::string FolderOfThisTest(const std::string &prefix) {
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = prefix + test->test_suite_name() + "_" + test->name();
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
    const std::string dir = testsupport::FixturePath(name);
    mkdir(dir.c_str(), 0755);
    return dir;
}

std::vector<std::string> ListDir(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

}  // namespace scratch
