/*
 * Removes an unfinished output file or folder when a signal ends the process, then lets that
 * signal take its default effect. Arming records the path and its device and inode in globals, and
 * installs one handler for the signals listed; the handler removes the path only if it still has
 * that identity. Disarming empties the paths and restores the earlier handlers. Hold the signals
 * from creating the path until it is armed.
 */
#include "platform/host/mediahost/outputs/signal_cleanup.h"

#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mediahost {
namespace {

// A fixed buffer and the file's identity: the handler may only use
// async-signal-safe calls.
char g_cleanupPath[4096];
char g_cleanupFolder[4096];
// One identity serves both paths, so at most one of them may be set at a time.
dev_t g_device = 0;
ino_t g_inode = 0;
struct sigaction g_previous[_NSIG];
bool g_armed = false;

// The folder's entries through the system call itself, which is safe in a
// handler where opendir and readdir are not.
void RemoveFolder(const char *path) {
    const int folder = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return;
    struct stat st;
    if (fstat(folder, &st) == 0 && st.st_dev == g_device && st.st_ino == g_inode) {
        alignas(8) char entries[4096];
        for (;;) {
            const long got = syscall(SYS_getdents64, folder, entries, sizeof entries);
            if (got <= 0) break;
            for (long at = 0; at < got;) {
                const auto *entry = reinterpret_cast<const struct dirent64 *>(entries + at);
                const char *name = entry->d_name;
                const bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
                // Flag 0 removes no subdirectory; if one is there, the rmdir below fails and the
                // folder stays.
                if (!dots) unlinkat(folder, name, 0);
                at += entry->d_reclen;
            }
        }
        rmdir(path);
    }
    close(folder);
}

// The signal is blocked while its handler runs, so the one raised here is delivered on return,
// with the default action.
void RemoveAndReraise(int sig) {
    struct stat st;
    if (g_cleanupPath[0] && lstat(g_cleanupPath, &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_dev == g_device && st.st_ino == g_inode)
        unlink(g_cleanupPath);
    if (g_cleanupFolder[0]) RemoveFolder(g_cleanupFolder);
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

const std::vector<int> &CleanupSignals() {
    static const std::vector<int> signals = [] {
        std::vector<int> list = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGALRM, SIGUSR1,
                                 SIGUSR2, SIGPIPE, SIGPOLL,   SIGPROF, SIGVTALRM, SIGXCPU,
                                 SIGPWR,  SIGSTKFLT, SIGABRT};
        for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) list.push_back(sig);
        return list;
    }();
    return signals;
}

// Blocks the signals for the calling thread only; one that arrives meanwhile stays pending until
// the destructor restores the earlier mask.
CleanupSignalsHeld::CleanupSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : CleanupSignals()) sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

CleanupSignalsHeld::~CleanupSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

namespace {

void Arm() {
    // A second pass would save our own handler as the previous one.
    if (g_armed) return;
    struct sigaction handler = {};
    handler.sa_handler = RemoveAndReraise;
    sigemptyset(&handler.sa_mask);
    for (int sig : CleanupSignals()) {
        sigaction(sig, nullptr, &g_previous[sig]);
        if (g_previous[sig].sa_handler == SIG_IGN) continue;  // nohup and the like
        sigaction(sig, &handler, nullptr);
    }
    g_armed = true;
}

// The file or folder at `path`, known by its identity.
bool Remember(const std::string &path, char (&buffer)[4096]) {
    struct stat st;
    // If lstat fails the path stays empty, and the handler has nothing to remove.
    buffer[0] = '\0';
    if (lstat(path.c_str(), &st) != 0) return false;
    // The identity is set before the path, since a non-empty path is what makes the handler act.
    g_device = st.st_dev;
    g_inode = st.st_ino;
    snprintf(buffer, sizeof buffer, "%s", path.c_str());
    return true;
}

}  // namespace

void ArmSignalCleanup(const std::string &path) {
    g_cleanupFolder[0] = '\0';
    Remember(path, g_cleanupPath);
    Arm();
}

void ArmSignalCleanupFolder(const std::string &path) {
    g_cleanupPath[0] = '\0';
    Remember(path, g_cleanupFolder);
    Arm();
}

void DisarmSignalCleanup() {
    // Emptied first, so a signal arriving before the handlers are restored removes nothing.
    g_cleanupPath[0] = '\0';
    g_cleanupFolder[0] = '\0';
    if (!g_armed) return;
    for (int sig : CleanupSignals()) sigaction(sig, &g_previous[sig], nullptr);
    g_armed = false;
}

}  // namespace mediahost
