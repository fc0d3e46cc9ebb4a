#include "platform/host/mediahost/command_line/command_line.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace mediahost {
namespace {

constexpr size_t kHelpWidth = 79;
constexpr size_t kSpellingColumn = 30;

std::string Spellings(const CommandOption &o) {
    std::string text;
    for (const std::string &name : o.names) text += (text.empty() ? "" : ", ") + name;
    if (!o.value_name.empty()) text += " " + o.value_name;
    return text;
}

// `text` broken into lines of at most `width` characters, at spaces.
std::vector<std::string> Wrap(const std::string &text, size_t width) {
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

std::string GivenOptions::Typed(const std::string &name) const {
    const auto it = given_.find(name);
    return it == given_.end() ? name : it->second.typed;
}

int GivenOptions::Position(const std::string &name) const {
    const auto it = given_.find(name);
    return it == given_.end() ? INT_MAX : it->second.position;
}

void GivenOptions::Record(const std::string &name, const std::string &typed, int position) {
    given_.emplace(name, Given{typed, position});
}

void FirstUsageError::Note(int position, const std::string &message) {
    if (message.empty() || (any_ && position >= position_)) return;
    any_ = true;
    position_ = position;
    message_ = message;
}

void NoteExclusive(const GivenOptions &given, const std::string &a, const std::string &b,
                   FirstUsageError *error) {
    if (!given.Has(a) || !given.Has(b)) return;
    const bool a_first = given.Position(a) < given.Position(b);
    const std::string &later = a_first ? b : a;
    const std::string &earlier = a_first ? a : b;
    error->Note(given.Position(later),
                given.Typed(later) + ": " + given.Typed(earlier) + " is given too (one or the other)");
}

bool IsHelpWord(const std::string &word) { return word == "-h" || word == "--help"; }

std::string TakeNumber(const std::string &text, int least, int most, int *value) {
    errno = 0;
    char *end = nullptr;
    const long number = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || std::isspace(static_cast<unsigned char>(text[0])))
        return "'" + text + "' is not a number";
    if (errno == ERANGE || number < least || number > most)
        return most == INT_MAX
                   ? "takes " + std::to_string(least) + " or more, not " + text
                   : "takes " + std::to_string(least) + " to " + std::to_string(most) +
                         ", not " + text;
    *value = int(number);
    return "";
}

std::string HelpRows(const std::vector<std::pair<std::string, std::string>> &rows) {
    std::string text;
    const std::string indent(kSpellingColumn, ' ');
    for (const auto &[left, help] : rows) {
        std::string line = "  " + left;
        const std::vector<std::string> lines = Wrap(help, kHelpWidth - kSpellingColumn);
        // A long left column puts the help on the next line.
        if (line.size() + 2 > kSpellingColumn && !lines.empty()) {
            text += line + "\n";
            line.clear();
        }
        for (const std::string &l : lines) {
            line.resize(kSpellingColumn, ' ');
            text += line + l + "\n";
            line.clear();
        }
        if (lines.empty()) text += line + "\n";
    }
    return text;
}

CommandOption &Command::Add(std::vector<std::string> names, std::string value_name,
                            std::string help, Take take) {
    CommandOption option;
    option.names = std::move(names);
    option.value_name = std::move(value_name);
    option.help = std::move(help);
    option.take = std::move(take);
    options_.push_back(std::move(option));
    return options_.back();
}

CommandOption &Command::AddFlag(std::vector<std::string> names, std::string help, bool *flag) {
    return Add(std::move(names), "", std::move(help), [flag](const std::string &) {
        *flag = true;
        return std::string();
    });
}

const CommandOption *Command::Find(const std::string &word, std::string *inline_value) const {
    for (const CommandOption &o : options_)
        for (const std::string &name : o.names)
            if (word == name) return &o;
    // --name=value, for the spellings with two dashes.
    const size_t equals = word.find('=');
    if (word.rfind("--", 0) != 0 || equals == std::string::npos) return nullptr;
    const std::string name = word.substr(0, equals);
    for (const CommandOption &o : options_)
        for (const std::string &n : o.names)
            if (n == name) {
                *inline_value = word.substr(equals + 1);
                return &o;
            }
    return nullptr;
}

std::string Command::Parse(const std::vector<std::string> &words, size_t first) {
    GivenOptions given;
    std::vector<bool> filled(arguments_.size(), false);
    bool only_arguments = false;
    for (size_t i = first; i < words.size(); ++i) {
        const std::string &word = words[i];
        if (!only_arguments && word == "--") {
            only_arguments = true;
            continue;
        }
        // "-" alone is an argument: standard input or output.
        if (!only_arguments && word.size() > 1 && word[0] == '-') {
            std::string inline_value = "\n";  // no value can hold a line feed from argv
            const CommandOption *o = Find(word, &inline_value);
            if (!o) return "unknown option " + word;
            const bool has_inline = inline_value != "\n";
            const std::string typed = has_inline ? word.substr(0, word.find('=')) : word;
            const std::string &name = o->names.back();
            const bool flag = o->value_name.empty();
            if (given.Has(name) && !o->repeatable && !flag) {
                const std::string earlier = given.Typed(name);
                return typed + " given twice" +
                       (earlier != typed ? " (first as " + earlier + ")" : "");
            }
            std::string value;
            if (flag) {
                if (has_inline) return typed + ": takes no value";
            } else if (has_inline) {
                value = inline_value;
            } else if (i + 1 < words.size()) {
                value = words[++i];
            } else {
                return typed + ": missing its value (" + o->value_name + ")";
            }
            if (!o->fills_argument.empty()) {
                for (size_t a = 0; a < arguments_.size(); ++a) {
                    if (arguments_[a].name != o->fills_argument) continue;
                    if (filled[a])
                        return typed + ": " + o->fills_argument + " is '" +
                               *arguments_[a].target + "' already";
                    *arguments_[a].target = value;
                    filled[a] = true;
                }
            }
            given.Record(name, typed, int(i));
            if (o->take) {
                const std::string problem = o->take(value);
                if (!problem.empty()) return typed + ": " + problem;
            }
            continue;
        }
        size_t a = 0;
        while (a < arguments_.size() && filled[a]) ++a;
        if (a == arguments_.size()) return "unexpected argument: " + word;
        *arguments_[a].target = word;
        filled[a] = true;
        given.Record(arguments_[a].name, word, int(i));
    }
    for (size_t a = 0; a < arguments_.size(); ++a)
        if (!filled[a]) {
            std::string usage;
            for (const CommandArgument &arg : arguments_) usage += " " + arg.name;
            return "missing " + arguments_[a].name + " (" + name_ + " [OPTIONS]" + usage + ")";
        }
    if (done_) done_(given);
    return "";
}

std::string Command::Help(const std::string &program) const {
    std::string usage;
    for (const CommandArgument &a : arguments_) usage += " " + a.name;
    std::string text;
    for (const std::string &line : Wrap(program + " " + name_ + ": " + summary_, kHelpWidth))
        text += line + "\n";
    text += "\nUsage: " + program + " " + name_ + " [OPTIONS]" + usage + "\n";
    if (!arguments_.empty()) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const CommandArgument &a : arguments_) rows.emplace_back(a.name, a.help);
        text += "\nArguments:\n" + HelpRows(rows);
    }
    std::vector<std::pair<std::string, std::string>> rows = {
        {"-h, --help", "This help, and nothing else"}};
    for (const CommandOption &o : options_) rows.emplace_back(Spellings(o), o.help);
    return text + "\nOptions:\n" + HelpRows(rows);
}

}  // namespace mediahost
