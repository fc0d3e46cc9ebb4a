// The mediahost program: its commands and the host's own records.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace mediahost {

// A command adds its subcommand and options to the app and sets `action`,
// which runs when that subcommand was chosen and returns the exit code.
using CommandAction = std::function<int()>;

// Exit status of a usage error (something wrong with the command line
// itself), as for most tools; other failures exit 1.
constexpr int kUsageError = 2;

void AddFormatsCommand(CLI::App &app, CommandAction &action);
void AddProbeCommand(CLI::App &app, CommandAction &action);
void AddConvertCommand(CLI::App &app, CommandAction &action);

// Registers the host's own codecs and formats (raw video, PCM, y4m, wav, the
// system-FFmpeg reader "host", ...), before the module is loaded.
void RegisterHostCodecsAndFormats();

}  // namespace mediahost
