// Removing a named temporary file when a signal ends the process. A signal
// that was ignored when the process started stays ignored.
#pragma once

#include <string>

namespace mediahost {

void ArmSignalCleanup(const std::string &path);
// Forgets the file and gives the signals back their earlier dispositions.
void DisarmSignalCleanup();

}  // namespace mediahost
