// vantorctl: the console's node protocol from the command line, on the
// same serial layer. Each subcommand lives in its own file and adds itself
// to the command line with an add...Command function; main runs the one
// the command line chose.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text.hpp"

namespace CLI {
class App;
class ParseError;
class Validator;
}

namespace vantorctl {

// Exit statuses.
enum Exit {
    kExitOk = 0,
    kExitNotAsCommanded = 1,  // send: a node did not reply, or replied otherwise
    kExitPortFailed = 2,      // the port could not be opened, or failed in use
    kExitUsage = 64
};

// What the chosen subcommand does, set while the command line is read.
using Command = std::function<int()>;

void addSendCommand(CLI::App &app, Command &chosen);
void addListenCommand(CLI::App &app, Command &chosen);
void addPortsCommand(CLI::App &app, Command &chosen);

// Checks of option values. Each refuses a value with one sentence naming
// it (escaped) and what is allowed: "\"weird\" is not a parity: none, odd,
// even, mark or space".
// One of `names`, in any case; the value becomes the name's index.
CLI::Validator choiceOf(std::string what, std::vector<std::string> names);
// A whole number of `least` to `most`, written in decimal digits.
CLI::Validator wholeNumber(std::string what, long least, long most, std::string allowed);
// A finite number of seconds greater than 0.
CLI::Validator positiveSeconds(std::string what);
// Says on stderr, in one line, which word of the command line is wrong and
// what is allowed there; returns kExitUsage.
int reportUsageError(const CLI::App &app, const CLI::ParseError &error);

// The port's settings, with the defaults of the console's port popup.
struct PortSettings {
    std::string path;
    long baud = 9600;
    int parity = 0;  // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int dataBits = 8;
    int stopBits = 1;
    bool xonXoff = false;
    bool rtsCts = false;
};
// --port, --baud, --parity, --data-bits, --stop-bits, --xon-xoff, --rts-cts.
void addPortOptions(CLI::App &command, PortSettings &settings);

// The port number every subcommand opens its device under.
constexpr int kPort = 1;

// Opens the port held exclusively, as the console does, and discards what
// was already waiting on it (counted on stderr); false after saying why on
// stderr.
bool openPort(const PortSettings &settings);
// Says on stderr why the port failed, with the code of the serial layer and
// the reason of its latest failed call: call it before the port is closed.
void reportPortFailure(const std::string &path, int code);

// One line of the port, its carriage return taken off (and the line feed
// of a CR LF pair before it). Waits until `deadline` (Timer() seconds), or
// less once SIGINT or SIGTERM has come. Returns 1 with a line, 0 when none
// came, or a negative code of the serial layer.
int readLine(double deadline, std::string &line);

// SIGINT and SIGTERM end a subcommand at its next step rather than the
// process at once, so the port is handed back as it was found.
void catchStopSignals();
int stopSignal();          // the signal that came, or 0
[[noreturn]] void endBySignal(int sig);  // the status a shell shows for it

// Output: the time now as RFC 3339 with milliseconds; text from outside
// escaped for a line of text or for JSON, and text the serial layer has
// escaped already (a reason, a device's description) with its control
// bytes escaped but its backslashes kept, so that "\x1b" stays "\x1b".
std::string timestampNow();

using vantor::jsonString;
using vantor::printable;
using vantor::visible;

}  // namespace vantorctl
