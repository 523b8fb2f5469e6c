// A gateway behind ser2net (raw TCP, without its per-character delay) beside
// the same gateway on its pseudo-terminal directly. A thread of the
// benchmark plays the gateway on the terminal's far end; ser2net, when
// there, opens the terminal itself for each connection.
//
//   BM_Reception/direct, /network    the port open; each iteration asks for
//                                    a burst of 2000 replies with one frame
//                                    and reads them all with ComRdTerm
//   BM_ReceptionBareSocket           the network's floor: the same burst
//                                    read from ser2net by a bare socket
//   BM_SendBareSocket                the network's floor for a send: 200
//                                    frames and replies on a bare socket
//   BM_VantorctlSend/direct, /network  vantorctl send --on 1-200, a whole
//                                    run of the program, output to /dev/null
//
// ser2net relays each chunk with a cost of its own, which the floors show:
// what the serial layer adds is the distance from a floor.
//
// The goals: reception through the network at least half as fast as
// directly (time at most 2x), vantorctl send at most 1.5x the direct time.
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

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "rs232.h"

extern char **environ;

namespace {

constexpr int kBurst = 2000;

// The gateway: answers every frame "NNNd\r" with "NNN2\r"; the frame
// "999B\r" with kBurst replies at once.
class Gateway {
public:
    Gateway() {
        openpty(&master_, &slave_, nullptr, nullptr, nullptr);
        path_ = ttyname(slave_);
        // Our own end of the terminal stays open, so that the far end never
        // sees a hang-up between two users of the terminal.
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        fcntl(slave_, F_SETFD, FD_CLOEXEC);
        termios t{};
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
        thread_ = std::thread([this] { run(); });
    }
    ~Gateway() {
        stop_ = true;
        thread_.join();
        close(master_);
        close(slave_);
    }
    const std::string &path() const { return path_; }

private:
    void send(const std::string &s) {
        for (size_t done = 0; done < s.size() && !stop_;) {
            ssize_t n = write(master_, s.data() + done, s.size() - done);
            if (n > 0) done += static_cast<size_t>(n);
            else if (n < 0 && errno != EINTR && errno != EAGAIN) return;
        }
    }
    void run() {
        std::string line, burst;
        for (int i = 0; i < kBurst; ++i) {
            char reply[8];
            std::snprintf(reply, sizeof reply, "%03d2\r", i % 200 + 1);
            burst += reply;
        }
        char buf[512];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
            ssize_t n = read(master_, buf, sizeof buf);
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] != '\r') {
                    line += buf[i];
                    continue;
                }
                if (line == "999B") {
                    send(burst);
                } else if (line.size() == 4) {
                    line[3] = '2';
                    send(line + "\r");
                }
                line.clear();
            }
        }
    }

    int master_ = -1, slave_ = -1;
    std::string path_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

bool listening(int port) {
    std::ifstream f("/proc/net/tcp");
    std::string line;
    std::getline(f, line);
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string slot, local, remote, state;
        in >> slot >> local >> remote >> state;
        size_t colon = local.rfind(':');
        if (state == "0A" && colon != std::string::npos && std::stoi(local.substr(colon + 1), nullptr, 16) == port)
            return true;
    }
    return false;
}

int freePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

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
                                               << ",9600n81,local\n  options:\n    chardelay: false\n    mdns: false\n";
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

// The port to open: the terminal itself (0) or ser2net's address (1).
struct Route {
    Gateway gateway;
    std::unique_ptr<Ser2net> server;
    std::string port;
    explicit Route(bool network) {
        if (network) server = std::make_unique<Ser2net>(gateway.path());
        port = network ? server->address() : gateway.path();
    }
    bool ok() const { return !server || server->ready(); }
};

void BM_Reception(benchmark::State &state) {
    Route route(state.range(0) == 1);
    if (!route.ok()) return state.SkipWithError("ser2net did not start (tools/setup-debian.sh installs it)");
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

// The floor of the network's reception: a bare socket that reads the same
// bytes from ser2net (acknowledging at once, as the serial layer does).
void BM_ReceptionBareSocket(benchmark::State &state) {
    Route route(true);
    if (!route.ok()) return state.SkipWithError("ser2net did not start (tools/setup-debian.sh installs it)");
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(std::stoi(route.port.substr(route.port.rfind(':') + 1))));
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return state.SkipWithError("no connection");
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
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

// The floor of a send through the network: a bare socket that writes each
// of the 200 frames to ser2net and reads its reply, no process started.
void BM_SendBareSocket(benchmark::State &state) {
    Route route(true);
    if (!route.ok()) return state.SkipWithError("ser2net did not start (tools/setup-debian.sh installs it)");
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(std::stoi(route.port.substr(route.port.rfind(':') + 1))));
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return state.SkipWithError("no connection");
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    for (auto _ : state) {
        for (int node = 1; node <= 200; ++node) {
            char frame[8];
            std::snprintf(frame, sizeof frame, "%03d2\r", node);
            if (send(fd, frame, 5, 0) != 5) return state.SkipWithError("the connection was lost");
            char c = 0;
            while (recv(fd, &c, 1, 0) == 1 && c != '\r') {}
            setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
        }
    }
    close(fd);
    state.SetItemsProcessed(state.iterations() * 200);
}

void BM_VantorctlSend(benchmark::State &state) {
    Route route(state.range(0) == 1);
    if (!route.ok()) return state.SkipWithError("ser2net did not start (tools/setup-debian.sh installs it)");
    std::string program = std::string(VQ_BIN_DIR) + "/vantorctl";
    const char *argv[] = {program.c_str(), "send", "--port", route.port.c_str(), "--on", "1-200", nullptr};
    for (auto _ : state)
        if (runProgram(argv) != 0) state.SkipWithError("vantorctl send did not succeed");
    state.SetItemsProcessed(state.iterations() * 200);
}

BENCHMARK(BM_Reception)->ArgName("network")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReceptionBareSocket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SendBareSocket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VantorctlSend)->ArgName("network")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
