// A gateway behind ser2net (raw TCP, without its per-character delay) beside
// the same gateway on its pseudo-terminal directly. A thread of the
// benchmark plays the gateway on the terminal's far end; ser2net, when
// there, opens the terminal itself for each connection.
//
//   BM_Reception/direct, /network    the port open; each iteration asks for
//                                    a burst of 2000 replies with one frame
//                                    and reads them all with ComRdTerm
//   BM_ReceptionLoop/direct, /network  the same burst taken as the console
//                                    takes it: the loop runs, the port's
//                                    callback on each carriage return reads
//                                    its line with ComRdTerm
//   BM_ReceptionBareSocket           the network's floor: the same burst
//                                    read from ser2net by a bare socket
//   BM_SendBareSocket                the network's floor for a send: a
//                                    connection, 200 frames and replies on
//                                    a bare socket
//   BM_SendBareTerminal              the same loop on the terminal itself,
//                                    opened for the run
//   BM_VantorctlSend/way:0, 1, 2     vantorctl send --on 1-200, a whole run
//                                    of the program, output to /dev/null:
//                                    0 directly, 1 through ser2net, 2 on the
//                                    terminal while `vantorctl listen` holds
//                                    it, so the send goes through the holder
//
// ser2net relays each chunk with a cost of its own, which the floors show:
// what the serial layer adds is the distance from a floor.
//
// The goals: reception through the network at least half as fast as
// directly (time at most 2x), vantorctl send through the network or through
// a holder at most 1.5x the direct time. At the end, each ratio from the
// medians of the runs (use --benchmark_repetitions), beside its goal.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "loopback.hpp"
#include "medians.hpp"
#include "pingpong.hpp"
#include "rs232.h"
#include "rte.h"

extern char **environ;

