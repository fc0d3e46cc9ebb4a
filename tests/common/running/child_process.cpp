#include "tests/common/running/child_process.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace child {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void ExecChild(const std::vector<std::string> &argv, int outFd, int errFd) {
    setpgid(0, 0);  // its own group, so a kill reaches what it starts
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    std::vector<char *> args;
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    fprintf(stderr, "cannot run %s: %s\n", args[0], strerror(errno));
    _exit(127);
}

// Moves what is ready on the two pipes into the strings; a pipe at its end
// is closed and set to -1.
void Drain(struct pollfd (&fds)[2], std::string *sinks[2]) {
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[65536];
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            sinks[i]->append(buffer, size_t(n));
        } else if (n == 0 || errno != EINTR) {
            close(fds[i].fd);
            fds[i].fd = -1;
        }
    }
}

}  // namespace

Outcome Run(const std::vector<std::string> &argv, double timeLimitSeconds) {
    Outcome outcome;
    int outPipe[2], errPipe[2];
    if (argv.empty() || pipe(outPipe) != 0) return outcome;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return outcome;
    }
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        ExecChild(argv, outPipe[1], errPipe[1]);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return outcome;
    }

    const auto deadline = start + std::chrono::duration<double>(timeLimitSeconds);
    struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&outcome.out, &outcome.err};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            outcome.timedOut = true;
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, int(left.count())) > 0) Drain(fds, sinks);
    }
    for (auto &f : fds)
        if (f.fd >= 0) close(f.fd);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (WIFEXITED(status)) {
        outcome.exited = true;
        outcome.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

std::string Describe(const Outcome &o) {
    char text[128];
    if (o.timedOut)
        snprintf(text, sizeof text, "still running after %.2f s (killed)", o.seconds);
    else if (o.exited)
        snprintf(text, sizeof text, "exit %d after %.2f s", o.exitCode, o.seconds);
    else
        snprintf(text, sizeof text, "killed by signal %d (%s) after %.2f s", o.signal,
                 strsignal(o.signal), o.seconds);
    return text;
}

bool SanitizerReported(const Outcome &o) {
    for (const char *mark : {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer",
                             "runtime error:"}) {
        if (o.err.find(mark) != std::string::npos || o.out.find(mark) != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace child
