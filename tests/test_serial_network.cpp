// Serial ports behind a network server: the telnet codec on its own, and
// the ports through a real ser2net (a raw and an RFC 2217 accepter, each in
// front of a gateway simulator's pseudo-terminal, on free loopback ports).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child.hpp"
#include "loopback.hpp"
#include "ptypeer.hpp"
#include "rs232.h"
#include "rte_test.h"
#include "testutil.hpp"

// The codec has no dependencies: it is built into this test as it is.
#include "../platform/serial/telnet.cpp"

using rte::serial::TelnetCodec;
using namespace vqtest;

namespace {

const std::string kBin = VQ_BIN_DIR;

// Started again under `unshare --net` by the name test, the binary only
// opens the address it is given and writes the reason as "reason: ..." on
// stderr, exiting with the code negated.
const int g_probe = [] {
    if (const char *address = std::getenv("VQ_NET_PROBE")) {
        int code = OpenComConfig(1, address, 9600, 0, 8, 1, 512, 512);
        char reason[512];
        GetRS232ErrorReason(reason, sizeof reason);
        std::fprintf(stderr, "reason: %s\n", reason);
        _exit(-code);
    }
    return 0;
}();

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

constexpr int IAC = 255, WILL = 251, WONT = 252, DO = 253, DONT = 254, SB = 250, SE = 240;

// What a server says first, as ser2net says it: it will suppress go-ahead
// and echo, asks us to suppress go-ahead, not to echo, to send binary, it
// will send binary, and it asks for the port option.
const std::string kServerHello = bytes({IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 1, IAC, DONT, 1, IAC, DO, 0, IAC, WILL, 0,
                                        IAC, DO, 44});

TEST(TelnetCodec, OptionsAreAgreedOnceAndDataComesOutClean) {
    TelnetCodec t;
    EXPECT_EQ(t.start(), bytes({IAC, WILL, 44, IAC, WILL, 0, IAC, DO, 0, IAC, DO, 3}));
    EXPECT_EQ(t.comPort(), TelnetCodec::ComPort::Unknown);
    std::string data, reply;
    t.decode(kServerHello.data(), kServerHello.size(), data, reply);
    // Only what changed an option is answered: we will suppress go-ahead,
    // and refuse the echo; the rest acknowledges our own offers.
    EXPECT_EQ(reply, bytes({IAC, WILL, 3, IAC, DONT, 1}));
    EXPECT_EQ(data, "");
    EXPECT_EQ(t.comPort(), TelnetCodec::ComPort::Agreed);
    // The same again changes nothing: only the refusal is said again.
    reply.clear();
    t.decode(kServerHello.data(), kServerHello.size(), data, reply);
    EXPECT_EQ(reply, bytes({IAC, DONT, 1}));
    reply.clear();

    // Data with a doubled 255, a NOP, a subnegotiation (the speed, one of
    // its bytes a doubled 255) and a command cut between two reads.
    const std::string stream = "0012\r" + bytes({IAC, IAC, IAC, 241}) + "00" +
                               bytes({IAC, SB, 44, 101, 0, 1, IAC, IAC, 0, IAC, SE}) + "22\r" + bytes({IAC, WONT});
    t.decode(stream.data(), stream.size(), data, reply);
    const std::string rest = bytes({0}) + "x";  // WONT BINARY: the server stops sending binary
    t.decode(rest.data(), rest.size(), data, reply);
    EXPECT_EQ(data, "0012\r\xff" "0022\rx");
    EXPECT_EQ(t.serverBaud(), 0x1ff00);
    EXPECT_EQ(reply, bytes({IAC, DONT, 0}));

    // Without binary from the server, CR NUL is CR, even across two reads.
    data.clear();
    t.decode("a\r", 2, data, reply);
    t.decode(bytes({0, 'b'}).data(), 2, data, reply);
    EXPECT_EQ(data, "a\rb");
}

TEST(TelnetCodec, RequestsAndEncodedData) {
    // 9600 8N1; a speed with a 255 in it is doubled inside the request.
    EXPECT_EQ(TelnetCodec::setLine(9600, 8, 0, 1),
              bytes({IAC, SB, 44, 1, 0, 0, 0x25, 0x80, IAC, SE, IAC, SB, 44, 2, 8, IAC, SE, IAC, SB, 44, 3, 1, IAC, SE,
                     IAC, SB, 44, 4, 1, IAC, SE}));
    EXPECT_EQ(TelnetCodec::setLine(65535, 7, 2, 2).substr(0, 12),
              bytes({IAC, SB, 44, 1, 0, 0, IAC, IAC, IAC, IAC, IAC, SE}));
    EXPECT_EQ(TelnetCodec::setLine(65535, 7, 2, 2).substr(12),
              bytes({IAC, SB, 44, 2, 7, IAC, SE, IAC, SB, 44, 3, 3, IAC, SE, IAC, SB, 44, 4, 2, IAC, SE}));

    TelnetCodec t;
    std::string wire;
    const std::string frame = "0012\r\xff";
    t.encode(frame.data(), frame.size(), wire);
    // Before the server agreed to binary, CR goes as CR NUL.
    EXPECT_EQ(wire, std::string("0012\r", 5) + bytes({0, IAC, IAC}));
    std::string data, reply;
    t.start();
    t.decode(kServerHello.data(), kServerHello.size(), data, reply);
    wire.clear();
    t.encode(frame.data(), frame.size(), wire);
    EXPECT_EQ(wire, "0012\r" + bytes({IAC, IAC}));

    // A server that refuses the port option says so.
    TelnetCodec refused;
    refused.start();
    const std::string no = bytes({IAC, DONT, 44});
    refused.decode(no.data(), no.size(), data, reply);
    EXPECT_EQ(refused.comPort(), TelnetCodec::ComPort::Refused);
}

using vqtest::freePort;
using vqtest::listening;

bool waitFor(const std::function<bool()> &ready, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Two gateway simulators, and ser2net in front of them: raw TCP on one
// port, RFC 2217 on another (without its per-character delay).
class Ser2net {
public:
    explicit Ser2net(const std::vector<std::string> &simOptions = {}) {
        if (access("/usr/sbin/ser2net", X_OK) != 0) return;
        for (auto [sim, name] : {std::pair{&rawSim_, "raw"}, std::pair{&telnetSim_, "rfc2217"}}) {
            std::string link = dir_.file(name);
            std::vector<std::string> args = {kBin + "/gatewaysim", "--link", link};
            args.insert(args.end(), simOptions.begin(), simOptions.end());
            sim->start(args, {}, true);
            if (sim->readLine(10) != link) return;
        }
        rawPort = freePort();
        telnetPort = freePort();
        std::string config;
        for (auto [alias, accepter, link] :
             {std::tuple{"raw", "tcp", dir_.file("raw")}, std::tuple{"rfc2217", "telnet(rfc2217),tcp", dir_.file("rfc2217")}}) {
            char real[256] = "";
            if (readlink(link.c_str(), real, sizeof real - 1) <= 0) return;
            int port = std::string(alias) == "raw" ? rawPort : telnetPort;
            config += std::string("connection: &") + alias + "\n  accepter: " + accepter + ",127.0.0.1," +
                      std::to_string(port) + "\n  connector: serialdev," + real +
                      ",9600n81,local\n  options:\n    chardelay: false\n    mdns: false\n";
            (std::string(alias) == "raw" ? rawDevice : telnetDevice) = real;
        }
        config_ = dir_.write("ser2net.yaml", config);
        ready = start();
    }
    // Starts ser2net (again); true once both ports listen.
    bool start() {
        server_.start({"/usr/sbin/ser2net", "-n", "-u", "-c", config_}, {}, true);
        return waitFor([this] { return listening(rawPort) && listening(telnetPort); });
    }
    void stop() { server_.stop(); }
    std::string raw() const { return "tcp://127.0.0.1:" + std::to_string(rawPort); }
    std::string telnet() const { return "rfc2217://127.0.0.1:" + std::to_string(telnetPort); }

    bool ready = false;
    int rawPort = 0, telnetPort = 0;
    std::string rawDevice, telnetDevice;

private:
    TempDir dir_;
    Child rawSim_, telnetSim_, server_;
    std::string config_;
};

#define NEED_SER2NET(s)                                                      \
    if (access("/usr/sbin/ser2net", X_OK) != 0) GTEST_SKIP() << "ser2net is not installed (tools/setup-debian.sh)"; \
    ASSERT_TRUE((s).ready)

std::string reason() {
    char buf[512] = "";
    GetRS232ErrorReason(buf, sizeof buf);
    return buf;
}

struct Ran {
    int status;
    std::string out, err;
};
Ran vantorctl(std::vector<std::string> args) {
    args.insert(args.begin(), kBin + "/vantorctl");
    Child c;
    c.start(args, {}, false, true);
    std::string out = c.readAll(30);
    std::string err = c.readErrAll(5);
    return {c.waitExit(10), out, err};
}

// vantorctl sends through both kinds of server as through a device.
TEST(SerialNetwork, VantorctlSendsThroughRawAndRfc2217) {
    Ser2net s;
    NEED_SER2NET(s);
    for (const std::string &port : {s.raw(), s.telnet()}) {
        Ran r = vantorctl({"send", "--port", port, "--on", "1-20", "--baud", "19200", "--parity", "even",
                           "--data-bits", "7", "--stop-bits", "2", "--rts-cts"});
        EXPECT_EQ(r.status, 0) << port << ": " << r.err;
        EXPECT_EQ(r.err, "");
        std::string expected;
        for (int node = 1; node <= 20; ++node) {
            char line[16];
            std::snprintf(line, sizeof line, "%03d on\n", node);
            expected += line;
        }
        EXPECT_EQ(r.out, expected) << port;
    }
}

// With RFC 2217 the server's terminal takes the settings asked for, while
// the port is open (once a reply came, the server has applied them).
TEST(SerialNetwork, Rfc2217SetsTheServersLine) {
    Ser2net s;
    NEED_SER2NET(s);
    HL_Reset();
    ASSERT_EQ(OpenComConfig(1, s.telnet().c_str(), 19200, 2, 7, 2, 512, 512), 0) << reason();
    SetComTime(1, 10);
    char buf[16] = {};
    ASSERT_EQ(ComWrt(1, "0052\r", 5), 5);
    ASSERT_EQ(ComRdTerm(1, buf, 15, 13), 4) << reason();
    int fd = open(s.telnetDevice.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    close(fd);
    // A pseudo-terminal keeps 8 bits without parity whatever it is told;
    // speed and stop bits it keeps.
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
    EXPECT_EQ(t.c_cflag & CSTOPB, static_cast<tcflag_t>(CSTOPB));
    EXPECT_EQ(CloseCom(1), 0);
    HL_Reset();
}

// Through the calls themselves: writes, reads to the terminator, the event
// callback, the input queue's count and flush; then the server goes away
// (the port gone, as a device unplugged), is refused while away, and once
// back the port opens again.
void countLine(int, int, void *data) { ++*static_cast<int *>(data); }

TEST(SerialNetwork, APortThroughTheServerWorksAndALostConnectionIsAnUnplug) {
    Ser2net s;
    NEED_SER2NET(s);
    HL_Reset();
    for (const std::string &port : {s.raw(), s.telnet()}) {
        SCOPED_TRACE(port);
        ASSERT_EQ(ComPortReady(port.c_str()), 1);
        ASSERT_EQ(OpenComConfig(1, port.c_str(), 9600, 0, 8, 1, 512, 512), 0) << reason();
        SetComTime(1, 10);
        char buf[16] = {};
        ASSERT_EQ(ComWrt(1, "0052\r", 5), 5);
        ASSERT_EQ(ComRdTerm(1, buf, 15, 13), 4) << reason();
        EXPECT_EQ(std::string(buf, 4), "0052");
        // Replies waiting are counted, and a flush drops them.
        ASSERT_EQ(ComWrt(1, "0012\r0022\r", 10), 10);
        EXPECT_TRUE(waitFor([] { return GetInQLen(1) >= 10; })) << GetInQLen(1);
        EXPECT_EQ(FlushInQ(1), 0);
        EXPECT_EQ(GetInQLen(1), 0);
        // Lines are called back as they come.
        int lines = 0;
        ASSERT_EQ(InstallComCallback(1, LWRS_RXFLAG, 0, 13, countLine, &lines), 0);
        ASSERT_EQ(ComWrt(1, "0032\r0042\r", 10), 10);
        Script script;
        script.then("both replies called back", [&] { return lines == 2; }, [&] { s.stop(); })
            .then("the connection is lost", [] { return ComDeviceGone(1) == 1; }, [] {});
        ASSERT_TRUE(script.run());
        EXPECT_EQ(ComWrt(1, "0012\r", 5), RS232_DeviceGone);
        EXPECT_EQ(reason(), port + ": connection lost (closed by the server)");
        EXPECT_EQ(CloseCom(1), 0);

        // Away: refused, and the next try waits a moment.
        EXPECT_EQ(OpenComConfig(1, port.c_str(), 9600, 0, 8, 1, 512, 512), RS232_CannotOpen);
        EXPECT_EQ(reason(), port + ": connection refused");
        EXPECT_EQ(ComPortReady(port.c_str()), 0);
        EXPECT_TRUE(waitFor([&] { return ComPortReady(port.c_str()) == 1; }, 5));
        // Back: the next try opens it.
        ASSERT_TRUE(s.start());
        ASSERT_TRUE(waitFor([&] {
            return ComPortReady(port.c_str()) == 1 && OpenComConfig(1, port.c_str(), 9600, 0, 8, 1, 512, 512) == 0;
        })) << reason();
        SetComTime(1, 10);
        ASSERT_EQ(ComWrt(1, "0053\r", 5), 5);
        ASSERT_EQ(ComRdTerm(1, buf, 15, 13), 4) << reason();
        EXPECT_EQ(std::string(buf, 4), "0053");
        EXPECT_EQ(CloseCom(1), 0);
    }
    HL_Reset();
}

// The next line on the child's stderr that is not a note of bytes
// discarded at an open (the simulator talks on its own here).
std::string nextErrLine(Child &c) {
    std::string line;
    do line = c.readErrLine(10);
    while (line.rfind("vantorctl: discarded ", 0) == 0);
    return line;
}

// vantorctl listen --reconnect waits for a server that went away as for a
// device, and goes on once it is back.
TEST(SerialNetwork, ListenWithReconnectWaitsForTheServer) {
    Ser2net s({"--unsolicited", "0.05"});
    NEED_SER2NET(s);
    for (const std::string &port : {s.raw(), s.telnet()}) {
        Child l;
        l.start({kBin + "/vantorctl", "listen", "--port", port, "--reconnect"}, {}, false, true);
        EXPECT_EQ(nextErrLine(l), "vantorctl: listening on " + port);
        EXPECT_NE(l.readLine(10).find(" node "), std::string::npos);
        s.stop();
        EXPECT_EQ(nextErrLine(l), "vantorctl: " + port + " is gone; waiting for it to come back");
        ASSERT_TRUE(s.start());
        // A freshly started ser2net may drop the very first telnet
        // connection it takes (a reset, told once); the next try holds.
        std::string back = nextErrLine(l);
        if (back == "vantorctl: " + port + ": connection lost (Connection reset by peer) (code -8)")
            back = nextErrLine(l);
        EXPECT_EQ(back, "vantorctl: " + port + " is back");
        // Lines that came while it was away may be read first; one after
        // the return comes through.
        std::string line;
        for (int i = 0; i < 100 && line.find(" node ") == std::string::npos; ++i) line = l.readLine(10);
        EXPECT_NE(line.find(" node "), std::string::npos) << line;
        vqtest::signalProcess(l.pid(), SIGTERM);
        EXPECT_EQ(l.waitExit(10), 0);
    }
}

// Names that are no address, a port nobody listens on, and a name that
// does not resolve (tried in a network namespace of its own, so that no
// query leaves the machine).
TEST(SerialNetwork, AddressesThatCannotBeReachedSayWhy) {
    int closed = freePort();
    const std::string refused = "tcp://127.0.0.1:" + std::to_string(closed);
    const std::string notAddress =
        ": not a network address (tcp://HOST:PORT or rfc2217://HOST:PORT, an IPv6 address in brackets)";
    struct Case {
        std::string name;
        int code;
        std::string reason;
    } cases[] = {
        {refused, RS232_CannotOpen, refused + ": connection refused"},
        {"rfc2217://[::1]:" + std::to_string(closed), RS232_CannotOpen,
         "rfc2217://[::1]:" + std::to_string(closed) + ": connection refused"},
        {"tcp://127.0.0.1", RS232_CannotOpen, "tcp://127.0.0.1" + notAddress},
        {"tcp://::1:4000", RS232_CannotOpen, "tcp://::1:4000" + notAddress},
        {"tcp://localhost:70000", RS232_CannotOpen, "tcp://localhost:70000" + notAddress},
        {"TCP://[::1:4000", RS232_CannotOpen, "TCP://[::1:4000" + notAddress},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(OpenComConfig(1, c.name.c_str(), 9600, 0, 8, 1, 512, 512), c.code) << c.name;
        EXPECT_EQ(reason(), c.reason);
    }
    if (system("unshare --net true 2>/dev/null") != 0) GTEST_SKIP() << "no network namespace may be made here";
    char self[4096] = "";
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    RunResult r = runProgram({"/usr/bin/unshare", "--net", self}, {"VQ_NET_PROBE=tcp://gateway.invalid:4000"});
    EXPECT_EQ(r.status, -RS232_CannotOpen) << r.err;
    EXPECT_EQ(r.err.rfind("reason: tcp://gateway.invalid:4000: name not resolved (", 0), 0u) << r.err;
}

}  // namespace

// A console on either kind of address hears the gateway, survives the
// server's restart, and hears it again: the simulator talks on its own
// here, and the console's log file tells what it did.
TEST(SerialNetwork, AConsoleSurvivesTheServersRestart) {
    Ser2net s({"--unsolicited", "0.05", "--seed", "3"});
    NEED_SER2NET(s);
    for (const std::string &port : {s.raw(), s.telnet()}) {
        SCOPED_TRACE(port);
        TempDir home;
        std::string log = home.file("traffic.log");
        Child console;
        ASSERT_TRUE(console.start({kBin + "/vantor", "--port", port, "--log", log, "--config", home.file("v.ini")},
                                  {"VQ_HEADLESS=1", "XDG_RUNTIME_DIR=" + home.path(), "XDG_STATE_HOME=" + home.path()},
                                  true));
        auto logged = [&](const std::string &text, size_t from = 0) {
            return waitFor([&] { return readFile(log).find(text, from) != std::string::npos; }, 20);
        };
        ASSERT_TRUE(logged("received ")) << readFile(log);
        s.stop();
        ASSERT_TRUE(logged("is lost")) << readFile(log);
        ASSERT_TRUE(s.start());
        ASSERT_TRUE(logged("reopened " + port)) << readFile(log);
        size_t back = readFile(log).find("reopened " + port);
        EXPECT_TRUE(logged("received ", back)) << readFile(log);
        vqtest::signalProcess(console.pid(), SIGTERM);
        console.waitExit(10);
    }
}

namespace {

// A server of the test's own on a free loopback port: each connection it
// takes is served by `serve` in turn, on a thread of its own, until the
// server is destroyed (`stop` is set then; the connection's sends give up
// within 0.1 s so that a server that floods sees it).
class LoopbackServer {
public:
    using Serve = std::function<void(int fd, const std::atomic<bool> &stop)>;
    explicit LoopbackServer(Serve serve, int receiveBuffer = 0) : serve_(std::move(serve)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Inherited by the connections: a small one fills soon.
        if (receiveBuffer > 0) setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(listener_, 16);
        getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) return;
                ++accepted;
                timeval t{0, 100000};
                setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
                serve_(fd, stop_);
                close(fd);
            }
        });
    }
    ~LoopbackServer() {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);  // ends the accept
        thread_.join();
        close(listener_);
    }
    std::string tcp() const { return "tcp://127.0.0.1:" + std::to_string(port_); }
    std::string rfc2217() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }

    std::atomic<int> accepted{0};

