/*
 * Runs `mediahost convert` through the shell and returns its status with both output streams as
 * text. The streams pass through two side files named after the output path, which are read and
 * then deleted. `options` is pasted in unquoted so that it can carry several arguments.
 */
#include "m7_convert.h"

#include "test_support.h"

#include <unistd.h>

namespace m7 {

namespace {
std::string ReadText(const std::string &path) {
    const auto bytes = testsupport::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}
}  // namespace

ConvertResult Convert(const std::string &options, const std::string &in, const std::string &out) {
    const std::string outFile = out + ".m7stdout";
    const std::string errFile = out + ".m7stderr";
    ConvertResult result;
    result.status = testsupport::Run(testsupport::BinPath("mediahost") + " convert " + options +
                                     " " + testsupport::ShellQuote(in) + " " +
                                     testsupport::ShellQuote(out) + " >" +
                                     testsupport::ShellQuote(outFile) + " 2>" +
                                     testsupport::ShellQuote(errFile));
    result.out = ReadText(outFile);
    result.err = ReadText(errFile);
    unlink(outFile.c_str());
    unlink(errFile.c_str());
    return result;
}

// Counts non-empty lines, ended by '\n', '\r' or the end of the text: "10%\r50%\r\ndone" gives 3,
// as the '\n' after '\r' ends nothing.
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

}  // namespace m7
