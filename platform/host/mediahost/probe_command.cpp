// mediahost probe: not built yet.
#include "commands.h"

namespace mediahost {
void AddProbeCommand(CLI::App &, CommandAction &) {}
}  // namespace mediahost
