// Folders for the files a test makes, all under the build tree's fixture
// folder, and what is in them.
#pragma once

#include <string>
#include <vector>

namespace scratch {

// A fresh, empty folder, removed with everything in it when the object goes
// away.
class Folder {
public:
    explicit Folder(const std::string &tag);
    ~Folder();
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    const std::string &path() const { return path_; }
    std::string File(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A fresh, empty folder that stays after the test (for tests that hand it
// on); fails the test when it cannot be made.
std::string NewFolder(const std::string &tag);

// The running test's own folder, the same at every call of one test: the
// suites' tests run in parallel, and each keeps its files apart.
std::string FolderOfThisTest(const std::string &prefix);

// Names in `dir`, without "." and "..".
std::vector<std::string> ListDir(const std::string &dir);

}  // namespace scratch
