// vantorctl listen: every line the gateway sends, timestamped, until SIGINT
// or SIGTERM.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>

#include "protocol.hpp"
#include "rs232.h"
#include "rte.h"
#include "vantorctl.hpp"

namespace vantorctl {

namespace {

struct ListenOptions {
    PortSettings port;
    bool json = false;
};

void printLine(bool json, const std::string &line) {
    std::string time = timestampNow();
    int node = 0, digit = 0;
    bool reply = vantor::parseReply(line.c_str(), node, digit) && vantor::isNode(node);
    const char *state = reply ? vantor::stateName(digit) : nullptr;
    std::string stateText = state ? state : "state " + std::to_string(digit);
    if (json && reply) {
        std::printf("{\"time\":\"%s\",\"line\":%s,\"reply\":true,\"node\":%d,\"digit\":%d,\"state\":%s}\n", time.c_str(),
                    jsonString(line).c_str(), node, digit, jsonString(state ? state : std::to_string(digit)).c_str());
    } else if (json) {
        std::printf("{\"time\":\"%s\",\"line\":%s,\"reply\":false}\n", time.c_str(), jsonString(line).c_str());
    } else if (reply) {
        std::printf("%s \"%s\" node %03d %s\n", time.c_str(), visible(line).c_str(), node, stateText.c_str());
    } else {
        std::printf("%s \"%s\" not a reply\n", time.c_str(), visible(line).c_str());
    }
}

int listen(const ListenOptions &o) {
    if (!openPort(o.port)) return kExitPortFailed;
    std::fprintf(stderr, "vantorctl: listening on %s\n", o.port.path.c_str());
    std::string line;
    while (!stopSignal()) {
        int r = readLine(Timer() + 3600, line);
        if (r < 0) {
            reportPortFailure(o.port.path, r);
            CloseCom(kPort);
            return kExitPortFailed;
        }
        if (r > 0) printLine(o.json, line);
    }
    CloseCom(kPort);
    return kExitOk;
}

}  // namespace

void addListenCommand(CLI::App &app, Command &chosen) {
    auto o = std::make_shared<ListenOptions>();
    CLI::App *cmd = app.add_subcommand("listen", "print every line that arrives, timestamped, until Ctrl-C or SIGTERM");
    addPortOptions(*cmd, o->port);
    cmd->add_flag("--json", o->json, "one JSON object a line");
    cmd->callback([o, &chosen] { chosen = [o] { return listen(*o); }; });
}

}  // namespace vantorctl