private:
    Serve serve_;
    int listener_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Sends all of `bytes`, unless the test ends first.
bool sendAll(int fd, const std::string &bytes, const std::atomic<bool> &stop) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) done += static_cast<size_t>(n);
        else if (stop || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
    }
    return true;
}

// Waits until the connection has something to read or is closed.
void awaitInput(int fd, const std::atomic<bool> &stop) {
    pollfd p{fd, POLLIN, 0};
    while (!stop && poll(&p, 1, 100) == 0) {}
}

// The data that comes in the same read as the server's answer to the port
// option is the port's, and so is what came before it: it waits in the
// input queue as bytes a device held at the open would.
TEST(SerialNetwork, DataThatComesWithTheOptionAgreementIsKept) {
    std::atomic<bool> readLater{false};
    LoopbackServer server([&](int fd, const std::atomic<bool> &stop) {
        // Our offers first, so that the hello and the line come in one read.
        awaitInput(fd, stop);
        sendAll(fd, "00" + kServerHello + "12\r", stop);
        while (!stop && !readLater) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sendAll(fd, "0022\r", stop);
        awaitInput(fd, stop);
    });
    HL_Reset();
    ASSERT_EQ(OpenComConfig(1, server.rfc2217().c_str(), 9600, 0, 8, 1, 512, 512), 0) << reason();
    EXPECT_EQ(GetInQLen(1), 5);
    readLater = true;
    SetComTime(1, 10);
    char buf[16] = {};
    ASSERT_EQ(ComRdTerm(1, buf, 15, 13), 4) << reason();
    EXPECT_EQ(std::string(buf, 4), "0012");
    ASSERT_EQ(ComRdTerm(1, buf, 15, 13), 4) << reason();
    EXPECT_EQ(std::string(buf, 4), "0022");
    EXPECT_EQ(CloseCom(1), 0);
    HL_Reset();
}

