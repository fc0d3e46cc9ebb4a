#include "signal_cleanup.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace mediahost {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// A fixed buffer: the handler may only use async-signal-safe calls.
char g_cleanupPath[4096];
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];
bool g_armed = false;

void RemoveAndReraise(int sig) {
    if (g_cleanupPath[0]) unlink(g_cleanupPath);
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

void ArmSignalCleanup(const std::string &path) {
    snprintf(g_cleanupPath, sizeof g_cleanupPath, "%s", path.c_str());
    if (g_armed) return;
    struct sigaction handler = {};
    handler.sa_handler = RemoveAndReraise;
    sigemptyset(&handler.sa_mask);
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        sigaction(kSignals[i], nullptr, &g_previous[i]);
        if (g_previous[i].sa_handler == SIG_IGN) continue;  // nohup and the like
        sigaction(kSignals[i], &handler, nullptr);
    }
    g_armed = true;
}

void DisarmSignalCleanup() {
    g_cleanupPath[0] = '\0';
    if (!g_armed) return;
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        sigaction(kSignals[i], &g_previous[i], nullptr);
    g_armed = false;
}

}  // namespace mediahost