namespace {

constexpr int kBurst = 2000;


using vqtest::freePort;
using vqtest::listening;

pid_t spawn(const char *const argv[], bool quiet) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char *const *>(argv), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int runProgram(const char *const argv[]) {
    pid_t pid = spawn(argv, false);
    int status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ser2net with a raw accepter on a free loopback port in front of `device`,
// until destroyed.
class Ser2net {
public:
    explicit Ser2net(const std::string &device) {
        char dir[] = "/tmp/vq-bench-net-XXXXXX";
        if (!mkdtemp(dir)) return;
        dir_ = dir;
        port_ = freePort();
        std::ofstream(dir_ + "/ser2net.yaml") << "connection: &gw\n  accepter: tcp,127.0.0.1," << port_
                                               << "\n  connector: serialdev," << device
                                               << ",9600n81,local\n  options:\n    chardelay: false\n"
                                               // Its default buffer, 64 bytes, makes a burst
                                               // 150 small relays.
                                               << "    dev-to-net-bufsize: 4096\n    mdns: false\n";
        std::string config = dir_ + "/ser2net.yaml";
        const char *argv[] = {"/usr/sbin/ser2net", "-n", "-u", "-c", config.c_str(), nullptr};
        pid_ = spawn(argv, true);
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pid_ > 0 && !listening(port_) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Ser2net() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!dir_.empty()) {
            std::remove((dir_ + "/ser2net.yaml").c_str());
            rmdir(dir_.c_str());
        }
    }
    bool ready() const { return pid_ > 0 && listening(port_); }
    std::string address() const { return "tcp://127.0.0.1:" + std::to_string(port_); }

private:
    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// `vantorctl listen` holding `device`, its output to /dev/null, until
// destroyed; ready once it says it listens.
class Holder {
public:
    explicit Holder(const std::string &device) {
        int err[2];
        if (pipe2(err, O_CLOEXEC) != 0) return;
        std::string program = std::string(VQ_BIN_DIR) + "/vantorctl";
        const char *argv[] = {program.c_str(), "listen", "--port", device.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char *const *>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(err[1]);
        err_ = err[0];
        // What it says on stderr, until it listens, ends, or ten seconds pass.
        std::string said;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pid_ > 0 && said.find("listening on") == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{err_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[256];
            ssize_t n = read(err_, buf, sizeof buf);
            if (n <= 0) break;
            said.append(buf, static_cast<size_t>(n));
        }
        ready_ = said.find("listening on") != std::string::npos;
        if (!ready_ && !said.empty()) std::fprintf(stderr, "%s", said.c_str());
    }
    ~Holder() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (err_ >= 0) close(err_);
    }
    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    int err_ = -1;
    bool ready_ = false;
};

// The ways to the gateway: its terminal itself, ser2net's address, or the
// terminal while another program holds it.
enum Way { kDirect = 0, kNetwork = 1, kShared = 2 };

// The port to open by the way asked for, and what stands behind it.
struct Route {
    bench::Gateway gateway{kBurst};
    std::unique_ptr<Ser2net> server;
    std::unique_ptr<Holder> holder;
    std::string port;
    explicit Route(int way) {
        if (way == kNetwork) server = std::make_unique<Ser2net>(gateway.path());
        if (way == kShared) holder = std::make_unique<Holder>(gateway.path());
        port = way == kNetwork ? server->address() : gateway.path();
    }
    // Whether a program that opens the terminal now goes through the holder.
    bool throughHolder() const {
        if (OpenComConfig(2, port.c_str(), 9600, 0, 8, 1, 512, 512) != 0) return false;
        char who[64] = "";
        bool shared = GetComHolder(2, who, sizeof who) == 1 && std::strncmp(who, "vantorctl,", 10) == 0;
        CloseCom(2);
        return shared;
    }
    const char *problem() const {
        if (server && !server->ready()) return "ser2net did not start (tools/setup-debian.sh installs it)";
        if (holder && !holder->ready()) return "vantorctl listen did not take the terminal";
        if (holder && !throughHolder()) return "the terminal is not shared through vantorctl listen";
        return nullptr;
    }
};

void BM_Reception(benchmark::State &state) {
    Route route(static_cast<int>(state.range(0)));
    if (const char *problem = route.problem()) return state.SkipWithError(problem);
    if (OpenComConfig(1, route.port.c_str(), 9600, 0, 8, 1, 4096, 512) != 0)
        return state.SkipWithError("the port did not open");
    SetComTime(1, 10);
    char line[16];
    for (auto _ : state) {
        ComWrt(1, "999B\r", 5);
        for (int i = 0; i < kBurst; ++i)
            if (ComRdTerm(1, line, sizeof line, '\r') != 4) {
                state.SkipWithError("a reply was lost");
                break;
            }
    }
    CloseCom(1);
    state.SetItemsProcessed(state.iterations() * kBurst);
}

// The burst as the console takes it: the engine's loop runs, and the port's
// callback on each carriage return reads that line with ComRdTerm; the
// last line ends the loop. A timer ends it too if no line comes for five
// seconds, so that a lost reply is an error and not a hang.
struct LoopReception {
    int lines = 0;
    int bad = 0;
    int seenAtTick = -1;
};

void takeLine(int port, int, void *data) {
    auto *r = static_cast<LoopReception *>(data);
    char line[16];
    if (ComRdTerm(port, line, sizeof line, '\r') != 4) ++r->bad;
    if (++r->lines == kBurst) QuitUserInterface(0);
}

int stallWatch(int, int, int event, void *data, int, int) {
    auto *r = static_cast<LoopReception *>(data);
    if (event != EVENT_TIMER_TICK) return 0;
    if (r->lines == r->seenAtTick) QuitUserInterface(1);
    r->seenAtTick = r->lines;
    return 0;
}

bool startEngine() {
    static const bool started = [] {
        setenv("VQ_HEADLESS", "1", 0);
        char name[] = "bench_network";
        char *argv[] = {name, nullptr};
        return InitCVIRTE(nullptr, argv, nullptr) == 1;
    }();
    return started;
}

void BM_ReceptionLoop(benchmark::State &state) {
    if (!startEngine()) return state.SkipWithError("the engine did not start");
    Route route(static_cast<int>(state.range(0)));
    if (const char *problem = route.problem()) return state.SkipWithError(problem);
    if (OpenComConfig(1, route.port.c_str(), 9600, 0, 8, 1, 4096, 512) != 0)
        return state.SkipWithError("the port did not open");
    SetComTime(1, 10);
    LoopReception r;
    InstallComCallback(1, LWRS_RXFLAG, 0, '\r', takeLine, &r);
    int panel = NewPanel(0, "Reception", 0, 0, 100, 100);
    int watch = NewCtrl(panel, CTRL_TIMER, "", 0, 0);
    InstallCtrlCallback(panel, watch, stallWatch, &r);
    SetCtrlAttribute(panel, watch, ATTR_INTERVAL, 5.0);
    SetCtrlAttribute(panel, watch, ATTR_ENABLED, 1);
    DisplayPanel(panel);
    for (auto _ : state) {
        r.lines = 0;
        r.seenAtTick = -1;
        ComWrt(1, "999B\r", 5);
        RunUserInterface();
        if (r.lines != kBurst || r.bad != 0) {
            state.SkipWithError("a reply was lost");
            break;
        }
    }
    DiscardPanel(panel);
    InstallComCallback(1, 0, 0, 0, nullptr, nullptr);
    CloseCom(1);
    state.SetItemsProcessed(state.iterations() * kBurst);
}

// A bare socket to ser2net's address ("tcp://127.0.0.1:PORT"), without
// delay for small writes; -1 when it does not connect.
int bareSocket(const std::string &address) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1))));
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// The floor of the network's reception: a bare socket that reads the same
// bytes from ser2net (acknowledging at once, as the serial layer does).
void BM_ReceptionBareSocket(benchmark::State &state) {
    Route route(kNetwork);
    if (const char *problem = route.problem()) return state.SkipWithError(problem);
    int fd = bareSocket(route.port);
    if (fd < 0) return state.SkipWithError("no connection");
    int on = 1;
    char buf[65536];
    for (auto _ : state) {
        if (send(fd, "999B\r", 5, 0) != 5) break;
        for (size_t got = 0; got < kBurst * 5u;) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return state.SkipWithError("the connection was lost");
            got += static_cast<size_t>(n);
            setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
        }
    }
    close(fd);
    state.SetItemsProcessed(state.iterations() * kBurst);
}

