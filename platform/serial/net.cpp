// Network addresses as ports: reading them, connecting, and the pace of
// tries after a failure (see net.hpp).
#include "serial/net.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "rs232.h"
#include "serial/escape.hpp"
#include "serial/port.hpp"

namespace rte::serial {

namespace {

const char kTcp[] = "tcp://";
const char kRfc2217[] = "rfc2217://";
const char kMqtt[] = "mqtt://";
const char kMqtts[] = "mqtts://";

bool startsWith(const std::string &s, const char *prefix) {
    size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// The pace of tries of each address that failed.
struct Pace {
    double next = 0;   // on the monotonic clock
    double delay = 0;  // the wait after the latest failure
};
std::map<std::string, Pace> g_paces;
constexpr double kFirstDelay = 0.1;
constexpr double kRefusedDelay = 1.0;
constexpr double kLongestDelay = 4.0;

void noteFailure(const std::string &name, bool refused) {
    Pace &p = g_paces[name];
    double cap = refused ? kRefusedDelay : kLongestDelay;
    p.delay = p.delay <= 0 ? kFirstDelay : std::min(p.delay * 2, cap);
    p.delay = std::min(p.delay, cap);
    p.next = monotonicNow() + p.delay;
}

// The reason of a failed connect, and its code.
int connectFailed(const std::string &name, int err, double seconds) {
    std::string shown = escapeText(name);
    switch (err) {
    case ECONNREFUSED:
        setReason(shown + ": connection refused");
        return RS232_CannotOpen;
    case EHOSTUNREACH: case ENETUNREACH: case EHOSTDOWN: case ENETDOWN: case EADDRNOTAVAIL:
        setReason(shown + ": no route to host (" + std::strerror(err) + ")");
        return RS232_CannotOpen;
    case ETIMEDOUT: {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%g", seconds);
        setReason(shown + ": no answer within " + limit + " s");
        return RS232_Timeout;
    }
    case EACCES: case EPERM:
        setReason(shown + ": cannot connect: " + std::strerror(err));
        return RS232_NoPermission;
    default:
        setReason(shown + ": cannot connect: " + std::strerror(err));
        return RS232_IOError;
    }
}

// One connect to one of the host's addresses, waiting until `deadline`:
// the socket, or -errno.
int connectOne(const addrinfo &ai, double deadline) {
    int fd = socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
    if (fd < 0) return -errno;
    int r;
    do r = connect(fd, ai.ai_addr, ai.ai_addrlen);
    while (r != 0 && errno == EINTR);
    int err = r == 0 ? 0 : errno;
    while (err == EINPROGRESS || err == EALREADY) {
        double left = deadline - monotonicNow();
        if (left <= 0) {
            err = ETIMEDOUT;
            break;
        }
        pollfd p{fd, POLLOUT, 0};
        int n = poll(&p, 1, static_cast<int>(std::ceil(std::min(left, 3600.0) * 1000)));
        if (n < 0 && errno != EINTR) {
            err = errno;
        } else if (n > 0) {
            socklen_t len = sizeof err;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        }
    }
    if (err != 0) {
        ::close(fd);
        return -err;
    }
    return fd;
}

// Small frames go out at once; a server gone without a word is found out
// within about ten seconds of silence.
void tune(int fd) {
    int on = 1, idle = 5, interval = 2, count = 3;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

}  // namespace

NetKind netKindOf(const std::string &name) {
    if (startsWith(name, kTcp)) return NetKind::Tcp;
    if (startsWith(name, kRfc2217)) return NetKind::Rfc2217;
    if (startsWith(name, kMqtt) || startsWith(name, kMqtts)) return NetKind::Mqtt;
    return NetKind::None;
}

bool parseAddress(const std::string &name, Address &a) {
    a = Address{};
    a.kind = netKindOf(name);
    // Only these two schemes are read here (a broker's names in mqttport).
    std::string rest;
    if (a.kind == NetKind::Tcp || a.kind == NetKind::Rfc2217)
        rest = name.substr(a.kind == NetKind::Tcp ? std::strlen(kTcp) : std::strlen(kRfc2217));
    size_t colon = std::string::npos;
    if (!rest.empty() && rest[0] == '[') {
        size_t close = rest.find(']');
        if (close != std::string::npos && close + 1 < rest.size() && rest[close + 1] == ':') {
            a.host = rest.substr(1, close - 1);
            colon = close + 1;
        }
    } else if (!rest.empty()) {
        colon = rest.rfind(':');
        if (colon != std::string::npos) a.host = rest.substr(0, colon);
        // An IPv6 address without brackets cannot tell its port apart.
        if (a.host.find(':') != std::string::npos) colon = std::string::npos;
    }
    if (colon != std::string::npos) a.port = rest.substr(colon + 1);
    bool hostOk = !a.host.empty() && std::none_of(a.host.begin(), a.host.end(), [](char c) {
        return static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '[' || c == ']' || c == 0x7f;
    });
    bool portOk = !a.port.empty() && a.port.size() <= 5 &&
                  std::all_of(a.port.begin(), a.port.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                  std::stol(a.port) >= 1 && std::stol(a.port) <= 65535;
    if (colon == std::string::npos || !hostOk || !portOk) {
        setReason(escapeText(name) + ": not a network address (tcp://HOST:PORT or rfc2217://HOST:PORT, an IPv6 "
                                     "address in brackets)");
        return false;
    }
    return true;
}

int connectTo(const std::string &name, const Address &a, double seconds) {
    const double deadline = monotonicNow() + seconds;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *list = nullptr;
    int gai = getaddrinfo(a.host.c_str(), a.port.c_str(), &hints, &list);
    if (gai != 0) {
        noteFailure(name, false);
        setReason(escapeText(name) + ": name not resolved (" +
                  (gai == EAI_SYSTEM ? std::string(std::strerror(errno)) : std::string(gai_strerror(gai))) + ")");
        return RS232_CannotOpen;
    }
    // Each address of the host in turn, the first that takes the
    // connection kept; the reason is that of the last one tried.
    int err = ETIMEDOUT;
    int fd = -1;
    for (addrinfo *ai = list; ai && fd < 0; ai = ai->ai_next) {
        int r = connectOne(*ai, deadline);
        if (r >= 0) fd = r;
        else err = -r;
        if (err == ETIMEDOUT && fd < 0) break;
    }
    freeaddrinfo(list);
    if (fd < 0) {
        noteFailure(name, err == ECONNREFUSED);
        return connectFailed(name, err, seconds);
    }
    tune(fd);
    return fd;
}

void acknowledgeAtOnce(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

bool mayTryNow(const std::string &name) {
    auto it = g_paces.find(name);
    return it == g_paces.end() || monotonicNow() >= it->second.next;
}

void noteTryFailed(const std::string &name, bool answered) { noteFailure(name, answered); }

void forgetFailures(const std::string &name) { g_paces.erase(name); }

namespace {

// What came with an open (an RFC 2217 server's data read with its answers
// to our offers) is kept for the input queue, up to this much; a server
// that sends more before it has answered loses the rest.
constexpr size_t kEarlyRoom = 64 * 1024;
// The most of a server's parting words read, and shown in the reason.
constexpr size_t kWordsRead = 4096;
constexpr size_t kWordsShown = 200;

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// Sends all of `bytes` on the socket before `deadline`: 0, or the error
// that stopped it (ETIMEDOUT when the server took nothing in time, EPIPE
// when the connection was closed).
int sendAll(int fd, const std::string &bytes, double deadline) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return n == 0 ? EPIPE : errno;
        double left = deadline - monotonicNow();
        if (left <= 0) return ETIMEDOUT;
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(std::ceil(std::min(left, 3600.0) * 1000)));
    }
    return 0;
}

// Data that came with the open, kept up to kEarlyRoom.
void keepEarly(const std::string &name, std::string &early, const std::string &data) {
    size_t room = kEarlyRoom - std::min(kEarlyRoom, early.size());
    if (data.size() > room)
        debugNote(escapeText(name) + ": " + std::to_string(data.size() - room) +
                  " bytes that came before the server answered the port option are discarded (at most " +
                  std::to_string(kEarlyRoom) + " are kept)");
    early.append(data, 0, std::min(room, data.size()));
}

// The server closed (or reset) the connection while it was being opened:
// what it said meanwhile, and what is left on the socket, is its reason.
// The address counts as refused, so that the next try waits. Closes the
// socket; gives the code.
int closedAtOnce(const std::string &name, int fd, TelnetCodec *telnet, std::string words, int err) {
    char buf[kWordsRead];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && err == 0) err = errno;
            break;
        }
        if (telnet) {
            std::string data, reply;
            telnet->decode(buf, static_cast<size_t>(n), data, reply);
            words += data;
        } else {
            words.append(buf, static_cast<size_t>(n));
        }
        if (words.size() >= kWordsRead) break;
    }
    ::close(fd);
    noteTryFailed(name, true);
    // Its line end and blanks around it carry nothing.
    const char *blank = " \t\r\n";
    size_t from = words.find_first_not_of(blank), to = words.find_last_not_of(blank);
    words = from == std::string::npos ? std::string() : words.substr(from, to - from + 1);
    std::string shown = escapeText(name) + ": the server closed the connection at once";
    if (!words.empty())
        shown += ", saying \"" + escapeText(words, kWordsShown) + "\"";
    else if (err != 0 && err != EPIPE && err != ECONNRESET)  // a reset is a close
        shown += std::string(" (") + std::strerror(err) + ")";
    else
        shown += ", without a word";
    setReason(shown);
    return RS232_CannotOpen;
}

