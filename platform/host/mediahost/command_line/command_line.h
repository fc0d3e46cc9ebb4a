// mediahost's command line: ffmpeg's spellings beside our own.
//
// A command is a table of options, each listing every spelling it takes
// ("-c:v", "-vcodec", "--vcodec"), and its arguments (IN, OUT). The words are
// read in the order typed; the first one that cannot be taken is the usage
// error, named as the user typed it: "-g: 'abc' is not a number",
// "unexpected argument: b", "-ss given twice".
//
// Adding an option: one call, with the spellings (ffmpeg's as ffmpeg spells
// them, ours with two dashes), the value's name, a help line, and `take`,
// which stores the value and says what is wrong with it:
//
//     cmd.Add({"-g"}, "N", "A key frame every N pictures", [o](const std::string &v) {
//         return TakeNumber(v, 1, INT_MAX, &o->key_frame_interval);
//     });
//     cmd.AddFlag({"-vn", "--no-video"}, "Leave the video out", &o->no_video);
//
// Checks that need several options together run after the parse, through
// GivenOptions (what was typed, and where) and FirstUsageError (the earliest).
#pragma once

#include <climits>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace mediahost {

struct CommandOption {
    std::vector<std::string> names;  // every spelling; the last is the one used in checks
    std::string value_name;          // "" for a flag, which takes no value
    std::string help;
    // Takes the value as typed (a flag gets ""); returns "" or what is wrong
    // with it, which is reported after the spelling typed.
    std::function<std::string(const std::string &value)> take;
    bool repeatable = false;  // else a second use is "given twice" (flags may repeat)
    // An option that gives an argument instead (-i IN): the argument's name.
    std::string fills_argument;
};

struct CommandArgument {
    std::string name;  // "IN"
    std::string help;
    std::string *target;
};

// Which options were given, each with the spelling typed and its place among
// the words (0 is the first word after the program's name); the arguments
// too, by their names ("OUT"), with the word typed.
class GivenOptions {
public:
    // `name` is the option's last spelling ("--vcodec").
    bool Has(const std::string &name) const { return given_.count(name) > 0; }
    // The spelling typed ("-c:v"), or `name` itself when not given.
    std::string Typed(const std::string &name) const;
    // Where it was typed; INT_MAX when not given.
    int Position(const std::string &name) const;
    void Record(const std::string &name, const std::string &typed, int position);

private:
    struct Given {
        std::string typed;
        int position;
    };
    std::map<std::string, Given> given_;
};

// Of several usage errors found after the parse, the one typed first.
class FirstUsageError {
public:
    // `position` INT_MAX: not typed (options set by a caller, not parsed).
    void Note(int position, const std::string &message);
    bool Any() const { return any_; }
    const std::string &Message() const { return message_; }

private:
    bool any_ = false;
    int position_ = INT_MAX;
    std::string message_;
};

// Notes, at the later of two options that exclude each other, that both
// were given: "-n: -y is given too (one or the other)".
void NoteExclusive(const GivenOptions &given, const std::string &a, const std::string &b,
                   FirstUsageError *error);

class Command {
public:
    Command(std::string name, std::string summary)
        : name_(std::move(name)), summary_(std::move(summary)) {}

    using Take = std::function<std::string(const std::string &value)>;
    // An option with a value; the reference is for setting `repeatable` or
    // `fills_argument`, before the next option is added.
    CommandOption &Add(std::vector<std::string> names, std::string value_name, std::string help,
                       Take take);
    // A flag, which sets *flag.
    CommandOption &AddFlag(std::vector<std::string> names, std::string help, bool *flag);
    void AddArgument(CommandArgument argument) { arguments_.push_back(std::move(argument)); }
    // Runs once the words are taken, to set the command's action.
    void OnParsed(std::function<void(const GivenOptions &)> done) { done_ = std::move(done); }

    const std::string &Name() const { return name_; }
    const std::string &Summary() const { return summary_; }

    // Takes words[first..]; "" when they are all taken, else the usage error.
    // `first_position` is the place of words[first] for GivenOptions.
    std::string Parse(const std::vector<std::string> &words, size_t first);

    // The command's help: usage, arguments, options.
    std::string Help(const std::string &program) const;

private:
    const CommandOption *Find(const std::string &word, std::string *inline_value) const;

    std::string name_, summary_;
    std::vector<CommandOption> options_;
    std::vector<CommandArgument> arguments_;
    std::function<void(const GivenOptions &)> done_;
};

// Whether a word asks for help (-h, --help).
bool IsHelpWord(const std::string &word);

// Values as options take them: "" or what is wrong, to follow "OPTION: ".
// A whole number from `least` to `most`.
std::string TakeNumber(const std::string &text, int least, int most, int *value);

// Lays out rows of (spellings, help) as a help section, the help wrapped to
// the width of a terminal.
std::string HelpRows(const std::vector<std::pair<std::string, std::string>> &rows);

// Exit status of a usage error (something wrong with the command line
// itself), as for most tools; other failures exit 1.
constexpr int kUsageError = 2;

}  // namespace mediahost
