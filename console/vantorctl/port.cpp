// vantorctl's port: its options, opening it, reading its lines, and saying
// why it failed.
#include <sys/stat.h>
#include <time.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <vector>

#include "addresses.hpp"
#include "protocol.hpp"
#include "rs232.h"
#include "rte.h"
#include "vantorctl.hpp"

namespace vantorctl {

namespace {

// Bytes taken from the port at a time; within the input queue, so that a
// line longer than both still comes through in pieces.
constexpr int kInputQueue = 4096;
constexpr int kReadBlock = 256;
// Longest line kept; the rest of a longer one is dropped.
constexpr size_t kLongestLine = 4096;
// How long a read waits before it looks for a stop signal again.
constexpr double kSignalCheck = 0.2;
// How often a device that went away is looked for: at first, and at most.
constexpr double kFirstLook = 0.05;
constexpr double kLongestLook = 0.5;

// The start of a line longer than one read, kept until its end comes.
std::string g_partial;

// Sleeps `seconds`, or less once SIGINT or SIGTERM has come.
void pause(double seconds) {
    double end = Timer() + seconds;
    for (double left = seconds; left > 0 && !stopSignal(); left = end - Timer()) {
        double step = std::min(left, kFirstLook);
        timespec t {static_cast<time_t>(step), static_cast<long>((step - static_cast<time_t>(step)) * 1e9)};
        nanosleep(&t, nullptr);
    }
}

}  // namespace

void addPortOptions(CLI::App &command, PortSettings &s) {
    command.add_option("--port", s.path, "device of the gateway's serial line")->required()->type_name("PATH");
    command.add_option("--baud", s.baud, "speed in bit/s (default 9600)")
        ->type_name("N")
        ->check(wholeNumber("a speed", 1, std::numeric_limits<long>::max(), "a whole number of bit/s, such as 9600"));
    command.add_option("--parity", s.parity, "none, odd, even, mark or space (default none)")
        ->type_name("NAME")
        ->transform(choiceOf("a parity", {"none", "odd", "even", "mark", "space"}));
    command.add_option("--data-bits", s.dataBits, "5 to 8 (default 8)")
        ->type_name("N")
        ->check(wholeNumber("a number of data bits", 5, 8, "5, 6, 7 or 8"));
    command.add_option("--stop-bits", s.stopBits, "1 or 2 (default 1)")
        ->type_name("N")
        ->check(wholeNumber("a number of stop bits", 1, 2, "1 or 2"));
    command.add_flag("--xon-xoff", s.xonXoff, "software flow control");
    command.add_flag("--rts-cts", s.rtsCts, "hardware flow control");
}

int tryOpenPort(const PortSettings &s, std::string &failure) {
    int code = OpenComConfig(kPort, s.path.c_str(), s.baud, s.parity, s.dataBits, s.stopBits, kInputQueue, 0);
    // A port that did not open has nothing to close.
    if (code != 0) {
        failure = portFailure(s.path, code);
        return code;
    }
    if (s.xonXoff) code = SetXMode(kPort, 1);
    if (code == 0 && s.rtsCts) code = SetCTSMode(kPort, 1);
    if (code != 0) {
        failure = portFailure(s.path, code);
        CloseCom(kPort);
        return code;
    }
    // What the line holds now came before this run: a reply a former run
    // stopped waiting for would otherwise pass for the answer to our first
    // frame.
    if (int waiting = GetInQLen(kPort); waiting > 0) {
        FlushInQ(kPort);
        std::fprintf(stderr, "vantorctl: discarded %d bytes waiting on %s\n", waiting, visible(s.path).c_str());
    }
    // An address that opened is offered by `ports` and the console's popup.
    std::string why;
    if (!vantor::addresses::remember(vantor::addresses::defaultPath(), s.path, why))
        std::fprintf(stderr, "vantorctl: address not kept: %s\n", printable(why).c_str());
    return 0;
}

bool openPort(const PortSettings &s) {
    std::string failure;
    if (tryOpenPort(s, failure) == 0) return true;
    std::fprintf(stderr, "%s\n", failure.c_str());
    return false;
}

bool deviceAbsent(const std::string &path) {
    // A link left dangling by an unplug counts as absent; a network address
    // does while the serial layer paces its tries after a failed connect.
    return ComPortReady(path.c_str()) == 0;
}

bool awaitDevice(const PortSettings &s) {
    std::string told, last;
    for (double look = kFirstLook; !stopSignal(); look = std::min(look * 2, kLongestLook)) {
        if (!deviceAbsent(s.path)) {
            std::string failure;
            if (tryOpenPort(s, failure) == 0) return true;
            // Said once for each reason that lasts: a device coming or going
            // may refuse an open or two (a terminal still being torn down
            // gives an input/output error), and one that stays held is
            // waited for.
            if (failure == last && failure != told && !deviceAbsent(s.path)) {
                std::fprintf(stderr, "%s\n", failure.c_str());
                told = failure;
            }
            last = failure;
        }
        pause(look);
    }
    return false;
}

// What the code means and the serial layer's reason: the step that failed,
// the system's reason, and for a port in use who holds it. The reason is
// that of the latest failed call, so it is read before anything else is
// done with the port.
std::string portFailure(const std::string &path, int code) {
    std::vector<char> buffer(512);
    size_t length = static_cast<size_t>(std::max(0, GetRS232ErrorReason(buffer.data(), buffer.size())));
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        GetRS232ErrorReason(buffer.data(), buffer.size());
    }
    std::string_view reason(buffer.data());
    // The reason starts with the device as the serial layer names it; the
    // line has named it already.
    if (reason.substr(0, path.size()) == path && reason.substr(path.size(), 2) == ": ") reason.remove_prefix(path.size() + 2);
    // The serial layer escapes the names it puts in (a holder's, a link's).
    std::string why = printable(reason);
    // The reason says what failed and why, the system's reason included;
    // the code's meaning in front would say it again. Without a reason of
    // its own the meaning is all there is.
    if (why.empty()) why = GetRS232ErrorString(code);
    return "vantorctl: " + visible(path) + ": " + why + " (code " + std::to_string(code) + ")";
}