// The outcome of an agreement: 0, a negative code with the reason noted,
// or kClosed with the error (0 for the server's close) in `err`.
constexpr int kClosed = 1;

// Offers the port option and waits until the server has taken or refused
// it (a server may have offered it first), answering what it asks. The
// data that comes meanwhile is kept in `early`.
int agreeOnComPort(const std::string &name, int fd, TelnetCodec &telnet, std::string &early, double deadline,
                   double seconds, int &err) {
    if ((err = sendAll(fd, telnet.start(), deadline)) != 0) {
        if (err != ETIMEDOUT) return kClosed;
        setReason(escapeText(name) + ": the server did not take our offers within " + secondsText(seconds) + " s");
        return RS232_Timeout;
    }
    char buf[4096];
    while (telnet.comPort() == TelnetCodec::ComPort::Unknown) {
        double left = deadline - monotonicNow();
        if (left <= 0) {
            setReason(escapeText(name) + ": the server did not answer the RFC 2217 port option within " +
                      secondsText(seconds) + " s (is it a raw TCP port? then name it tcp://)");
            return RS232_Timeout;
        }
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(std::ceil(std::min(left, 3600.0) * 1000)));
        if (r <= 0) continue;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) {
            err = n < 0 ? errno : 0;
            return kClosed;
        }
        std::string data, reply;
        telnet.decode(buf, static_cast<size_t>(n), data, reply);
        keepEarly(name, early, data);
        // The server waits for these answers; one that takes nothing is
        // waited for until the open's time limit.
        if (!reply.empty() && (err = sendAll(fd, reply, deadline)) != 0) {
            if (err != ETIMEDOUT) return kClosed;
            setReason(escapeText(name) + ": the server did not take our answers within " + secondsText(seconds) +
                      " s");
            return RS232_Timeout;
        }
    }
    if (telnet.comPort() == TelnetCodec::ComPort::Refused) {
        setReason(escapeText(name) + ": the server refused the RFC 2217 port option (is it a raw TCP port? then "
                                     "name it tcp://)");
        return RS232_CannotOpen;
    }
    return 0;
}

