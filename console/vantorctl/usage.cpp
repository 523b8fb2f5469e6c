// vantorctl's command line: the checks of option values, and the one line
// a usage error gives, naming the word at fault and what is allowed.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "vantorctl.hpp"

namespace vantorctl {

namespace {

// How the command line's parser says that a flag was given a value it
// cannot read.
const std::string kNotConverted = "Could not convert: ";

std::string inQuotes(std::string_view word) { return "\"" + visible(word) + "\""; }

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// "a, b or c".
std::string alternatives(const std::vector<std::string> &words) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i) out += i + 1 == words.size() ? " or " : ", ";
        out += words[i];
    }
    return out;
}

// The command-line words that no option or subcommand took.
std::vector<std::string> leftOver(const CLI::App &app) {
    std::vector<std::string> words = app.remaining(true);
    // remaining() keeps a "--" that ends the options.
    words.erase(std::remove(words.begin(), words.end(), "--"), words.end());
    return words;
}

std::string commandNames(const CLI::App &app) {
    std::vector<std::string> names;
    for (const CLI::App *sub : app.get_subcommands([](const CLI::App *) { return true; })) names.push_back(sub->get_name());
    return alternatives(names);
}

// The subcommand whose options were being read, or "".
std::string chosenCommand(const CLI::App &app) {
    std::vector<CLI::App *> chosen = app.get_subcommands();
    return chosen.empty() ? "" : chosen.front()->get_name();
}

}  // namespace

CLI::Validator choiceOf(std::string what, std::vector<std::string> names) {
    return CLI::Validator(
        [what, names](std::string &text) -> std::string {
            for (size_t i = 0; i < names.size(); ++i) {
                if (equalNoCase(text, names[i])) {
                    text = std::to_string(i);
                    return "";
                }
            }
            return inQuotes(text) + " is not " + what + ": " + alternatives(names);
        },
        "");
}

CLI::Validator wholeNumber(std::string what, long least, long most, std::string allowed) {
    return CLI::Validator(
        [=](const std::string &text) -> std::string {
            long n = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
            if (error == std::errc() && end == text.data() + text.size() && n >= least && n <= most) return "";
            return inQuotes(text) + " is not " + what + ": " + allowed;
        },
        "");
}

CLI::Validator positiveSeconds(std::string what) {
    return CLI::Validator(
        [what](const std::string &text) -> std::string {
            double s = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), s);
            if (error == std::errc() && end == text.data() + text.size() && std::isfinite(s) && s > 0) return "";
            return inQuotes(text) + " is not " + what + ": a number of seconds greater than 0, such as 5 or 0.5";
        },
        "");
}

int reportUsageError(const CLI::App &app, const CLI::ParseError &e) {
    std::string command = chosenCommand(app);
    std::string where = command.empty() ? "vantorctl" : "vantorctl " + command;
    std::string line;
    std::vector<std::string> words = leftOver(app);
    if (dynamic_cast<const CLI::ValidationError *>(&e)) {
        // The option and the checks' own words ("--parity: "weird" is not
        // a parity: ..."), the value already escaped.
        line = where + ": " + e.what();
    } else if (dynamic_cast<const CLI::ArgumentMismatch *>(&e)) {
        // "--timeout: 1 required S missing", or an option given twice.
        std::string what = e.what();
        std::string option = what.substr(0, what.find(':'));
        line = where + ": " + visible(option) +
               (what.find("missing") != std::string::npos ? " needs a value" : " is given more than once");
    } else if (std::string what = e.what(); dynamic_cast<const CLI::ConversionError *>(&e) &&
                                             what.rfind(kNotConverted, 0) == 0 && what.find(" = ") != std::string::npos) {
        // The checks took every option's value but a flag's: "--json=maybe".
        size_t equals = what.find(" = ");
        std::string option = what.substr(kNotConverted.size(), equals - kNotConverted.size());
        line = where + ": " + visible(option) + ": " + inQuotes(what.substr(equals + 3)) +
               " is not allowed: give the option alone";
    } else if (!words.empty()) {
        // A word nothing took: an unknown option or command, or a stray value.
        const std::string &word = words.front();
        if (word == "--password" || word.rfind("--password=", 0) == 0)
            line = where + ": a password is never taken from the command line or a configuration file, where "
                   "others may read it: put it alone in a file only you can read and name that (--password-file)";
        else if (word.size() > 1 && word[0] == '-')
            line = where + ": " + inQuotes(word) + " is not an option" + (command.empty() ? "" : " of " + command) +
                   " (see " + where + " --help)";
        else if (command.empty())
            line = where + ": " + inQuotes(word) + " is not a command: " + commandNames(app);
        else
            line = where + ": " + inQuotes(word) + " was not expected (see " + where + " --help)";
    } else if (dynamic_cast<const CLI::RequiredError *>(&e) && command.empty()) {
        line = where + ": a command is required: " + commandNames(app);
    } else {
        line = where + ": " + visible(e.what());
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    return kExitUsage;
}

}  // namespace vantorctl
