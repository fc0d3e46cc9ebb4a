// The module's prints while the host catches them: a print that would go on
// with a line left unfinished (the module's fixed texts do not all end in a
// line feed) starts a line of its own, so that "AddMediaSample error" and
// "audio encoder error! " are two lines, not one. Otherwise standard output
// is written as it is given.
#include "platform/host/mediahost/reports/printed_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace mediahost {
namespace {

// Standard output into a file of its own for the test's length, through the
// stream InstallPrintedLines makes; what was written is read back.
class CaughtStdout {
public:
    CaughtStdout() {
        fflush(stdout);
        saved_stream_ = stdout;
        saved_fd_ = dup(STDOUT_FILENO);
        char path[] = "/tmp/mediahost-lines-XXXXXX";
        file_ = mkstemp(path);
        unlink(path);
        dup2(file_, STDOUT_FILENO);
        InstallPrintedLines();
    }
    ~CaughtStdout() {
        KeepPrintedLinesApart(false);
        fclose(stdout);
        stdout = saved_stream_;
        dup2(saved_fd_, STDOUT_FILENO);
        close(saved_fd_);
        close(file_);
    }
    std::string Text() const {
        fflush(stdout);
        std::string text;
        char buffer[256];
        ssize_t n;
        for (off_t at = 0; (n = pread(file_, buffer, sizeof buffer, at)) > 0; at += n)
            text.append(buffer, size_t(n));
        return text;
    }

private:
    FILE *saved_stream_ = nullptr;
    int saved_fd_ = -1, file_ = -1;
};

TEST(PrintedLines, PrintsThatWouldJoinALineStartTheirOwnWhileCaught) {
    const CaughtStdout caught;
    KeepPrintedLinesApart(true);
    printf("AddMediaSample error");
    printf("%s", "audio encoder error! \n");
    printf("NewPtrClear error");
    puts("a line of its own");
    printf("ends with a line feed\n");
    printf("\n");  // a print of a line feed alone finishes the open line
    EXPECT_EQ(caught.Text(),
              "AddMediaSample error\naudio encoder error! \nNewPtrClear error\n"
              "a line of its own\nends with a line feed\n\n");
}

TEST(PrintedLines, WrittenAsGivenWhenNotCaught) {
    const CaughtStdout caught;
    KeepPrintedLinesApart(false);
    printf("{\"streams\": ");
    printf("[]}");
    fwrite("\n", 1, 1, stdout);
    EXPECT_EQ(caught.Text(), "{\"streams\": []}\n");
}

}  // namespace
}  // namespace mediahost