// A server that asks for an option without end and reads nothing: the
// refusals owed to it stop at a bound, and the connection is dropped with
// the reason.
TEST(SerialNetwork, AServerThatAsksAndNeverReadsIsDropped) {
    LoopbackServer server(
        [](int fd, const std::atomic<bool> &stop) {
            awaitInput(fd, stop);
            std::string flood;
            for (int i = 0; i < 20000; ++i) flood += bytes({IAC, DO, 24});  // terminal type, refused each time
            if (sendAll(fd, kServerHello, stop))
                while (sendAll(fd, flood, stop)) {}
        },
        4096);
    HL_Reset();
    ASSERT_EQ(OpenComConfig(1, server.rfc2217().c_str(), 9600, 0, 8, 1, 512, 512), 0) << reason();
    const int bound = 2 * 512 + 64 * 1024;
    int most = 0;
    // A caller waits for a line meanwhile; what the port owes never passes
    // the bound.
    SetComTime(1, 0.05);
    char buf[16];
    EXPECT_TRUE(waitFor([&] {
        ComRdTerm(1, buf, sizeof buf, 13);
        most = std::max(most, GetOutQLen(1));
        return ComDeviceGone(1) == 1 || most > bound;
    }, 60));
    EXPECT_LE(most, bound);
    EXPECT_EQ(ComDeviceGone(1), 1);
    EXPECT_EQ(reason(), server.rfc2217() + ": the server reads nothing of what it is owed (more than " +
                            std::to_string(bound) + " bytes of data and telnet answers wait); connection dropped");
    EXPECT_EQ(CloseCom(1), 0);
    HL_Reset();
}

