#include "output_target.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mediahost {
namespace {

// The temporary file to remove if a signal ends the process; a fixed buffer
// because the handler may only use async-signal-safe calls.
char g_cleanupPath[4096];

void RemoveAndReraise(int sig) {
    if (g_cleanupPath[0]) unlink(g_cleanupPath);
    signal(sig, SIG_DFL);
    raise(sig);
}

void ArmCleanup(const std::string &path) {
    snprintf(g_cleanupPath, sizeof g_cleanupPath, "%s", path.c_str());
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, RemoveAndReraise);
}

void DisarmCleanup() {
    g_cleanupPath[0] = '\0';
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
}

bool CopyFileToFd(const std::string &path, int out) {
    const int in = open(path.c_str(), O_RDONLY);
    if (in < 0) return false;
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; done < n && ok;) {
            const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
        if (!ok) break;
    }
    close(in);
    return ok;
}

std::string Describe(const std::string &path, const char *what) {
    return path + ": " + what + " (" + strerror(errno) + ")";
}

}  // namespace

std::string OutputTarget::TemporaryNameFor(const std::string &out, long pid) {
    const auto slash = out.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : out.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? out : out.substr(slash + 1);
    // Keep the extension last: some muxers look at it.
    const auto dot = base.rfind('.');
    const bool has_ext = dot != std::string::npos && dot > 0;
    const std::string stem = has_ext ? base.substr(0, dot) : base;
    const std::string ext = has_ext ? base.substr(dot) : "";
    return dir + "." + stem + ".partial-" + std::to_string(pid) + ext;
}

std::unique_ptr<OutputTarget> OutputTarget::Prepare(const std::string &out, bool overwrite,
                                                   bool writes_by_name, std::string *error) {
    std::unique_ptr<OutputTarget> t(new OutputTarget());
    t->final_path_ = out;
    if (out == "-") {
        t->to_stdout_ = true;
        fflush(stdout);
        t->media_stdout_ = dup(STDOUT_FILENO);
        if (t->media_stdout_ < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
            *error = Describe("standard output", "cannot be redirected");
            return nullptr;
        }
        if (!writes_by_name) {
            t->fd_ = t->media_stdout_;
            return t;
        }
        // A muxer that writes by name gets a private temporary file that is
        // copied out when complete.
        const char *tmpdir = getenv("TMPDIR");
        t->write_path_ = TemporaryNameFor(std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") +
                                              "/mediahost-stdout.mov",
                                          static_cast<long>(getpid()));
        ArmCleanup(t->write_path_);
        return t;
    }

    struct stat st;
    if (stat(out.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *error = out + ": is a folder";
            return nullptr;
        }
        if (!overwrite) {
            *error = out + ": exists already (use -y to replace it)";
            return nullptr;
        }
    }
    const auto slash = out.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : out.substr(0, slash + 1);
    if (access(dir.c_str(), W_OK) != 0) {
        *error = Describe(out, "cannot be created");
        return nullptr;
    }
    t->write_path_ = TemporaryNameFor(out, static_cast<long>(getpid()));
    ArmCleanup(t->write_path_);
    if (!writes_by_name) {
        t->fd_ = open(t->write_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (t->fd_ < 0) {
            *error = Describe(out, "cannot be created");
            DisarmCleanup();
            return nullptr;
        }
    }
    return t;
}

bool OutputTarget::Commit(std::string *error) {
    if (fd_ >= 0 && fd_ != media_stdout_) {
        const int r = close(fd_);
        fd_ = -1;
        if (r != 0) {
            *error = Describe(final_path_, "cannot be written");
            return false;
        }
    }
    if (to_stdout_) {
        if (!write_path_.empty() && !CopyFileToFd(write_path_, media_stdout_)) {
            *error = Describe("standard output", "cannot be written");
            return false;
        }
        if (!write_path_.empty()) unlink(write_path_.c_str());
    } else if (rename(write_path_.c_str(), final_path_.c_str()) != 0) {
        *error = Describe(final_path_, "cannot be put in place");
        return false;
    }
    committed_ = true;
    DisarmCleanup();
    return true;
}

void OutputTarget::Abandon() {
    if (fd_ >= 0 && fd_ != media_stdout_) close(fd_);
    fd_ = -1;
    if (!committed_ && !write_path_.empty()) unlink(write_path_.c_str());
    DisarmCleanup();
}

OutputTarget::~OutputTarget() {
    if (!committed_) Abandon();
    if (media_stdout_ >= 0) {
        fflush(stdout);
        dup2(media_stdout_, STDOUT_FILENO);
        close(media_stdout_);
    }
}

}  // namespace mediahost
