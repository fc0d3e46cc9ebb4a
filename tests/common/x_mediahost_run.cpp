/*
 * Runs the program through the shell and returns its status and both output streams, with standard
 * error going by way of a temporary file that is read back and then deleted.
 */
#include "x_mediahost_run.h"

#include "test_support.h"

#include <dirent.h>
#include <sstream>
#include <cstdlib>
#include <unistd.h>

namespace xtest {

using testsupport::ShellQuote;

namespace {
std::string Slurp(const std::string &path) {
    const auto bytes = testsupport::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}
}  // namespace

RunResult Mediahost(const std::string &args) {
    char pattern[] = "/tmp/mediahost-err-XXXXXX";
    const int fd = mkstemp(pattern);
    // Only the unique name is needed from here on: the shell's redirection opens the file again
    // itself.
    if (fd >= 0) close(fd);
    RunResult r;
    r.status = testsupport::Run(testsupport::BinPath("mediahost") + " " + args + " 2>" +
                                    ShellQuote(pattern),
                                &r.out);
    r.err = Slurp(pattern);
    unlink(pattern);
    return r;
}

}  // namespace xtest
