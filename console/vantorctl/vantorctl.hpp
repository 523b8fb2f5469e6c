// vantorctl: the console's node protocol from the command line, on the
// same serial layer. Each subcommand lives in its own file and adds itself
// to the command line with an add...Command function; main runs the one
// the command line chose.
#pragma once

#include <functional>
#include <map>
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
void addRawCommand(CLI::App &app, Command &chosen);
void addBridgeCommand(CLI::App &app, Command &chosen);
// bridge --config FILE: the file's `key = value` lines (a [bridge] section
// allowed) put into the command line `args` (argv whole) as --key=value,
// each unless the command line gives that option itself; `app` knows the
// bridge's options. False with the line to say when the file cannot be
// read (a regular file of at most 64 KiB) or names something else; the
// line never holds a value of the file.
bool expandBridgeConfig(const CLI::App &app, std::vector<std::string> &args, std::string &error);
// When the command line's refusal `what` is of a value the configuration
// file gave: true with the line to say instead, which names the file, the
// line and the option but not the value.
bool bridgeConfigUsageError(const std::string &what, std::string &line);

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
// The same without a word on a failure: returns 0, or the serial layer's
// code with the line reportPortFailure would give in `failure`.
int tryOpenPort(const PortSettings &settings, std::string &failure);
// Says on stderr why the port failed, with the code of the serial layer and
// the reason of its latest failed call: call it before the port is closed.
void reportPortFailure(const std::string &path, int code);
// That line, without its line end, for the caller to print or compare.
std::string portFailure(const std::string &path, int code);

// Waits until the device at settings.path is there again and opens it with
// the same settings: the path is looked at every 50 ms at first, then less
// often, at least every half second. A device that is there but will not
// open (held by another program, say) is reported once for each reason that
// lasts two tries in a row, and waited for all the same. False when SIGINT
// or SIGTERM came first.
bool awaitDevice(const PortSettings &settings);
// Whether the path leads to nothing (a device unplugged, a link left
// dangling), as opposed to something that is there but cannot be opened.
bool deviceAbsent(const std::string &path);

// One line of the port, its carriage return taken off (and the line feed
// of a CR LF pair before it). Waits until `deadline` (Timer() seconds), or
// less once SIGINT or SIGTERM has come. Returns 1 with a line, 0 when none
// came, or a negative code of the serial layer.
int readLine(double deadline, std::string &line);
// Forgets the start of a line that readLine has kept (the device went
// away in the middle of it).
void dropPartialLine();
// What has arrived of a line whose carriage return has not come (yet):
// taken from the port, "" when nothing is waiting.
std::string takeFragment();

// Bytes the line has not taken yet go out before a wait for a reply starts:
// the serial layer sends them from the engine's loop, which only runs here
// when asked to. Only a stalled line (flow control) waits here for long.
void drainOutput(double deadline);

// Frames sent to nodes that gave no reply before their run stopped
// waiting, per device (the resolved path), remembered for two minutes in
// the user's private link folder. A reply to such a frame may still come
// while a later run waits for the same node's reply to its own frame.
// Nothing is said when the folder cannot be used: the memory is an aid.
class Unanswered {
public:
    explicit Unanswered(const std::string &device);
    // The command of a remembered frame to `node`, or -1.
    int formerCommand(int node) const;
    void answered(int node);
    void unanswered(int node, int command);
    // Writes the memory back when it changed (removes it when empty).
    void save();

private:
    struct Entry {
        int command;
        long long when;
    };
    std::string path_;
    std::map<int, Entry> entries_;
    bool changed_ = false;
};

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
// One line of the port as listen shows it: the time it came, the line
// quoted and escaped, and the node and state of a reply; or as a JSON
// object.
void printLine(bool json, const std::string &line);

using vantor::jsonString;
using vantor::latin1Fallback;
using vantor::printable;
using vantor::visible;

}  // namespace vantorctl