// The floor of a send through the network: a bare socket that connects to
// ser2net (which opens the terminal for it), writes each of the 200 frames
// and reads its reply, no process started; a connection a run, as a run of
// vantorctl has.
void BM_SendBareSocket(benchmark::State &state) {
    Route route(kNetwork);
    if (const char *problem = route.problem()) return state.SkipWithError(problem);
    int on = 1;
    for (auto _ : state) {
        int fd = bareSocket(route.port);
        if (fd < 0) return state.SkipWithError("no connection");
        for (int node = 1; node <= 200; ++node) {
            char frame[8];
            std::snprintf(frame, sizeof frame, "%03d2\r", node);
            if (send(fd, frame, 5, 0) != 5) return state.SkipWithError("the connection was lost");
            char c = 0;
            while (recv(fd, &c, 1, 0) == 1 && c != '\r') {}
            setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
        }
        close(fd);
    }
    state.SetItemsProcessed(state.iterations() * 200);
}

// The same loop on the terminal itself, opened for each run: with the bare
// socket's loop, what ser2net adds to a run, whoever sends.
void BM_SendBareTerminal(benchmark::State &state) {
    Route route(kDirect);
    for (auto _ : state)
        if (bench::pingPong(route.port.c_str()) != bench::kNodes) return state.SkipWithError("a reply was lost");
    state.SetItemsProcessed(state.iterations() * 200);
}

void BM_VantorctlSend(benchmark::State &state) {
    Route route(static_cast<int>(state.range(0)));
    if (const char *problem = route.problem()) return state.SkipWithError(problem);
    std::string program = std::string(VQ_BIN_DIR) + "/vantorctl";
    const char *argv[] = {program.c_str(), "send", "--port", route.port.c_str(), "--on", "1-200", nullptr};
    for (auto _ : state)
        if (runProgram(argv) != 0) state.SkipWithError("vantorctl send did not succeed");
    state.SetItemsProcessed(state.iterations() * 200);
}

BENCHMARK(BM_Reception)->ArgName("network")->Arg(kDirect)->Arg(kNetwork)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReceptionLoop)->ArgName("network")->Arg(kDirect)->Arg(kNetwork)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReceptionBareSocket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SendBareSocket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SendBareTerminal)->Unit(benchmark::kMillisecond)->UseRealTime();
// vantorctl send as 0 direct, 1 through ser2net, 2 through a holder.
BENCHMARK(BM_VantorctlSend)->ArgName("way")->Arg(kDirect)->Arg(kNetwork)->Arg(kShared)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each way's time beside the direct one's, from the medians of the runs
// (the runs themselves when there is one, or only aggregates), against the
// goals.
class Goals : public MedianReporter {
public:
    void summary() {
        struct Goal {
            const char *what, *direct, *other;
            bool rate;  // a rate (direct / other, at least) or a time (other / direct, at most)
            double goal;
        };
        const Goal goals[] = {
            {"reception through ser2net, bulk read", "BM_Reception/network:0", "BM_Reception/network:1", true, 0.5},
            {"reception through ser2net, the loop", "BM_ReceptionLoop/network:0", "BM_ReceptionLoop/network:1", true,
             0.5},
            {"vantorctl send through ser2net", "BM_VantorctlSend/way:0", "BM_VantorctlSend/way:1", false, 1.5},
            {"vantorctl send through a holder", "BM_VantorctlSend/way:0", "BM_VantorctlSend/way:2", false, 1.5},
        };
        for (const Goal &g : goals) {
            double direct = median(g.direct), other = median(g.other);
            if (direct <= 0 || other <= 0) continue;
            if (g.rate)
                std::printf("%-38s %.2fx the rate directly (goal >= %.1fx)\n", g.what, direct / other, g.goal);
            else
                std::printf("%-38s %.2fx the time directly (goal <= %.1fx)\n", g.what, other / direct, g.goal);
        }
        // The floor of a send through ser2net: the direct run with each
        // round trip as long as a bare socket's through ser2net. A goal
        // below it is out of reach of any client.
        double run = median("BM_VantorctlSend/way:0"), bareNet = median("BM_SendBareSocket/"),
               bareTerm = median("BM_SendBareTerminal/");
        if (run > 0 && bareNet > 0 && bareTerm > 0)
            std::printf("%-38s %.2fx the time directly (a bare loop: %.2fx)\n", "floor of a send through ser2net",
                        (run - bareTerm + bareNet) / run, bareNet / bareTerm);
        // What the serial layer adds to ser2net's own cost.
        double floor = median("BM_ReceptionBareSocket/");
        for (auto [what, key] : {std::pair{"reception through ser2net, bulk read", "BM_Reception/network:1"},
                                 {"reception through ser2net, the loop", "BM_ReceptionLoop/network:1"}})
            if (double t = median(key); t > 0 && floor > 0)
                std::printf("%-38s %.2fx the time of a bare socket on ser2net\n", what, t / floor);
    }
};

}  // namespace

int main(int argc, char **argv) { return runWithSummary<Goals>(argc, argv); }
