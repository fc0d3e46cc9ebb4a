// The mediahost command line.
#pragma once

namespace mediahost {

// Registers the host's records, parses the command line, loads the module
// and runs the chosen command. Returns the process's exit code; errors are
// one line on standard error.
int Run(int argc, char **argv);

}  // namespace mediahost