void reportPortFailure(const std::string &path, int code) {
    std::fprintf(stderr, "%s\n", portFailure(path, code).c_str());
}

int readLine(double deadline, std::string &line) {
    std::string &partial = g_partial;
    char block[kReadBlock];
    for (;;) {
        double left = deadline - Timer();
        if (left <= 0 || stopSignal()) return 0;
        SetComTime(kPort, std::min(left, kSignalCheck));
        int n = ComRdTerm(kPort, block, kReadBlock, vantor::kLineEnd);
        if (n == RS232_Timeout) continue;
        if (n < 0) return n;
        partial.append(block, std::min(static_cast<size_t>(n), kLongestLine - std::min(kLongestLine, partial.size())));
        // A full block may not have reached the end of the line.
        if (n == kReadBlock) continue;
        line.swap(partial);
        partial.clear();
        if (!line.empty() && line.front() == '\n') line.erase(0, 1);
        return 1;
    }
}

void dropPartialLine() { g_partial.clear(); }

std::string takeFragment() {
    std::string fragment;
    fragment.swap(g_partial);
    char block[kReadBlock];
    SetComTime(kPort, 0);
    // Whole blocks at a time: no carriage return is among them, or
    // readLine would have taken the line.
    for (int waiting; fragment.size() < kLongestLine && (waiting = GetInQLen(kPort)) > 0;) {
        int n = ComRdTerm(kPort, block, std::min(waiting, kReadBlock), vantor::kLineEnd);
        if (n <= 0) break;
        fragment.append(block, std::min(static_cast<size_t>(n), kLongestLine - fragment.size()));
    }
    if (!fragment.empty() && fragment.front() == '\n') fragment.erase(0, 1);
    return fragment;
}

void drainOutput(double deadline) {
    while (GetOutQLen(kPort) > 0 && Timer() < deadline && !stopSignal()) {
        ProcessSystemEvents();
        if (GetOutQLen(kPort) > 0) Delay(0.001);
    }
}

}  // namespace vantorctl
