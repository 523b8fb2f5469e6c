// vantorctl listen: every line the gateway sends, timestamped, until SIGINT
// or SIGTERM; with --reconnect across the device going away and coming
// back.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>

#include "rs232.h"
#include "rte.h"
#include "vantorctl.hpp"

namespace vantorctl {

namespace {

struct ListenOptions {
    PortSettings port;
    bool json = false;
    bool reconnect = false;
};

int listen(const ListenOptions &o) {
    const std::string path = visible(o.port.path);
    std::string failure;
    if (tryOpenPort(o.port, failure) != 0) {
        // A service may start before its adapter is plugged in.
        if (!o.reconnect || !deviceAbsent(o.port.path)) {
            std::fprintf(stderr, "%s\n", failure.c_str());
            return kExitPortFailed;
        }
        std::fprintf(stderr, "vantorctl: %s is not there; waiting for it\n", path.c_str());
        if (!awaitDevice(o.port)) return kExitOk;
    }
    std::fprintf(stderr, "vantorctl: listening on %s\n", path.c_str());
    std::string line;
    while (!stopSignal()) {
        int r = readLine(Timer() + 3600, line);
        if (r > 0) printLine(o.json, line);
        if (r >= 0) continue;
        if (!o.reconnect || r != RS232_DeviceGone) {
            reportPortFailure(o.port.path, r);
            CloseCom(kPort);
            return kExitPortFailed;
        }
        // What came of a line before the device went is no line.
        CloseCom(kPort);
        dropPartialLine();
        std::fprintf(stderr, "vantorctl: %s is gone; waiting for it to come back\n", path.c_str());
        if (!awaitDevice(o.port)) return kExitOk;
        std::fprintf(stderr, "vantorctl: %s is back\n", path.c_str());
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
    cmd->add_flag("--reconnect", o->reconnect,
                  "when the device goes away (unplugged, hung up), wait for it and go on; also when it is not "
                  "there at start");
    cmd->callback([o, &chosen] { chosen = [o] { return listen(*o); }; });
}

}  // namespace vantorctl
