// vantorctl's port: its options, opening it, reading its lines, and saying
// why it failed.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <map>

#include "protocol.hpp"
#include "rs232.h"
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

// The meaning of a code of the serial layer.
const char *meaning(int code) {
    switch (code) {
    case RS232_CannotOpen: return "cannot open the port: no such device, or not a terminal";
    case RS232_InvalidPort: return "invalid port number";
    case RS232_PortNotOpen: return "the port is not open";
    case RS232_InUse: return "the port is in use by another program";
    case RS232_NoPermission: return "no permission to use the port";
    case RS232_InvalidParameter: return "the port refused a setting (speed, parity, data or stop bits)";
    case RS232_IOError: return "input/output error on the port";
    case RS232_DeviceGone: return "the device is gone (hung up or unplugged)";
    case RS232_QueueFull: return "the port's queue is full";
    case RS232_Timeout: return "time-out on the port";
    default: return "serial error";
    }
}

}  // namespace

void addPortOptions(CLI::App &command, PortSettings &s) {
    static const std::map<std::string, int> parities = {
        {"none", 0}, {"odd", 1}, {"even", 2}, {"mark", 3}, {"space", 4}};
    command.add_option("--port", s.path, "device of the gateway's serial line")->required()->type_name("PATH");
    command.add_option("--baud", s.baud, "speed in bit/s (default 9600)")
        ->type_name("N")
        ->check(CLI::PositiveNumber.description(""));
    command.add_option("--parity", s.parity, "none, odd, even, mark or space (default none)")
        ->type_name("NAME")
        ->transform(CLI::CheckedTransformer(parities, CLI::ignore_case).description(""));
    command.add_option("--data-bits", s.dataBits, "5 to 8 (default 8)")
        ->type_name("N")
        ->check(CLI::Range(5, 8).description(""));
    command.add_option("--stop-bits", s.stopBits, "1 or 2 (default 1)")
        ->type_name("N")
        ->check(CLI::Range(1, 2).description(""));
    command.add_flag("--xon-xoff", s.xonXoff, "software flow control");
    command.add_flag("--rts-cts", s.rtsCts, "hardware flow control");
}

bool openPort(const PortSettings &s) {
    int code = OpenComConfig(kPort, s.path.c_str(), s.baud, s.parity, s.dataBits, s.stopBits, kInputQueue, 0);
    if (code == 0 && s.xonXoff) code = SetXMode(kPort, 1);
    if (code == 0 && s.rtsCts) code = SetCTSMode(kPort, 1);
    if (code == 0) return true;
    CloseCom(kPort);
    reportPortFailure(s.path, code);
    return false;
}

// What the code means and the serial layer's reason: the device, the step
// that failed, the system's reason, and for a port in use who holds it.
void reportPortFailure(const std::string &path, int code) {
    char reason[512] = "";
    GetRS232ErrorReason(reason, sizeof reason);
    std::fprintf(stderr, "vantorctl: %s: %s%s%s (code %d)\n", path.c_str(), meaning(code), *reason ? ": " : "",
                 reason, code);
}

int readLine(double deadline, std::string &line) {
    // The start of a line longer than one read, kept until its end comes.
    static std::string partial;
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

}  // namespace vantorctl
