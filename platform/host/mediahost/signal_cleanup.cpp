#include "signal_cleanup.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mediahost {
namespace {

// A fixed buffer and the file's identity: the handler may only use
// async-signal-safe calls.
char g_cleanupPath[4096];
dev_t g_device = 0;
ino_t g_inode = 0;
struct sigaction g_previous[_NSIG];
bool g_armed = false;

void RemoveAndReraise(int sig) {
    struct stat st;
    if (g_cleanupPath[0] && lstat(g_cleanupPath, &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_dev == g_device && st.st_ino == g_inode)
        unlink(g_cleanupPath);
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

CleanupSignalsHeld::CleanupSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : CleanupSignals()) sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

CleanupSignalsHeld::~CleanupSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void ArmSignalCleanup(const std::string &path) {
    struct stat st;
    g_cleanupPath[0] = '\0';
    if (lstat(path.c_str(), &st) == 0) {
        g_device = st.st_dev;
        g_inode = st.st_ino;
        snprintf(g_cleanupPath, sizeof g_cleanupPath, "%s", path.c_str());
    }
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

void DisarmSignalCleanup() {
    g_cleanupPath[0] = '\0';
    if (!g_armed) return;
    for (int sig : CleanupSignals()) sigaction(sig, &g_previous[sig], nullptr);
    g_armed = false;
}

}  // namespace mediahost
