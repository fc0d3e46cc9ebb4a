#include "tests/common/running/mediahost_run.h"

#include "tests/common/running/test_support.h"

#include <cstdlib>
#include <unistd.h>

namespace hostrun {

using testsupport::ShellQuote;

Result Mediahost(const std::string &args) {
    char pattern[] = "/tmp/mediahost-err-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    Result r;
    r.status = testsupport::Run(testsupport::BinPath("mediahost") + " " + args + " 2>" +
                                    ShellQuote(pattern),
                                &r.out);
    const auto err = testsupport::ReadFile(pattern);
    r.err.assign(err.begin(), err.end());
    unlink(pattern);
    return r;
}

Result Convert(const std::string &options, const std::string &in, const std::string &out) {
    return Mediahost("convert " + options + " " + ShellQuote(in) + " " + ShellQuote(out));
}

int CountLines(const std::string &text) {
    int lines = 0;
    bool inLine = false;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            if (inLine) ++lines;
            inLine = false;
        } else {
            inLine = true;
        }
    }
    return lines + (inLine ? 1 : 0);
}

}  // namespace hostrun
