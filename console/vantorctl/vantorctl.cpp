// vantorctl: sends nodes their commands and reports the replies, logs
// what the gateway sends, sends it a line of text, or bridges it to an
// MQTT broker, for scripts and services. The engine runs without
// a display; the port is opened and held as the console holds it.
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rte.h"
#include "vantorctl.hpp"

#ifndef VANTOR_VERSION
#define VANTOR_VERSION "unknown"
#endif

namespace vantorctl {

namespace {
volatile sig_atomic_t g_stopSignal = 0;
void onStopSignal(int sig) { g_stopSignal = sig; }
}  // namespace

void catchStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int stopSignal() { return g_stopSignal; }

void endBySignal(int sig) {
    std::fflush(stdout);
    signal(sig, SIG_DFL);
    raise(sig);
    _exit(128 + sig);
}

}  // namespace vantorctl

int main(int argc, char **argv) {
    using namespace vantorctl;
    // A command-line tool never needs a display.
    setenv("VQ_HEADLESS", "1", 1);

    CLI::App app{"Sends the nodes behind the gateway their on and off commands and reports\n"
                 "their replies, logs every line the gateway sends, sends it a line of text, or\n"
                 "bridges it to an MQTT broker."};
    app.set_version_flag("--version", "vantorctl " VANTOR_VERSION);
    app.require_subcommand(1);
    app.footer("Exit status: 0 every node replied as commanded (listen: ended by a signal;\n"
               "raw: a line came; bridge: ended by a signal), 1 some node did not reply or\n"
               "replied otherwise (raw: nothing came), 2 the port could not be used or\n"
               "failed (bridge: nor the broker at start), 64 a usage error.\n"
               "See vantorctl(1).");
    Command chosen;
    addSendCommand(app, chosen);
    addListenCommand(app, chosen);
    addPortsCommand(app, chosen);
    addRawCommand(app, chosen);
    addBridgeCommand(app, chosen);
    std::vector<std::string> args(argv, argv + argc);
    std::string configError;
    if (!expandBridgeConfig(app, args, configError)) {
        std::fprintf(stderr, "%s\n", configError.c_str());
        return kExitUsage;
    }
    std::vector<char *> words;
    for (std::string &a : args) words.push_back(a.data());
    try {
        app.parse(static_cast<int>(words.size()), words.data());
    } catch (const CLI::ParseError &e) {
        // --help and --version end here too.
        if (e.get_exit_code() == 0) return app.exit(e);
        if (std::string line; bridgeConfigUsageError(e.what(), line)) {
            std::fprintf(stderr, "%s\n", line.c_str());
            return kExitUsage;
        }
        return reportUsageError(app, e);
    }

    if (InitCVIRTE(nullptr, argv, nullptr) == 0) return kExitPortFailed;
    // Each line goes out as it is complete, for a pipe or a log.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    catchStopSignals();
    int status = chosen();
    CloseCVIRTE();
    return status;
}
