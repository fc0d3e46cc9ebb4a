// The mediahost program's commands.
#pragma once

#include "platform/host/mediahost/command_line/command_line.h"

#include <functional>

namespace mediahost {

// A command's closures set `action`, which runs when that command was chosen
// and returns the exit code.
using CommandAction = std::function<int()>;

Command MakeFormatsCommand(CommandAction &action);
Command MakeProbeCommand(CommandAction &action);
Command MakeConvertCommand(CommandAction &action);
Command MakeRepairCommand(CommandAction &action);

}  // namespace mediahost
