// mediahost convert: not built yet.
#include "commands.h"

namespace mediahost {
void AddConvertCommand(CLI::App &, CommandAction &) {}
}  // namespace mediahost