// Waits for the server to end the connection it has just taken (POLLRDHUP
// tells of its close even behind data not yet read, which stays for the
// port): `window` seconds, the whole kSettle once the server has said
// something (a server that cannot open its device speaks first, then
// closes). True when it closed, with the error of a reset in `err`.
bool endsAtOnce(int fd, int &err, double window, bool spoke) {
    const double start = monotonicNow();
    double end = start + (spoke ? kSettle : window);
    for (double left = end - start; left > 0; left = end - monotonicNow()) {
        pollfd p{fd, POLLRDHUP, 0};
        int n = poll(&p, 1, static_cast<int>(std::ceil(std::min(left, 0.005) * 1000)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n > 0) {
            if (p.revents & POLLERR) {
                socklen_t len = sizeof err;
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
            }
            return true;
        }
        int waiting = 0;
        if (!spoke && ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) {
            spoke = true;
            end = start + kSettle;
        }
    }
    return false;
}

}  // namespace

int openAddress(const std::string &name, long baud, int parity, int dataBits, int stopBits, double seconds,
                std::unique_ptr<TelnetCodec> &telnet, std::string &early) {
    early.clear();
    Address a;
    if (!parseAddress(name, a)) return RS232_CannotOpen;
    const double deadline = monotonicNow() + seconds;
    const double started = monotonicNow();
    int fd = connectTo(name, a, seconds);
    if (fd < 0) return fd;
    // The words and the close of a server that cannot open its device come
    // within a few round trips of the connect: a first open waits that long
    // (kSettleLeast at least), a retry of an address that failed the whole
    // kSettle, as it is in no hurry.
    const double window = g_paces.count(name) != 0
                              ? kSettle
                              : std::clamp(8 * (monotonicNow() - started), kSettleLeast, kSettle);
    std::unique_ptr<TelnetCodec> codec;
    int code = 0, err = 0;
    if (a.kind == NetKind::Rfc2217) {
        // The settings go once the option is agreed; the server's answers
        // confirm them, and nothing waits for those: a server without
        // modem lines leaves some unanswered.
        codec = std::make_unique<TelnetCodec>();
        code = agreeOnComPort(name, fd, *codec, early, deadline, seconds, err);
        if (code == 0 && (err = sendAll(fd, TelnetCodec::setLine(baud, dataBits, parity, stopBits) +
                                                TelnetCodec::setControl(TelnetCodec::kNoFlowControl),
                                        deadline)) != 0) {
            code = kClosed;
            if (err == ETIMEDOUT) {
                setReason(escapeText(name) + ": the server did not take the port's settings within " +
                          secondsText(seconds) + " s");
                code = RS232_Timeout;
            }
        }
    }
    // A server that cannot open its device takes the connection, says why
    // and closes it: that is a failed open, its words the reason.
    if (code == kClosed || (code == 0 && endsAtOnce(fd, err, window, !early.empty())))
        return closedAtOnce(name, fd, codec.get(), early, err);
    if (code != 0) {
        ::close(fd);
        return code;
    }
    telnet = std::move(codec);
    return fd;
}

}  // namespace rte::serial