// FlushInQ drops what is there, not what keeps coming: against a server
// that never pauses it returns while the server still sends.
TEST(SerialNetwork, FlushingAServerThatNeverPausesReturns) {
    std::atomic<bool> sending{false};
    LoopbackServer server([&](int fd, const std::atomic<bool> &stop) {
        awaitInput(fd, stop);
        sendAll(fd, kServerHello, stop);
        // Doubled 255s: each is decoded on our side, so this server sends
        // faster than the port reads. It gives up after a while, so that a
        // flush that waits for it to pause ends all the same.
        const std::string block(64 * 1024, '\xff');
        sending = true;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (std::chrono::steady_clock::now() < end && sendAll(fd, block, stop)) {}
        sending = false;
        awaitInput(fd, stop);
    });
    HL_Reset();
    ASSERT_EQ(OpenComConfig(1, server.rfc2217().c_str(), 9600, 0, 8, 1, 512, 512), 0) << reason();
    ASSERT_TRUE(waitFor([&] { return sending.load(); }));
    EXPECT_EQ(FlushInQ(1), 0);
    EXPECT_TRUE(sending) << "the flush waited for the server to stop";
    EXPECT_EQ(ComDeviceGone(1), 0);
    EXPECT_EQ(CloseCom(1), 0);
    HL_Reset();
}

