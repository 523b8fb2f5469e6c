// Opening and closing terminals, and moving bytes between a terminal and a
// port's queues on the engine's loop.
#include "serial/port.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>

#include "core/engine.hpp"
#include "serial/escape.hpp"
#include "serial/share.hpp"

namespace rte::serial {

namespace {

std::unique_ptr<Port> g_ports[kLastPort + 1];
unsigned g_generation = 0;
// Per thread, as the code and reason of rs232.cpp: the listing of a
// broker's gateways may run beside the loop.
thread_local std::string g_reason;

// Big enough that one read takes what a fast line brings between two turns
// of the loop; the input queue's free room bounds it further.
constexpr size_t kReadBlock = 64 * 1024;
// What a port's input queue may hold while callbacks are held.
constexpr size_t kHeldQueueRoom = 256 * 1024;

void onReady(int number, unsigned generation);
void scheduleDispatch(Port &p);

// "COMn" is the n-th /dev/ttyS device; anything else is a path.
std::string resolveName(const std::string &name) {
    if (name.size() > 3 && (name[0] == 'C' || name[0] == 'c') && (name[1] == 'O' || name[1] == 'o') &&
        (name[2] == 'M' || name[2] == 'm')) {
        bool digits = std::all_of(name.begin() + 3, name.end(), [](char c) { return std::isdigit((unsigned char)c); });
        if (digits) {
            int n = std::atoi(name.c_str() + 3);
            if (n >= 1) return "/dev/ttyS" + std::to_string(n - 1);
        }
    }
    return name;
}

// Who may open a device this user may not: its group, named only when
// joining that group would do (the group may read and write it), else its
// owner and root. "" when the device cannot be looked at.
std::string whoMayOpen(const std::string &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    if ((st.st_mode & S_IRGRP) && (st.st_mode & S_IWGRP)) {
        const group *g = getgrgid(st.st_gid);
        std::string name = g ? std::string(g->gr_name) : std::to_string(st.st_gid);
        return "the device belongs to group " + escapeText(name) + ": ask to be added to it";
    }
    if (st.st_uid == 0) return "only root can open it";
    const passwd *u = getpwuid(st.st_uid);
    std::string owner = u ? std::string(u->pw_name) : std::to_string(st.st_uid);
    return "only its owner " + escapeText(owner) + " and root can open it";
}

// "PID N (NAME)".
std::string programOf(int pid) {
    std::string name = processName(pid);
    return "PID " + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")");
}

// The process holding the lock of the device node (/proc/locks), else one
// that has the device open (/proc/N/fd, as far as we may look), or "".
std::string holderOf(const std::string &path) {
    struct stat dev {};
    if (stat(path.c_str(), &dev) != 0) return {};
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        char kind[16] = "";
        int pid = 0;
        unsigned maj = 0, min = 0;
        unsigned long inode = 0;
        if (std::sscanf(line.c_str(), "%*d: %15s %*s %*s %d %x:%x:%lu", kind, &pid, &maj, &min, &inode) == 5 &&
            std::strcmp(kind, "FLOCK") == 0 && inode == dev.st_ino && maj == major(dev.st_dev) &&
            min == minor(dev.st_dev))
            return programOf(pid);
    }
    if (!S_ISCHR(dev.st_mode)) return {};
    DIR *proc = opendir("/proc");
    if (!proc) return {};
    std::string found;
    while (dirent *e = readdir(proc)) {
        int pid = std::atoi(e->d_name);
        if (pid <= 0 || pid == getpid()) continue;
        std::string fds = std::string("/proc/") + e->d_name + "/fd";
        DIR *d = opendir(fds.c_str());
        if (!d) continue;
        while (dirent *f = readdir(d)) {
            struct stat st {};
            if (f->d_name[0] != '.' && stat((fds + "/" + f->d_name).c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
                st.st_rdev == dev.st_rdev) {
                found = programOf(pid);
                break;
            }
        }
        closedir(d);
        if (!found.empty()) break;
    }
    closedir(proc);
    return found;
}

int codeForOpenError(int err) {
    switch (err) {
    case ENOENT: case ENXIO: case ENODEV: case ENOTDIR: case EISDIR: case ELOOP: case ENOTTY: case ENAMETOOLONG:
        return RS232_CannotOpen;
    case EACCES: case EPERM: case EROFS:
        return RS232_NoPermission;
    case EBUSY: case EWOULDBLOCK:
        return RS232_InUse;
    default:
        return RS232_IOError;
    }
}

tcflag_t sizeFlag(int dataBits) {
    switch (dataBits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

// The terminal's own code for a standard speed, or B0 for another speed.
speed_t standardSpeed(long baud) {
    static const struct { long baud; speed_t code; } table[] = {
        {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300},
        {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600},
        {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
        {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
        {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
        {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
    };
    for (auto &e : table)
        if (e.baud == baud) return e.code;
    return B0;
}

void closeDescriptors(Port &p) {
    if (p.poller >= 0) {
        Engine::get().unwatch(p.poller);
        ::close(p.poller);
        p.poller = -1;
    }
    stopSharing(p);
    if (p.fd >= 0) {
        if (p.haveSaved && !p.gone) tcsetattr(p.fd, TCSANOW, &p.saved);
        if (!p.gone && p.net == NetKind::None) ioctl(p.fd, TIOCNXCL);
        ::close(p.fd);  // also drops the lock
        p.fd = -1;
    }
    // A broker's client says goodbye.
    p.mqtt.reset();
}

}  // namespace

std::string processName(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/comm", std::ios::binary);
    char buf[64];
    f.read(buf, sizeof buf);
    std::string name(buf, static_cast<size_t>(f.gcount()));
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return escapeText(name);
}

namespace {

// The pace of an address's tries after its connection ends: a server that
// takes every connection and drops it soon (one in front of a device it
// cannot open) is tried again at the pace of a refused one; a connection
// that lasted kQuickLoss, lost or closed by us, starts the pace afresh.
void paceAfter(const Port &p, bool lost) {
    if (p.net != NetKind::Tcp && p.net != NetKind::Rfc2217) return;
    if (monotonicNow() - p.openedAt >= kQuickLoss) forgetFailures(p.path);
    else if (lost) noteTryFailed(p.path, true);
}

}  // namespace

void markGone(Port &p, int err, const std::string &why) {
    if (p.gone) return;
    p.gone = true;
    if (!why.empty())
        p.goneReason = escapeText(p.path) + ": " + why;
    else if (p.net == NetKind::None)
        p.goneReason = escapeText(p.path) + ": the device is gone (hung up or unplugged)";
    else if (p.net == NetKind::Shared)
        p.goneReason = escapeText(p.path) + ": the program that held the port (" + p.holder + ") let it go";
    else if (std::string why = p.mqtt ? p.mqtt->goneReason() : std::string(); !why.empty())
        p.goneReason = escapeText(p.path) + ": " + escapeText(why);
    else
        p.goneReason = escapeText(p.path) + ": connection lost (" +
                       (err ? std::string(std::strerror(err)) : std::string("closed by the server")) + ")";
    setReason(p.goneReason);
    paceAfter(p, true);
    // Dropped on our side: the server learns it now, not at the close.
    if (!why.empty() && (p.net == NetKind::Tcp || p.net == NetKind::Rfc2217)) shutdown(p.fd, SHUT_RDWR);
    stopSharing(p);
    // Stop watching at once: a hung-up terminal stays readable for ever.
    if (p.poller >= 0) Engine::get().unwatch(p.poller);
    p.out.clear();
    p.wire.clear();
}

namespace {

void onReady(int number, unsigned generation) {
    Port *p = find(number);
    if (!p || p->generation != generation || p->gone) return;
    epoll_event evs[2];
    int n = epoll_wait(p->poller, evs, 2, 0);
    uint32_t what = 0;
    for (int i = 0; i < n; ++i) what |= evs[i].events;
    if (what & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
        pullInput(*p);
        if (!p->gone && (what & (EPOLLHUP | EPOLLERR))) {
            // Take what is still there, then give the device up.
            while (!p->gone && pullInput(*p) > 0) {}
            markGone(*p);
        }
    }
    if (!p->gone && (what & EPOLLOUT)) pushOutput(*p);
}

void dispatch(int number, unsigned generation) {
    Port *p = find(number);
    if (!p || p->generation != generation) return;
    Engine &engine = Engine::get();
    if (engine.callbacksHeld()) {
        // A popup of a callback under way is up: the line waits in the queue
        // (stamped when it came) until that callback has returned.
        engine.whenNotHeld([number, generation] { dispatch(number, generation); });
        return;
    }
    p->dispatchPosted = false;
    if (p->inCallback || p->pendingEvents <= 0 || !p->callback) return;
    --p->pendingEvents;
    p->inCallback = true;
    ComCallbackPtr fn = p->callback;
    void *data = p->callbackData;
    {
        Engine::CallbackScope scope;
        fn(number, LWRS_RXFLAG, data);
    }
    // The callback may have closed or reopened the port.
    p = find(number);
    if (!p || p->generation != generation) return;
    p->inCallback = false;
    if (p->pendingEvents > 0) scheduleDispatch(*p);
}

void scheduleDispatch(Port &p) {
    if (p.dispatchPosted || p.inCallback || !p.callback) return;
    p.dispatchPosted = true;
    int number = p.number;
    unsigned generation = p.generation;
    Engine::get().whenNotHeld([number, generation] { dispatch(number, generation); });
}

}  // namespace

void ByteQueue::drop(size_t n) {
    head_ += std::min(n, size());
    if (head_ == data_.size()) {
        data_.clear();
        head_ = 0;
    } else if (head_ > 4096 && head_ * 2 > data_.size()) {
        data_.erase(0, head_);
        head_ = 0;
    }
}

void takeInput(Port &p, size_t n) {
    n = std::min(n, p.in.size());
    if (n == 0) return;
    uint64_t last = p.inTaken + n - 1;
    for (const Arrival &a : p.arrivals)
        if (a.end > last) {
            p.lastLine = a;
            p.haveLastLine = true;
            break;
        }
    p.in.drop(n);
    p.inTaken += n;
    while (!p.arrivals.empty() && p.arrivals.front().end <= p.inTaken) p.arrivals.pop_front();
}

void clearInput(Port &p) {
    p.inTaken += p.in.size();
    p.in.clear();
    p.arrivals.clear();
}

double monotonicNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Port *find(int number) {
    if (number < kFirstPort || number > kLastPort) return nullptr;
    return g_ports[number].get();
}

void debugNote(const std::string &text) {
    const char *wanted = std::getenv("VQ_SERIAL_DEBUG");
    if (!wanted || !*wanted || std::strcmp(wanted, "0") == 0) return;
    std::string line = "serial: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void setReason(const std::string &text, bool debug) {
    g_reason = text;
    if (debug) debugNote(text);
}

std::string takeReason() {
    std::string r;
    r.swap(g_reason);
    return r;
}

int reportSystemError(const std::string &path, const char *what, int err) {
    int code = codeForOpenError(err);
    std::string text = escapeText(path) + ": " + what + ": " + std::strerror(err);
    if (code == RS232_NoPermission) {
        if (std::string who = whoMayOpen(path); !who.empty()) text += " (" + who + ")";
    } else if (code == RS232_InUse) {
        if (std::string holder = holderOf(path); !holder.empty()) text += " (held by " + holder + ")";
    }
    setReason(text);
    return code;
}

void rearm(Port &p) {
    if (p.poller < 0 || p.gone) return;
    epoll_event ev{};
    ev.events = (p.reading ? EPOLLIN : 0u) | (p.wantOutput ? EPOLLOUT : 0u);
    ev.data.fd = p.fd;
    epoll_ctl(p.poller, EPOLL_CTL_MOD, p.fd, &ev);
}

size_t owedBound(const Port &p) { return 2 * p.outCap + kOwedRoom; }

namespace {

// Bytes for the input queue, with the time they came.
void appendInput(Port &p, const char *bytes, size_t n) {
    if (n == 0) return;
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    p.in.append(bytes, n);
    p.arrivals.push_back({p.inTaken + p.in.size(), Engine::get().now(),
                          static_cast<double>(wall.tv_sec) + static_cast<double>(wall.tv_nsec) * 1e-9});
}

// Queues bytes owed to the server (answers, requests) behind the encoded
// output; past owedBound the server is taken to read nothing and the
// connection is dropped. False then.
bool owe(Port &p, const std::string &bytes) {
    if (p.wire.size() + bytes.size() > owedBound(p)) {
        markGone(p, 0, "the server reads nothing of what it is owed (more than " + std::to_string(owedBound(p)) +
                           " bytes of data and telnet answers wait); connection dropped");
        return false;
    }
    p.wire.append(bytes.data(), bytes.size());
    return true;
}

}  // namespace

int pullInput(Port &p) {
    if (p.gone) return RS232_DeviceGone;
    // While callbacks are held the lines wait here, not in the driver, so
    // that each keeps the time it came: the queue may grow past its size.
    size_t cap = Engine::get().callbacksHeld() ? std::max(p.inCap, kHeldQueueRoom) : p.inCap;
    size_t room = cap > p.in.size() ? cap - p.in.size() : 0;
    if (room == 0) {
        if (p.reading) {
            p.reading = false;
            rearm(p);
        }
        return 0;
    }
    // Room again: the loop watches the device, whether or not it has more
    // for us right now.
    if (!p.reading) {
        p.reading = true;
        rearm(p);
    }
    char buf[kReadBlock];
    ssize_t n;
    do n = ::read(p.fd, buf, std::min(room, sizeof buf));
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    if (n <= 0) {
        markGone(p, n < 0 ? errno : 0);
        return RS232_DeviceGone;
    }
    if (p.net == NetKind::Tcp || p.net == NetKind::Rfc2217) acknowledgeAtOnce(p.fd);
    // Lines the link had no room for follow.
    if (p.mqtt) p.mqtt->refill();
    const char *take = buf;
    size_t count = static_cast<size_t>(n);
    std::string data;
    if (p.telnet) {
        // The server's commands go; its answers are owed at once.
        std::string reply;
        p.telnet->decode(buf, count, data, reply);
        if (!reply.empty() && (!owe(p, reply) || pushOutput(p) < 0)) return RS232_DeviceGone;
        take = data.data();
        count = data.size();
    }
    // Whoever shares the port hears every byte, as the holder does, and
    // has its turn to send.
    shareInput(p, take, count);
    bool lines = p.callback && p.eventChar >= 0;
    if (lines && p.skippingLine) {
        // The rest of a line too long for the queue, up to its end.
        const void *end = std::memchr(take, p.eventChar, count);
        size_t skip = end ? static_cast<size_t>(static_cast<const char *>(end) - take) + 1 : count;
        take += skip;
        count -= skip;
        p.skippingLine = end == nullptr;
    }
    appendInput(p, take, count);
    if (lines) {
        long events = std::count(take, take + count, static_cast<char>(p.eventChar));
        if (events) {
            p.pendingEvents += events;
            scheduleDispatch(p);
        }
        // A full queue without an event character holds the start of a
        // line that can never be called back: it would stop reception for
        // good. Such a line is dropped whole, up to its event character.
        if (p.in.size() >= p.inCap && !std::memchr(p.in.front(), p.eventChar, p.in.size())) {
            ++p.droppedLines;
            debugNote(escapeText(p.path) + ": a line longer than the input queue (" + std::to_string(p.inCap) +
                      " bytes) arrived; it is discarded");
            clearInput(p);
            p.skippingLine = true;
        }
    }
    return static_cast<int>(n);
}

int pushOutput(Port &p) {
    if (p.gone) return RS232_DeviceGone;
    // A gateway on a broker takes the frames as messages, at once.
    if (p.mqtt && !p.out.empty()) {
        bool sent = p.mqtt->send(p.out.front(), p.out.size());
        p.out.clear();
        if (!sent) {
            markGone(p);
            return RS232_DeviceGone;
        }
    }
    for (;;) {
        // With RFC 2217 the queue goes out encoded, a queueful at a time.
        if (p.telnet && p.wire.empty() && !p.out.empty()) {
            std::string encoded;
            p.telnet->encode(p.out.front(), p.out.size(), encoded);
            p.wire.append(encoded.data(), encoded.size());
            p.out.clear();
        }
        ByteQueue &q = p.telnet ? p.wire : p.out;
        if (q.empty()) break;
        // A socket whose peer is gone fails the write, with no signal.
        ssize_t n = p.net == NetKind::None ? ::write(p.fd, q.front(), q.size())
                                           : ::send(p.fd, q.front(), q.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {
            markGone(p, n < 0 ? errno : 0);
            return RS232_DeviceGone;
        }
        q.drop(static_cast<size_t>(n));
    }
    // The holder's own bytes have gone: the lines of sharers may follow.
    if (p.out.empty() && p.wire.empty()) sendSharedLines(p);
    bool want = !p.out.empty() || !p.wire.empty();
    if (want != p.wantOutput) {
        p.wantOutput = want;
        rearm(p);
    }
    return 0;
}

int waitOnce(Port &p, bool forOutput, double deadline) {
    if (p.gone) return RS232_DeviceGone;
    double left = deadline - monotonicNow();
    if (left <= 0) return RS232_Timeout;
    // Sharers of the port are served while its user waits on it, and
    // what waits to be written (their lines) goes meanwhile: a program that
    // only reads never runs the loop that would write it.
    short events = forOutput ? POLLOUT : static_cast<short>(POLLIN | (p.wantOutput ? POLLOUT : 0));
    pollfd fds[2] = {{p.fd, events, 0}, {sharePoller(p), POLLIN, 0}};
    pollfd &pfd = fds[0];
    // An hour at a time: a time limit of days (or of infinity) would not
    // fit poll's milliseconds; the caller waits again until its deadline.
    int ms = static_cast<int>(std::ceil(std::min(left, 3600.0) * 1000.0));
    int n = poll(fds, fds[1].fd >= 0 ? 2 : 1, ms);
    if (n < 0 && errno != EINTR) return RS232_IOError;
    if (n <= 0) return monotonicNow() >= deadline ? RS232_Timeout : 0;
    if (fds[1].fd >= 0 && fds[1].revents) {
        serveSharers(p);
        if (p.gone) return RS232_DeviceGone;
        if (!pfd.revents) return 0;
    }
    if (!forOutput && (pfd.revents & POLLOUT)) {
        if (int r = pushOutput(p); r < 0) return r;
        if (!(pfd.revents & (POLLIN | POLLHUP | POLLERR))) return 0;
    }
    int r = forOutput ? pushOutput(p) : pullInput(p);
    if (r < 0) return r;
    if (pfd.revents & (POLLHUP | POLLERR)) {
        if (!forOutput)
            while (!p.gone && pullInput(p) > 0) {}
        markGone(p);
        return RS232_DeviceGone;
    }
    return 0;
}

namespace {

bool validSettings(long baud, int parity, int dataBits, int stopBits) {
    return baud > 0 && parity >= 0 && parity <= 4 && dataBits >= 5 && dataBits <= 8 && stopBits >= 1 &&
           stopBits <= 2;
}

// Notes the failure of a step on the device and gives its code: the code
// the system's error maps to, or `code` when the step decides it.
int stepFailed(const std::string &path, const std::string &what, int err, int code = 0) {
    if (code == 0) return reportSystemError(path, what.c_str(), err);
    setReason(escapeText(path) + ": " + what + ": " + std::strerror(err));
    return code;
}

// 0, or RS232_InUse when another port of this program has the device.
int notHeldByAnotherPort(const std::string &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return reportSystemError(path, "cannot open", errno);
    for (int other = kFirstPort; other <= kLastPort; ++other) {
        Port *o = find(other);
        struct stat ost {};
        if (o && fstat(o->fd, &ost) == 0 && ost.st_rdev == st.st_rdev && S_ISCHR(st.st_mode)) {
            setReason(escapeText(path) + ": in use by port " + std::to_string(other) + " of this program");
            return RS232_InUse;
        }
    }
    return 0;
}

// Opens the terminal for this program alone: locked against programs that
// lock, and exclusive against those that do not. The descriptor, or a
// negative code.
int openExclusive(const std::string &path) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return reportSystemError(path, "cannot open", errno);
    int code = 0;
    if (!isatty(fd)) {
        // Said once: the system's text for it (ENOTTY) would say it again.
        setReason(escapeText(path) + ": cannot open: not a terminal");
        code = RS232_CannotOpen;
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        std::string holder = err == EWOULDBLOCK ? holderOf(path) : std::string();
        code = err == EWOULDBLOCK
                   ? stepFailed(path, "in use by " + (holder.empty() ? std::string("another program") : holder), EBUSY,
                                RS232_InUse)
                   : stepFailed(path, "cannot lock", err);
    }
    if (code != 0) {
        ::close(fd);  // also drops the lock
        return code;
    }
    ioctl(fd, TIOCEXCL);
    return fd;
}

// Raw bytes with the given framing, no handshake (SetXMode and SetCTSMode
// add it), and reads that never wait.
termios lineSettings(const termios &from, int parity, int dataBits, int stopBits) {
    termios t = from;
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD | sizeFlag(dataBits);
    if (stopBits == 2) t.c_cflag |= CSTOPB;
    switch (parity) {
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    case 3: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 4: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (parity != 0) t.c_iflag |= INPCK;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With VMIN 0 a read finding nothing gives 0, the mark of a hang-up;
    // with 1 it fails with EAGAIN (the descriptor does not block).
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

// Keeps the terminal's settings for the close, then applies ours and the
// speed (a standard one through termios, any other through the kernel's).
int configureLine(Port &p, long baud, int parity, int dataBits, int stopBits) {
    if (tcgetattr(p.fd, &p.saved) != 0) return stepFailed(p.path, "cannot read the settings", errno, RS232_IOError);
    p.haveSaved = true;
    termios t = lineSettings(p.saved, parity, dataBits, stopBits);
    speed_t code = standardSpeed(baud);
    if (code != B0) {
        cfsetispeed(&t, code);
        cfsetospeed(&t, code);
    }
    if (tcsetattr(p.fd, TCSANOW, &t) != 0) return stepFailed(p.path, "cannot apply the settings", errno, RS232_IOError);
    if (int err = code == B0 ? setLineSpeed(p.fd, baud) : 0)
        return stepFailed(p.path, "cannot set the speed " + std::to_string(baud), err, RS232_InvalidParameter);
    // Raise the modem lines; a pseudo-terminal has none, which is fine.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(p.fd, TIOCMBIS, &lines);
    // Output left from before goes; input stays for the caller to see
    // (GetInQLen counts it, FlushInQ drops it): a late reply to another
    // run is something its user may want to count.
    tcflush(p.fd, TCOFLUSH);
    return 0;
}

// Hands the port to the engine's loop.
int startWatching(Port &p) {
    p.poller = epoll_create1(EPOLL_CLOEXEC);
    if (p.poller < 0) return stepFailed(p.path, "cannot watch", errno, RS232_IOError);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = p.fd;
    epoll_ctl(p.poller, EPOLL_CTL_ADD, p.fd, &ev);
    int number = p.number;
    unsigned generation = p.generation;
    Engine::get().watch(p.poller, [number, generation] { onReady(number, generation); });
    return 0;
}

}  // namespace

int open(int number, const std::string &device, long baud, int parity, int dataBits, int stopBits,
         int inQueue, int outQueue) {
    if (number < kFirstPort || number > kLastPort) return RS232_InvalidPort;
    if (!validSettings(baud, parity, dataBits, stopBits)) return RS232_InvalidParameter;
    if (find(number)) close(number);

    NetKind net = netKindOf(device);
    std::string path = net == NetKind::None ? resolveName(device) : device;
    if (path.empty()) {
        setReason("port " + std::to_string(number) + ": no device named");
        return RS232_CannotOpen;
    }
    // A port another program of this user holds is reached through that
    // program: an address before a connection is tried (the server may take
    // one connection only), a device once it proves held. An address is not
    // locked: the server decides who may connect.
    std::unique_ptr<TelnetCodec> telnet;
    std::string early;  // data that came with an RFC 2217 agreement
    std::string holder;
    // A gateway on a broker is never shared: every program is a client of
    // the broker of its own, and each hears every line.
    std::unique_ptr<MqttLink> mqtt;
    int fd = net != NetKind::None && net != NetKind::Mqtt ? attachToHolder(path, holder) : -1;
    if (fd >= 0) net = NetKind::Shared;
    else if (net == NetKind::Mqtt) fd = openMqtt(path, kDefaultTimeLimit, mqtt);
    else if (net != NetKind::None)
        fd = openAddress(path, baud, parity, dataBits, stopBits, kDefaultTimeLimit, telnet, early);
    else if ((fd = notHeldByAnotherPort(path)) == 0) fd = openExclusive(path);
    if (fd == RS232_InUse && net == NetKind::None) {
        if (int shared = attachToHolder(path, holder); shared >= 0) {
            takeReason();
            fd = shared;
            net = NetKind::Shared;
        }
    }
    if (fd < 0) return fd;

    auto p = std::make_unique<Port>();
    p->number = number;
    p->generation = ++g_generation;
    p->path = path;
    p->net = net;
    p->fd = fd;
    p->openedAt = monotonicNow();
    p->telnet = std::move(telnet);
    p->mqtt = std::move(mqtt);
    p->holder = holder;
    p->inCap = inQueue > 0 ? static_cast<size_t>(inQueue) : kDefaultQueueSize;
    p->outCap = outQueue > 0 ? static_cast<size_t>(outQueue) : kDefaultQueueSize;
    // The server's line has its settings already.
    int code = net == NetKind::None ? configureLine(*p, baud, parity, dataBits, stopBits) : 0;
    if (code == 0) code = startWatching(*p);
    if (code != 0) {
        // Gives the terminal its former settings back, as a close does.
        closeDescriptors(*p);
        return code;
    }
    // What came with the open waits in the input queue, as bytes the
    // socket held would: the caller sees them (GetInQLen) and may drop them
    // (FlushInQ). The queue takes its size; the rest goes.
    if (!early.empty()) {
        size_t keep = std::min(early.size(), p->inCap);
        if (keep < early.size())
            debugNote(escapeText(path) + ": " + std::to_string(early.size() - keep) +
                      " bytes that came with the open did not fit the input queue and are discarded");
        appendInput(*p, early.data(), keep);
    }
    Port &opened = *p;
    g_ports[number] = std::move(p);
    // Held here: served to this user's other programs.
    if (opened.net != NetKind::Shared && opened.net != NetKind::Mqtt) startSharing(opened);
    return 0;
}

int close(int number) {
    if (number < kFirstPort || number > kLastPort) return RS232_InvalidPort;
    std::unique_ptr<Port> p = std::move(g_ports[number]);
    if (!p) return RS232_PortNotOpen;
    // What is still queued goes out if the line takes it now; nothing waits.
    if (!p->gone) {
        pushOutput(*p);
        paceAfter(*p, false);
    }
    closeDescriptors(*p);
    return 0;
}

int applyHandshake(Port &p) {
    if (p.gone) return RS232_DeviceGone;
    if (p.net != NetKind::None) {
        // A raw stream has no settings to send, nor a shared port (its
        // holder's stand); RFC 2217 sets the server's.
        if (!p.telnet) return 0;
        unsigned char flow = p.ctsmode ? TelnetCodec::kHardwareFlow
                             : p.xmode ? TelnetCodec::kXonXoff
                                       : TelnetCodec::kNoFlowControl;
        if (!owe(p, TelnetCodec::setControl(flow))) return RS232_DeviceGone;
        return pushOutput(p);
    }
    termios t{};
    if (tcgetattr(p.fd, &t) != 0) return reportSystemError(p.path, "cannot read the settings", errno);
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (p.xmode) t.c_iflag |= IXON | IXOFF;
    t.c_cflag &= ~CRTSCTS;
    if (p.ctsmode) t.c_cflag |= CRTSCTS;
    if (tcsetattr(p.fd, TCSANOW, &t) != 0) return reportSystemError(p.path, "cannot apply the handshake", errno);
    return 0;
}

void discardReceived(Port &p) {
    if (p.gone) return;
    if (p.net == NetKind::None) {
        tcflush(p.fd, TCIFLUSH);
        return;
    }
    // What the socket holds now is read and dropped (the server's commands
    // in it still answered), and no more: a server that never pauses would
    // hold the call for ever. A broker's link then moves on the lines it
    // had no room for, once, and those go too. With RFC 2217 the server
    // drops what it holds as well.
    char buf[kReadBlock];
    for (int round = 0; round < 2; ++round) {
        if (round == 1 && !(p.mqtt && p.mqtt->refill())) break;
        int waiting = 0;
        if (ioctl(p.fd, FIONREAD, &waiting) != 0 || waiting < 0) waiting = 0;
        for (size_t left = static_cast<size_t>(waiting); left > 0;) {
            ssize_t n = ::read(p.fd, buf, std::min(left, sizeof buf));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n <= 0) {
                markGone(p, n < 0 ? errno : 0);
                return;
            }
            left -= std::min(left, static_cast<size_t>(n));
            if (p.telnet) {
                std::string data, reply;
                p.telnet->decode(buf, static_cast<size_t>(n), data, reply);
                if (!owe(p, reply)) return;
            }
        }
    }
    if (p.telnet && owe(p, TelnetCodec::purgeReceived())) pushOutput(p);
}

int portReady(const std::string &name) {
    NetKind kind = netKindOf(name);
    if (kind == NetKind::Mqtt) return mqttPortReady(name);
    if (kind != NetKind::None) return mayTryNow(name) ? 1 : 0;
    struct stat st {};
    std::string path = resolveName(name);
    // stat follows a link: one left dangling by an unplug counts as absent.
    if (path.empty()) return 0;
    if (stat(path.c_str(), &st) == 0) return 1;
    return errno == ENOENT || errno == ENOTDIR || errno == ENXIO || errno == ENODEV ? 0 : 1;
}

}  // namespace rte::serial
