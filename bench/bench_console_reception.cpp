// Replies handled per second by the console's reception path over a
// pseudo-terminal (headless; the replies answer no frame of the console, as
// on a gateway others command, so none has a message), beside a plain
// reader that takes the same bytes from the same kind of terminal; then the
// same with the traffic pane, the status line and a log file on. In all, a
// writer thread plays the gateway and sends one reply per write. At the end,
// each console rate beside the plain reader's, with its goal.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Vantor.h"
#include "medians.hpp"
#include "rs232.h"
#include "session.hpp"
#include "rte.h"

namespace {

constexpr int kReplies = 20000;
constexpr int kBlock = 512;  // the console's default input queue

// The replies of a field in which every node answers in turn.
std::vector<std::string> replies() {
    std::vector<std::string> r;
    for (int i = 0; i < kReplies; ++i) {
        char line[8];
        std::snprintf(line, sizeof line, "%03d%d\r", i % 200 + 1, 2 + i % 3);
        r.push_back(line);
    }
    return r;
}

struct Terminal {
    int master = -1, slave = -1;
    std::string path;
    Terminal() {
        openpty(&master, &slave, nullptr, nullptr, nullptr);
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        path = ttyname(slave);
    }
    ~Terminal() {
        close(master);
        if (slave >= 0) close(slave);
    }
};

void writeAll(int fd, const std::vector<std::string> &lines) {
    for (const std::string &l : lines)
        if (write(fd, l.data(), l.size()) != static_cast<ssize_t>(l.size())) return;
}

void BM_PlainReader(benchmark::State &state) {
    const std::vector<std::string> lines = replies();
    Terminal t;
    for (auto _ : state) {
        std::thread writer(writeAll, t.master, std::cref(lines));
        int seen = 0;
        char buf[kBlock];
        while (seen < kReplies) {
            ssize_t n = read(t.slave, buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) seen += buf[i] == '\r';
        }
        writer.join();
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * kReplies);
}

bool g_consoleReady = false;

// The console's reception callback, counted: the loop ends once the last
// reply is handled.
int g_handled = 0;
void countedReception(int port, int mask, void *data) {
    ComPort_CallbackFunction(port, mask, data);
    if (++g_handled >= kReplies) QuitUserInterface(0);
}

void startConsole() {
    if (g_consoleReady) return;
    setenv("VQ_HEADLESS", "1", 1);
    char name[] = "vantor";
    char *argv[] = {name, nullptr};
    InitCVIRTE(0, argv, 0);
    main_panel = LoadPanel(0, "Vantor.uir", MAINPANEL);
    PicRingArrayInitial();
    g_consoleReady = main_panel >= 0;
}

void receive(benchmark::State &state) {
    if (!g_consoleReady) {
        state.SkipWithError("the main panel did not load");
        return;
    }
    const std::vector<std::string> lines = replies();
    Terminal t;
    close(t.slave);  // the console opens its own end
    t.slave = -1;
    comport = 1;
    if (OpenComConfig(comport, t.path.c_str(), 921600, 0, 8, 1, kBlock, kBlock) != 0) {
        state.SkipWithError("cannot open the terminal");
        return;
    }
    port_open = 1;
    InstallComCallback(comport, LWRS_RXFLAG, 0, 13, countedReception, nullptr);
    SetComTime(comport, 5.0);
    // The loop runs as the console's does (it sleeps while nothing comes)
    // and ends with the last reply handled.
    for (auto _ : state) {
        g_handled = 0;
        std::thread writer(writeAll, t.master, std::cref(lines));
        RunUserInterface();
        writer.join();
        if (g_handled != kReplies) state.SkipWithError("replies went missing");
    }
    state.SetItemsProcessed(state.iterations() * kReplies);
    CloseCom(comport);
    port_open = 0;
}

void BM_ConsoleReception(benchmark::State &state) {
    startConsole();
    receive(state);
}

// The traffic pane, the status line and a log file on, as `vantor --log`.
void BM_ConsoleReceptionLogged(benchmark::State &state) {
    startConsole();
    char dir[] = "/tmp/vqbench.XXXXXX";
    if (!g_consoleReady || !mkdtemp(dir)) {
        state.SkipWithError("no console or no folder for the log");
        return;
    }
    std::string folder = dir;
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    vantor::Options options;
    options.log = folder + "/traffic.log";
    vantor::session::start(VantorCore(), options);
    receive(state);
    vantor::session::end();
    unlink(options.log.c_str());
    rmdir(dir);
}

BENCHMARK(BM_PlainReader)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConsoleReception)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConsoleReceptionLogged)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console's rate beside the plain reader's, from the medians of the
// runs (--benchmark_repetitions gives more than one), against the goals.
class Goals : public MedianReporter {
public:
    void summary() {
        double plain = median("BM_PlainReader/");
        if (plain <= 0) return;
        for (auto [name, what, goal] : {std::tuple{"BM_ConsoleReception/", "unlogged", 0.8},
                                        {"BM_ConsoleReceptionLogged/", "pane, status line and log file", 0.7}})
            if (double t = median(name); t > 0)
                std::printf("%-31s %.2fx the plain reader (goal >= %.1fx)\n", what, plain / t, goal);
    }
};

}  // namespace

int main(int argc, char **argv) { return runWithSummary<Goals>(argc, argv); }