// A server that takes the connection and closes it at once (one in front
// of a device it cannot open) fails the open, its words the reason, and
// the next try waits as after a refusal.
TEST(SerialNetwork, AServerThatClosesAtOnceFailsTheOpenWithItsWords) {
    struct Case {
        const char *what;
        std::string says;
        bool reset;
        std::string reason;
    } cases[] = {
        {"words", "Device open failure: \x1b[2Jgone\r\n", false,
         ": the server closed the connection at once, saying \"Device open failure: \\x1b[2Jgone\""},
        {"silence", "", false, ": the server closed the connection at once, without a word"},
        {"reset", "", true, ": the server closed the connection at once, without a word"},
    };
    for (const Case &c : cases) {
        for (bool telnet : {false, true}) {
            LoopbackServer server([&](int fd, const std::atomic<bool> &stop) {
                if (telnet) {
                    awaitInput(fd, stop);
                    sendAll(fd, kServerHello, stop);
                }
                sendAll(fd, c.says, stop);
                if (c.reset) {
                    // Our first bytes unread: the close resets.
                    awaitInput(fd, stop);
                    linger l{1, 0};
                    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
                }
            });
            std::string port = telnet ? server.rfc2217() : server.tcp();
            SCOPED_TRACE(port + " " + c.what);
            if (c.reset && !telnet) continue;  // a raw client says nothing for the server to leave unread
            EXPECT_EQ(OpenComConfig(1, port.c_str(), 9600, 0, 8, 1, 512, 512), RS232_CannotOpen);
            EXPECT_EQ(reason(), port + c.reason);
            EXPECT_EQ(ComPortReady(port.c_str()), 0);
            EXPECT_TRUE(waitFor([&] { return ComPortReady(port.c_str()) == 1; }, 5));
        }
    }
}

