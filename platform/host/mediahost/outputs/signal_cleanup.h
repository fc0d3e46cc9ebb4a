// Removing a named temporary file when a signal ends the process: every
// signal whose default is to end it and that comes from outside (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, ..., the real-time ones) and
// SIGABRT. A signal that was ignored when the process started stays
// ignored; faults (SIGSEGV and the like) are left to whoever reports them.
// The file is removed only while its name still names the file created.
#pragma once

#include <csignal>

#include <string>
#include <vector>

namespace mediahost {

void ArmSignalCleanup(const std::string &path);
// The same for a private folder: what is in it, then the folder.
void ArmSignalCleanupFolder(const std::string &path);
// Forgets the file and gives the signals back their earlier dispositions.
void DisarmSignalCleanup();

// The signals that remove the file.
const std::vector<int> &CleanupSignals();

// Holds those signals back for its lifetime, so that one that comes between
// the file's creation and ArmSignalCleanup is handled once it is armed.
class CleanupSignalsHeld {
public:
    CleanupSignalsHeld();
    ~CleanupSignalsHeld();
    CleanupSignalsHeld(const CleanupSignalsHeld &) = delete;
    CleanupSignalsHeld &operator=(const CleanupSignalsHeld &) = delete;

private:
    sigset_t previous_;
};

}  // namespace mediahost
