/*
 * Turns the command line into an Options, or into an exit status that ends the run. The parser
 * sorts the words first; what it gathered is then judged in a fixed order: help, version, unknown
 * words, speed, listing, terminal. The first of these that answers or fails returns, so later ones
 * are not looked at. The port listing reads the settings file named by the same command line,
 * joins devices, broker gateways and used addresses into one list, and prints it. Answers go to
 * stdout and complaints to stderr, so a listing can be piped.
 */
#include "options.hpp"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "portlist.hpp"
#include "settings.hpp"
#include "text.hpp"

#ifndef VANTOR_VERSION
// Used only when the build does not define the macro itself.
#define VANTOR_VERSION "unknown"
#endif

namespace vantor {

namespace {

// A new option has to be added here, in kAllowed and in the parser's set-up, and in kValueOptions
// too if it takes a value.
const char kHelp[] =
    "usage: vantor [--terminal] [--port PATH] [--baud N] [--log FILE] [--config FILE]\n"
    "       vantor --list-ports | --help | --version\n"
    "Operator console of a field of 200 wireless nodes behind a gateway on a\n"
    "serial line. Opens its window on the desktop (DISPLAY must name one);\n"
    "without a display, in the terminal it was started from (over SSH, say);\n"
    "VQ_HEADLESS=1 runs it without either.\n"
    "\n"
    "In the window: \"Port...\" opens the serial port (or the serial server whose\n"
    "address is typed in its \"Address\" entry), Mode \"Control\" lets you\n"
    "mark nodes with the mouse or by a list such as 1-20,35 in \"Nodes\" (Enter),\n"
    "On and Off send the marked nodes their command, and the gateway's replies\n"
    "set the node pictures; Retry sends the last command again to the nodes\n"
    "that did not answer in time.\n"
    "\n"
    "In the terminal: Tab and Shift-Tab move between controls, arrows over the\n"
    "node grid, Space marks a node, Enter commits, Escape closes the port form,\n"
    "the underlined letters press buttons (Alt-letter while typing), Ctrl-C quits.\n"
    "\n"
    "  --terminal     run in this terminal even where a display is\n"
    "                 (VQ_BACKEND=terminal does the same)\n"
    "  --port PATH    open this device at start, as if chosen in the port popup;\n"
    "                 a serial server's address as well: tcp://HOST:PORT (raw)\n"
    "                 or rfc2217://HOST:PORT (IPv6 as [ADDRESS]:PORT); or a\n"
    "                 gateway bridged to an MQTT broker:\n"
    "                 mqtt://[USER@]HOST[:PORT]/[PREFIX/]NAME or mqtts://...\n"
    "  --baud N       at this speed (bit/s; default: the saved speed, or 9600)\n"
    "  --log FILE     append the traffic log to FILE as it happens\n"
    "  --config FILE  keep the settings in FILE (default\n"
    "                 $XDG_CONFIG_HOME/vantor/vantor.ini, ~/.config/... without it)\n"
    "  --list-ports   print the devices the port popup offers, the gateways the\n"
    "                 broker of the settings ([mqtt] url, else VANTOR_MQTT_URL)\n"
    "                 announces, then the network addresses used before, one a\n"
    "                 line with its description, and end\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

const char kAllowed[] =
    "the options are --terminal, --port PATH, --baud N, --log FILE, --config FILE, --list-ports, --help and "
    "--version";

// Shares its number with kListIncomplete, so a caller cannot tell the two apart by the status
// alone.
constexpr int kUsageError = 2;
constexpr int kListIncomplete = 2;  // a broker of the settings could not be asked
// Has to stay within the range of int, since the accepted speed is narrowed to Options::baud.
constexpr long kMaxBaud = 4000000;

// The broker of the settings in `config` (the default file when ""), else
// of VANTOR_MQTT_URL; its prefix with it.
void settingsBroker(const std::string &config, std::string &broker, std::string &prefix) {
    settings::Reading r = settings::read(config.empty() ? settings::defaultPath() : config);
    broker = r.values.mqttUrl;
    prefix = r.values.topicPrefix;
    // The variable only fills in for an empty setting; the prefix stays the one from the settings
    // either way.
    if (broker.empty())
        if (const char *env = std::getenv("VANTOR_MQTT_URL")) broker = env;
}

int listPorts(const std::string &config) {
    // The serial layer escapes what it read from the system; printable
    // leaves that as it is and catches anything it did not.
    std::vector<RS232Device> all = presentDevices();
    std::string broker, prefix, why;
    settingsBroker(config, broker, prefix);
    // With no broker configured the first test ends the expression: nothing is asked, nothing
    // counts as failed, and the status is 0.
    bool brokerFailed = !broker.empty() && !brokerGateways(broker, prefix, all, why);
    if (brokerFailed) std::fprintf(stderr, "vantor: the broker's gateways cannot be listed: %s\n", printable(why).c_str());
    addUnlisted(all, usedAddresses());
    for (const RS232Device &d : all)
        std::printf("%s\t%s\n", printable(d.label).c_str(), printable(d.description).c_str());
    // The rest is listed; the failure is told by the status too.
    return brokerFailed ? kListIncomplete : 0;
}

// Returns the status so that a caller can report and leave in one statement.
int usageError(const std::string &text) {
    std::fprintf(stderr, "vantor: %s (try --help)\n", text.c_str());
    return kUsageError;
}

std::string inQuotes(const std::string &word) { return "'" + visible(word) + "'"; }

// The options that take a value, and what the value is.
struct ValueOption {
    const char *name, *what;
};
const ValueOption kValueOptions[] = {{"--port", "PATH"}, {"--baud", "N"}, {"--log", "FILE"}, {"--config", "FILE"}};

// An option that takes a value given without one: as the last word, before
// another option, or with an empty value. "" when there is none.
std::string missingValue(int argc, char *argv[]) {
    // Starts at 1 because the first word is the program's name. The first option found without a
    // value is the one reported.
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        for (const ValueOption &v : kValueOptions) {
            bool bare = word == v.name;
            // The index is tested before the next word is read. In "--port --baud 9600" the word
            // after --port begins with two dashes, so --port counts as bare; a value of that form
            // can only be given as --log=--name.
            bool next = bare && i + 1 < argc && argv[i + 1][0] != '\0' && std::string(argv[i + 1]).rfind("--", 0) != 0;
            if ((bare && !next) || word == std::string(v.name) + "=")
                return std::string(v.name) + " wants a " + v.what;
        }
    }
    return "";
}

}  // namespace

