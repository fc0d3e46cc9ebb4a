// Files that are no movie (empty, text, zeros, a header that claims 4 GB,
// media without an index, a missing file, a folder, a FIFO, /dev/zero),
// through `mediahost probe` and `mediahost convert`: each is refused at
// once with its own words.
#include "tests/common/fixtures/movie_checks.h"
#include "tests/common/running/hostile_checks.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Files that are no movie: each is refused with a message.
TEST(NoMovie, EmptyTextZeroAndMissingFilesAreRefused) {
    const std::string scratch = scratch::FolderOfThisTest("hostile_");
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *says;  // on standard error, for probe and convert alike
    };
    const std::string text = "This is a text file, not a movie.\n";
    const char notAMovie[] = "not a movie the qt reader reads";
    // An atom header that claims 4 GB.
    const std::vector<Case> cases = {
        {"empty.mov", {}, notAMovie},
        {"text.mov", {text.begin(), text.end()}, notAMovie},
        {"zeros.mov", std::vector<uint8_t>(4096, 0), notAMovie},
        {"huge_atom.mov", {0xFF, 0xFF, 0xFF, 0xFF, 'm', 'o', 'o', 'v', 0, 0, 0, 8, 'm', 'v', 'h', 'd'},
         "the file is cut short (its movie header runs past its end)"},
        // Media data whose index was never written: the line says how to
        // repair it.
        {"media_only.mov", {0, 0, 0, 16, 'm', 'd', 'a', 't', 1, 2, 3, 4, 5, 6, 7, 8},
         "the movie has no index (its movie atom was never written); --reference GOOD.mov"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch + "/" + c.name;
        movies::WriteBytes(path, c.bytes);
        hostile::ExpectEndings(path, scratch, {}, {1, c.says}, {1, c.says});
    }
    const auto refused = [&](const std::string &path, const std::string &says) {
        SCOPED_TRACE(path);
        hostile::ExpectEndings(path, scratch, {}, {1, says}, {1, says});
    };
    refused(scratch + "/missing.mov", "missing.mov: No such file or directory");
    refused(scratch, ": is a folder");
    // Opening a FIFO that nothing writes to waits for a writer forever;
    // neither a movie file nor a convertible input, it is refused at once.
    const char notSeekable[] = ": not a regular file (the qt reader needs a file it can seek";
    const std::string fifo = scratch + "/fifo.mov";
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    refused(fifo, notSeekable);
    unlink(fifo.c_str());
    refused("/dev/zero", notSeekable);
}

}  // namespace
