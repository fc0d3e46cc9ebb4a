// The mediahost program: its commands and the host's own records.
#pragma once

#include "platform/host/mediahost/command_line/command_line.h"

#include <functional>

namespace mediahost {

// A command's closures set `action`, which runs when that command was chosen
// and returns the exit code.
using CommandAction = std::function<int()>;

// Exit status of a usage error (something wrong with the command line
// itself), as for most tools; other failures exit 1.
constexpr int kUsageError = 2;

Command MakeFormatsCommand(CommandAction &action);
Command MakeProbeCommand(CommandAction &action);
Command MakeConvertCommand(CommandAction &action);

// Registers the host's own codecs and formats (raw video, PCM, y4m, wav, the
// system-FFmpeg reader "host", ...), before the module is loaded.
void RegisterHostCodecsAndFormats();

}  // namespace mediahost
