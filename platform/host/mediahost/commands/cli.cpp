/*
 * Turns the program's arguments into one chosen command and runs it. Run wraps RunChecked, so that
 * an exception from parsing, loading or the command itself ends as one error line and exit code 1.
 * RunChecked registers the host's records first, then builds the commands, which share one
 * `action` and one `pluginDir` by reference. It reads the program's own options up to the
 * command's name and hands the rest to that command's Parse, which leaves the action to run. The
 * module is loaded between parsing and running. Usage errors exit 2, later failures 1.
 */
#include "platform/host/mediahost/commands/cli.h"

#include "platform/host/mediahost/commands/commands.h"
#include "platform/host/mediahost/commands/module_loader.h"
#include "platform/host/mediahost/formats/host_formats.h"
#include "platform/host/mediahost/reports/standard_output.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace mediahost {

namespace {

constexpr const char *kProgram = "mediahost";
constexpr const char *kPluginDirOption = "--plugin-dir";

void ReportError(const std::string &message) {
    fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
}

// States the same order of places that ModuleDirectory searches; the two have to change together.
std::string PluginDirHelp() {
    return std::string("Folder holding ") + kModuleFileName + " (default: $" +
           kModuleDirEnvironment + ", else the program's own folder)";
}

std::string TopHelp(const std::vector<Command> &commands) {
    std::string text = std::string(kProgram) +
                       ": converts media files through the registered codecs and formats,\n"
                       "the QuickTime module's among them\n\nUsage: " +
                       kProgram + " [" + kPluginDirOption + " DIR] COMMAND [OPTIONS] [ARGUMENTS]\n";
    std::vector<std::pair<std::string, std::string>> rows;
    for (const Command &c : commands) rows.emplace_back(c.Name(), c.Summary());
    text += "\nCommands:\n" + HelpRows(rows);
    text += "\nOptions:\n" + HelpRows({{"-h, --help", "This help; after a command, its own"},
                                       {std::string(kPluginDirOption) + " DIR", PluginDirHelp()}});
    return text + "\nRun '" + kProgram + " COMMAND --help' for a command's options.\n";
}

// A help text that cannot be written (a full or closed standard output) is
// a failure, told in one line, not a silent success.
int PrintHelp(const std::string &text) { return WriteStandardOutput(text) ? 0 : 1; }

int RunChecked(int argc, char **argv) {
    RegisterHostCodecsAndFormats();

    // The commands' closures keep references to `action` and `pluginDir`, so both must live until
    // the command has run.
    CommandAction action;
    std::string pluginDir;
    std::vector<Command> commands;
    commands.push_back(MakeFormatsCommand(action));
    commands.push_back(MakeProbeCommand(action));
    commands.push_back(MakeConvertCommand(action));
    commands.push_back(MakeRepairCommand(action));
    // --plugin-dir may also follow the command's name.
    for (Command &c : commands)
        c.Add({kPluginDirOption}, "DIR", PluginDirHelp(), [&pluginDir](const std::string &v) {
                   pluginDir = v;
                   return std::string();
               });

    const std::vector<std::string> words(argv + 1, argv + argc);
    Command *command = nullptr;
    // Ends up one past the command's name, since the loop steps once more before it sees `command`
    // set. For "--plugin-dir /p probe a.mov", the option takes words 0 and 1, "probe" is word 2,
    // and Parse starts at 3.
    size_t at = 0;
    // The words before the command: the program's own options.
    for (; at < words.size() && !command; ++at) {
        const std::string &word = words[at];
        if (IsHelpWord(word)) return PrintHelp(TopHelp(commands));
        if (word == kPluginDirOption || word.rfind(std::string(kPluginDirOption) + "=", 0) == 0) {
            // The joined form is cut at the first '=', so a folder name may itself contain one.
            // "--plugin-dir=" leaves the folder empty, which ModuleDirectory treats as not given.
            if (word != kPluginDirOption) {
                pluginDir = word.substr(word.find('=') + 1);
            } else if (++at < words.size()) {
                pluginDir = words[at];
            } else {
                ReportError(std::string(kPluginDirOption) + ": missing its value (DIR)");
                return kUsageError;
            }
            continue;
        }
        // The length test keeps an empty word from being indexed and lets a lone "-" through to
        // the command lookup, which reports it as unknown.
        if (word.size() > 1 && word[0] == '-') {
            ReportError("unknown option " + word);
            return kUsageError;
        }
        // Pointing into `commands` is sound because the vector no longer grows after this.
        for (Command &c : commands)
            if (c.Name() == word) command = &c;
        if (!command) {
            std::string names;
            for (const Command &c : commands) names += (names.empty() ? "" : ", ") + c.Name();
            ReportError("unknown command: " + word + " (" + names + ")");
            return kUsageError;
        }
    }
    if (!command) {
        ReportError("no command given (run with --help for the commands)");
        return kUsageError;
    }
    // Help wins over everything else on the command's line.
    for (size_t i = at; i < words.size() && words[i] != "--"; ++i)
        if (IsHelpWord(words[i])) return PrintHelp(command->Help(kProgram));
    // This may still change `pluginDir`, since the option is accepted after the command too, so
    // the module's folder is worked out only afterwards.
    const std::string usage = command->Parse(words, at);
    if (!usage.empty()) {
        ReportError(usage);
        return kUsageError;
    }

    // The module is needed only once a command will run: --help works
    // without it.
    std::string error;
    if (!LoadModule(ModuleDirectory(pluginDir), &error)) {
        ReportError(error);
        return 1;
    }
    return action();
}

}  // namespace

int Run(int argc, char **argv) {
    try {
        return RunChecked(argc, argv);
    } catch (const std::exception &e) {
        ReportError(e.what());
    } catch (...) {
        ReportError("unexpected failure");
    }
    return 1;
}

}  // namespace mediahost
