// vantorctl raw: one line of text to the gateway, as it is given and ended
// by a carriage return, and every line that arrives for a while after it,
// shown as listen shows it: for finding out what a gateway says.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "protocol.hpp"
#include "rs232.h"
#include "rte.h"
#include "vantorctl.hpp"

namespace vantorctl {

namespace {

// However short the wait, a line this long at a slow speed must get out.
constexpr double kShortestWrite = 10;
constexpr double kLongestWrite = 3600;

struct RawOptions {
    PortSettings port;
    std::string text;
    double wait = 1.0;
    bool json = false;
};

// The text goes out as its bytes: a control byte in it (a carriage return
// of its own, an escape) would end the line early or reach the gateway as
// something else, so it is refused rather than sent.
CLI::Validator plainText() {
    return CLI::Validator(
        [](const std::string &text) -> std::string {
            auto control = std::find_if(text.begin(), text.end(), [](char c) {
                auto b = static_cast<unsigned char>(c);
                return b < 0x20 || b == 0x7f;
            });
            if (control == text.end()) return "";
            return "\"" + visible(text) + "\" holds a control byte: give the text alone, the carriage return is added";
        },
        "");
}

int raw(const RawOptions &o) {
    if (!openPort(o.port)) return kExitPortFailed;
    std::string frame = o.text + static_cast<char>(vantor::kLineEnd);
    double writeLimit = std::clamp(o.wait, kShortestWrite, kLongestWrite);
    SetComTime(kPort, writeLimit);
    int r = ComWrt(kPort, frame.data(), static_cast<int>(frame.size()));
    int lines = 0;
    if (r >= 0) {
        drainOutput(Timer() + writeLimit);
        // The wait starts once the text is out.
        double deadline = Timer() + o.wait;
        std::string line;
        while ((r = readLine(deadline, line)) > 0) {
            printLine(o.json, line);
            ++lines;
        }
    }
    if (r < 0) {
        reportPortFailure(o.port.path, r);
        CloseCom(kPort);
        return kExitPortFailed;
    }
    if (int sig = stopSignal()) {
        CloseCom(kPort);
        endBySignal(sig);
    }
    // A line cut short by the end of the wait, or one ended otherwise than
    // by a carriage return, is shown too: it is often what is wrong.
    if (std::string rest = takeFragment(); !rest.empty()) {
        printLine(o.json, rest);
        ++lines;
    }
    CloseCom(kPort);
    return lines ? kExitOk : kExitNotAsCommanded;
}

}  // namespace

void addRawCommand(CLI::App &app, Command &chosen) {
    auto o = std::make_shared<RawOptions>();
    CLI::App *cmd = app.add_subcommand(
        "raw", "write TEXT and a carriage return, and print every line that arrives for a while after it");
    addPortOptions(*cmd, o->port);
    cmd->add_option("TEXT", o->text, "the text to send, without control bytes (after -- when it starts with -)")
        ->required()
        ->check(plainText());
    cmd->add_option("--wait", o->wait, "seconds to print what arrives after the text is out (default 1)")
        ->type_name("S")
        ->check(positiveSeconds("a wait"));
    cmd->add_flag("--json", o->json, "one JSON object a line");
    cmd->callback([o, &chosen] { chosen = [o] { return raw(*o); }; });
}

}  // namespace vantorctl