// ser2net in front of a device that is not there takes each connection,
// says so and closes it. Opens fail with its words; tries are paced, and
// vantorctl listen --reconnect waits quietly instead of reopening without
// end.
TEST(SerialNetwork, Ser2netWithoutItsDeviceIsAFailedOpenTriedAtAPace) {
    if (access("/usr/sbin/ser2net", X_OK) != 0) GTEST_SKIP() << "ser2net is not installed (tools/setup-debian.sh)";
    TempDir dir;
    int rawPort = freePort(), telnetPort = freePort();
    std::string config;
    for (auto [port, accepter] : {std::pair{rawPort, "tcp"}, std::pair{telnetPort, "telnet(rfc2217),tcp"}})
        config += "connection: &c" + std::to_string(port) + "\n  accepter: " + accepter + ",127.0.0.1," +
                  std::to_string(port) + "\n  connector: serialdev," + dir.file("no-such-device") +
                  ",9600n81,local\n  options:\n    mdns: false\n";
    Child ser2net;
    ser2net.start({"/usr/sbin/ser2net", "-n", "-u", "-c", dir.write("ser2net.yaml", config)}, {}, true);
    ASSERT_TRUE(waitFor([&] { return listening(rawPort) && listening(telnetPort); }));
    for (int port : {rawPort, telnetPort}) {
        const std::string name = (port == rawPort ? "tcp://127.0.0.1:" : "rfc2217://127.0.0.1:") + std::to_string(port);
        SCOPED_TRACE(name);
        EXPECT_EQ(OpenComConfig(1, name.c_str(), 9600, 0, 8, 1, 512, 512), RS232_CannotOpen);
        EXPECT_EQ(reason().rfind(name + ": the server closed the connection at once, saying \"Device open failure", 0),
                  0u)
            << reason();
        // Tried whenever the port says it may be, for 2.5 s: 0.1, 0.2, 0.4,
        // 0.8 and then 1 s apart.
        int tries = 1;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
        while (std::chrono::steady_clock::now() < end) {
            if (ComPortReady(name.c_str()) == 1) {
                ++tries;
                EXPECT_EQ(OpenComConfig(1, name.c_str(), 9600, 0, 8, 1, 512, 512), RS232_CannotOpen) << reason();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_LE(tries, 7);

        Child l;
        l.start({kBin + "/vantorctl", "listen", "--port", name, "--reconnect"}, {}, false, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        vqtest::signalProcess(l.pid(), SIGTERM);
        EXPECT_EQ(l.waitExit(10), 0);
        EXPECT_EQ(l.readAll(5), "");
        EXPECT_EQ(l.readErrAll(5), "vantorctl: " + name + " is not there; waiting for it\n");
    }
}

}  // namespace