// Use `o` only after -1: with "--port X --baud 0" the port is already stored when the usage error
// is returned.
int parseCommandLine(int argc, char *argv[], Options &o) {
    CLI::App app;
    // Removes the library's built-in help option, so that --help can be an ordinary flag answered
    // with kHelp.
    app.set_help_flag();
    // Unknown words are collected instead of ending the parse, so they can be reported after help
    // and version had their turn.
    app.allow_extras();
    bool help = false, version = false, terminal = false, list = false;
    // Kept as text so that a bad speed is quoted back as it was typed.
    std::string baud;
    app.add_flag("--help", help);
    app.add_flag("--version", version);
    app.add_flag("--terminal", terminal);
    app.add_flag("--list-ports", list);
    // Given twice, the last one counts.
    for (auto [name, value] : {std::pair{"--port", &o.port}, {"--baud", &baud}, {"--log", &o.log},
                               {"--config", &o.config}})
        app.add_option(name, *value)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Comes before the parser, so "--port --help" complains about the missing PATH and does not
    // show the help.
    if (std::string missing = missingValue(argc, argv); !missing.empty()) return usageError(missing);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        return usageError(visible(e.what()) + "; " + kAllowed);
    }
    if (help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (version) {
        std::printf("vantor %s\n", VANTOR_VERSION);
        return 0;
    }
    // Only the first unknown word is named. "--help foo" never gets here and shows the help.
    if (std::vector<std::string> extra = app.remaining(); !extra.empty())
        return usageError("unknown argument " + inQuotes(extra.front()) + "; " + kAllowed);
    // Without the option `o.baud` keeps its 0, which stands for the saved or default speed; a
    // typed 0 is therefore refused.
    if (app.count("--baud")) {
        char *end = nullptr;
        // `end` stops at the first character that is not part of the number, so "9600x" leaves "x"
        // and is refused. A number too large for long comes back as the largest long and fails the
        // upper limit.
        long n = std::strtol(baud.c_str(), &end, 10);
        if (baud.empty() || *end || n <= 0 || n > kMaxBaud)
            return usageError("--baud wants a speed in bit/s from 1 to " + std::to_string(kMaxBaud) + ", not " +
                              inQuotes(baud));
        o.baud = static_cast<int>(n);
    }
    // Runs after the checks above, so a bad --baud ends with a usage error even when only the list
    // was wanted.
    if (list) return listPorts(o.config);
    // The choice travels through the environment, not through Options; the last argument replaces
    // a value already set there.
    if (terminal) setenv("VQ_BACKEND", "terminal", 1);
    return -1;
}

}  // namespace vantor
