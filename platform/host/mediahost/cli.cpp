#include "cli.h"

#include "commands.h"
#include "ffmpeg_style_args.h"
#include "module_loader.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

namespace mediahost {

namespace {

// CLI11's messages can span lines; the host reports an error on one.
std::string OneLine(std::string text) {
    for (char &c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void ReportError(const std::string &message) {
    fprintf(stderr, "mediahost: %s\n", OneLine(message).c_str());
}

// Names the words the command line did not expect: an unknown option by
// its name, other words as unexpected.
std::string ExtrasMessage(const CLI::ExtrasError &e) {
    const std::string what = e.what();
    const auto colon = what.find(": ");
    if (colon == std::string::npos) return what;
    const std::string words = what.substr(colon + 2);
    const bool option = !words.empty() && words[0] == '-';
    return (option ? "unknown option " : "unexpected argument ") + words;
}

int RunChecked(int argc, char **argv) {
    RegisterHostCodecsAndFormats();

    CLI::App app{"mediahost: converts media files through the registered codecs and formats, "
                 "the QuickTime module's among them"};
    // At most one command; none at all is reported below, so that an unknown
    // word is named as such rather than as a missing command.
    app.require_subcommand(0, 1);
    // --plugin-dir may also follow the command's name.
    app.fallthrough();
    std::string pluginDir;
    app.add_option("--plugin-dir", pluginDir,
                   std::string("Folder holding ") + kModuleFileName + " (default: $" +
                       kModuleDirEnvironment + ", else the program's own folder)");

    CommandAction action;
    AddFormatsCommand(app, action);
    AddProbeCommand(app, action);
    AddConvertCommand(app, action);

    try {
        // CLI11 takes the words in reverse order, program name left out.
        std::vector<std::string> words = RespellFfmpegStyleOptions(argc, argv);
        words.erase(words.begin());
        std::reverse(words.begin(), words.end());
        app.parse(words);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ExtrasError &e) {
        ReportError(ExtrasMessage(e));
        return kUsageError;
    } catch (const CLI::ParseError &e) {
        ReportError(e.what());
        return kUsageError;
    }

    if (!action) {
        ReportError("no command given (run with --help for the commands)");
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
