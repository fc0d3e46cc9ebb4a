// The guard of a named temporary file against the signals that end the
// process.
#include "platform/host/mediahost/outputs/signal_cleanup.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace mediahost {
namespace {

// A signal ignored at start (nohup) stays ignored while a temporary file is
// guarded; the others are caught and get their disposition back after.
TEST(SignalCleanup, IgnoredSignalsStayIgnored) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGABRT,
                    SIGRTMIN}) {
        for (bool ignored : {true, false}) {
            struct sigaction before;
            sigaction(sig, nullptr, &before);
            signal(sig, ignored ? SIG_IGN : SIG_DFL);
            ArmSignalCleanup("/nonexistent/mediahost-test");
            struct sigaction armed;
            sigaction(sig, nullptr, &armed);
            if (ignored)
                EXPECT_EQ(armed.sa_handler, SIG_IGN) << strsignal(sig);
            else
                EXPECT_NE(armed.sa_handler, SIG_DFL) << strsignal(sig);
            DisarmSignalCleanup();
            struct sigaction after;
            sigaction(sig, nullptr, &after);
            EXPECT_EQ(after.sa_handler, ignored ? SIG_IGN : SIG_DFL) << strsignal(sig);
            sigaction(sig, &before, nullptr);
        }
    }
}

}  // namespace
}  // namespace mediahost
