#include "serial/share.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "core/engine.hpp"
#include "serial/escape.hpp"
#include "serial/port.hpp"

namespace rte::serial {

namespace {

// What the holder keeps for its sharers is bounded:
// - A sharer's line longer than kLongestSharedLine is no frame of the
//   protocol: the sharer is let go rather than have the holder keep it.
// - A sharer's socket is read only while its whole lines waiting for the
//   device and the start of its next line take less than kSharerQueue
//   bytes, and at most that much: a sharer whose lines the device does not
//   take is held back (its own writes wait) instead of being queued for.
// - The device's output queue gets sharers' lines only when it is empty,
//   one line of each sharer in turn, at most the larger of the port's
//   output queue and one longest line at a time.
// - What a sharer that stopped reading may fall behind of the port's input
//   before it is let go: kLongestBacklog.
// - Lines told to the program's share callback and not yet called back:
//   kMostNotes (kept only while a callback is installed); past it they are
//   not told, with a debugging note.
// So a sharer costs the holder at most kSharerQueue + kLongestBacklog.
constexpr size_t kLongestSharedLine = 4096;
constexpr size_t kSharerQueue = 2 * kLongestSharedLine;
constexpr size_t kLongestBacklog = 1 << 20;
constexpr size_t kMostNotes = 256;

struct Sharer {
    int fd = -1;           // -1 once it hung up: its whole lines still go
    std::string who;       // "PROGRAM, pid N"
    std::string partial;   // the start of a line, until its carriage return
    std::string waiting;   // its whole lines, not yet in the device's queue
    std::string backlog;   // received bytes the sharer has not taken yet
    uint32_t watched = 0;  // what the poller watches for it (0: not in the poller)
};

struct Server {
    unsigned generation = 0;
    int listener = -1;
    int poller = -1;
    std::string socketPath;
    std::vector<std::unique_ptr<Sharer>> sharers;
    size_t turn = 0;       // the sharer whose line goes first in the next round
    bool sending = false;  // sendSharedLines is under way (pushOutput calls it back)
    std::vector<std::pair<std::string, std::string>> notes;  // line, sender: not yet told
    bool notePosted = false;
    bool notesOverflowed = false;
    SharedLineNote note;
};

std::map<int, Server> g_servers;

Server *serverOf(const Port &p) {
    auto at = g_servers.find(p.number);
    return at == g_servers.end() || at->second.generation != p.generation ? nullptr : &at->second;
}

std::string whoIs(int pid) {
    std::string name = processName(pid);
    return (name.empty() ? std::string("a program") : name) + ", pid " + std::to_string(pid);
}

// The peer's process, when it runs as this user; -1 otherwise.
int samePeer(int fd) {
    ucred cred {};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) return -1;
    return cred.pid;
}

bool socketAddress(const std::string &path, sockaddr_un &a) {
    a = {};
    a.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return true;
}

size_t roomOf(const Sharer &c) {
    size_t used = c.waiting.size() + c.partial.size();
    return used < kSharerQueue ? kSharerQueue - used : 0;
}

// Tells the poller what to wait for of this sharer now: its lines while
// there is room for them, room to send its backlog while there is one.
// Nothing once it hung up (a closed peer stays "hung up" for ever).
void watchSharer(Server &s, Sharer &c) {
    uint32_t want = 0;
    if (c.fd >= 0) {
        if (roomOf(c) > 0) want |= EPOLLIN;
        if (!c.backlog.empty()) want |= EPOLLOUT;
    }
    if (want == c.watched) return;
    epoll_event ev {};
    ev.events = want;
    ev.data.fd = c.fd;
    int op = c.watched == 0 ? EPOLL_CTL_ADD : want == 0 ? EPOLL_CTL_DEL : EPOLL_CTL_MOD;
    if (epoll_ctl(s.poller, op, c.fd, &ev) == 0 || op == EPOLL_CTL_DEL) c.watched = want;
}

// The sharer's connection ends. Its whole lines still go when `keepLines`
// (it wrote them whole before it ended or went wrong); otherwise, or when
// there are none, it is forgotten.
void letGo(Server &s, size_t i, bool keepLines, const std::string &why) {
    Sharer &c = *s.sharers[i];
    if (c.fd >= 0) {
        debugNote("no longer shared with " + c.who + why);
        if (c.watched) epoll_ctl(s.poller, EPOLL_CTL_DEL, c.fd, nullptr);
        c.watched = 0;
        ::close(c.fd);
        c.fd = -1;
    }
    c.partial.clear();
    c.backlog.clear();
    if (keepLines && !c.waiting.empty()) return;
    s.sharers.erase(s.sharers.begin() + static_cast<long>(i));
    if (s.turn > i) --s.turn;
}

// Sends what a sharer is owed; false when it has to go (gone, or too far
// behind). What it cannot take now waits for room.
bool flushBacklog(Server &s, Sharer &c) {
    while (!c.backlog.empty()) {
        ssize_t n = ::send(c.fd, c.backlog.data(), c.backlog.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) return false;
        c.backlog.erase(0, static_cast<size_t>(n));
    }
    if (c.backlog.size() > kLongestBacklog) return false;
    watchSharer(s, c);
    return true;
}

void tellNotes(int number, unsigned generation) {
    auto at = g_servers.find(number);
    if (at == g_servers.end() || at->second.generation != generation) return;
    Server &s = at->second;
    s.notePosted = false;
    s.notesOverflowed = false;
    auto notes = std::move(s.notes);
    s.notes.clear();
    SharedLineNote note = s.note;
    if (!note) return;
    for (auto &[line, sender] : notes) {
        Engine::CallbackScope scope;
        note(line, sender);
    }
}

void accept(Server &s) {
    for (;;) {
        int fd = accept4(s.listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        int pid = samePeer(fd);
        if (pid <= 0) {
            ::close(fd);
            continue;
        }
        auto c = std::make_unique<Sharer>();
        c->fd = fd;
        c->who = whoIs(pid);
        watchSharer(s, *c);
        if (c->watched == 0) {
            ::close(fd);
            continue;
        }
        debugNote("shared with " + c->who);
        s.sharers.push_back(std::move(c));
    }
}

// The program hears of a sharer's line when it asked to (never more than
// kMostNotes at a time: a program that does not run its loop would keep
// them for ever).
void noteLine(Port &p, Server &s, const std::string &line, const std::string &who) {
    if (!s.note) return;
    if (s.notes.size() >= kMostNotes) {
        if (!s.notesOverflowed)
            debugNote(escapeText(p.path) + ": " + std::to_string(kMostNotes) +
                      " lines of sharers wait to be told to the program; later ones are not told");
        s.notesOverflowed = true;
        return;
    }
    s.notes.emplace_back(line, who);
    if (s.notePosted) return;
    s.notePosted = true;
    int number = p.number;
    unsigned generation = p.generation;
    Engine::get().whenNotHeld([number, generation] { tellNotes(number, generation); });
}

enum class Taken { Keep, Ended, TooLong };

// Takes what a sharer sent, as far as it has room: whole lines wait for
// the device in its own queue.
Taken take(Port &p, Server &s, Sharer &c) {
    char buf[512];
    for (size_t room; (room = roomOf(c)) > 0;) {
        ssize_t n = ::recv(c.fd, buf, std::min(room, sizeof buf), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) return Taken::Ended;
        for (const char *at = buf, *end = buf + n; at < end;) {
            const char *cr = static_cast<const char *>(std::memchr(at, '\r', static_cast<size_t>(end - at)));
            const char *stop = cr ? cr + 1 : end;
            c.partial.append(at, static_cast<size_t>(stop - at));
            at = stop;
            if (c.partial.size() > kLongestSharedLine + (cr ? 1 : 0)) return Taken::TooLong;
            if (!cr) break;
            c.waiting += c.partial;
            noteLine(p, s, c.partial, c.who);
            c.partial.clear();
        }
    }
    watchSharer(s, c);
    return Taken::Keep;
}

void serve(int number, unsigned generation) {
    Port *p = find(number);
    if (!p || p->generation != generation) return;
    serveSharers(*p);
}

}  // namespace

std::string shareSocketPath(const std::string &name) {
    std::string folder;
    if (linkFolder(folder, false) != 0) return {};
    std::string key = name;
    if (netKindOf(name) == NetKind::None) {
        if (char *real = realpath(name.c_str(), nullptr)) {
            key = real;
            free(real);
        }
    }
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : key) hash = (hash ^ c) * 0x100000001b3ull;
    char leaf[40];
    std::snprintf(leaf, sizeof leaf, "/share-%016" PRIx64, hash);
    return folder + leaf;
}

void startSharing(Port &p) {
    stopSharing(p);
    std::string folder;
    if (linkFolder(folder, true) != 0) {
        takeReason();
        return;
    }
    std::string path = shareSocketPath(p.path);
    sockaddr_un a;
    if (!socketAddress(path, a)) return;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // A socket left by a holder that ended without a word goes; this
    // program holds the port now.
    unlink(path.c_str());
    mode_t old = umask(0177);
    bool bound = bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    umask(old);
    if (!bound || chmod(path.c_str(), 0600) != 0 || listen(fd, 8) != 0) {
        debugNote(escapeText(p.path) + ": cannot share the port: " + std::strerror(errno));
        ::close(fd);
        if (bound) unlink(path.c_str());
        return;
    }
    Server &s = g_servers[p.number];
    s = Server {};
    s.generation = p.generation;
    s.listener = fd;
    s.socketPath = path;
    s.poller = epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev {};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(s.poller, EPOLL_CTL_ADD, fd, &ev);
    int number = p.number;
    unsigned generation = p.generation;
    Engine::get().watch(s.poller, [number, generation] { serve(number, generation); });
}

void stopSharing(Port &p) {
    auto at = g_servers.find(p.number);
    if (at == g_servers.end()) return;
    Server &s = at->second;
    Engine::get().unwatch(s.poller);
    for (auto &c : s.sharers)
        if (c->fd >= 0) ::close(c->fd);
    ::close(s.listener);
    ::close(s.poller);
    // Only the socket this server made: a later holder may have its own.
    struct stat st {};
    if (!s.socketPath.empty() && lstat(s.socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(s.socketPath.c_str());
    g_servers.erase(at);
}

void shareInput(Port &p, const char *bytes, size_t n) {
    Server *s = serverOf(p);
    if (!s) return;
    if (n > 0) {
        for (size_t i = s->sharers.size(); i-- > 0;) {
            Sharer &c = *s->sharers[i];
            if (c.fd < 0) continue;
            c.backlog.append(bytes, n);
            if (!flushBacklog(*s, c)) letGo(*s, i, true, " (it fell behind the port's input)");
        }
    }
    // Each read of the device is a turn of the sharers too: a holder whose
    // reads always find a line (a busy line) would otherwise never wait on
    // their sockets, and their lines would never go.
    serveSharers(p);
}

void sendSharedLines(Port &p) {
    Server *s = serverOf(p);
    if (!s || s->sending) return;
    s->sending = true;
    while (!p.gone && p.out.empty() && p.wire.empty()) {
        // One line of each sharer in turn, from the one after the last
        // round's; the round ends at the batch's size or when nobody has one.
        const size_t batchSize = std::max(p.outCap, kLongestSharedLine + 1);
        std::string batch;
        for (size_t idle = 0; idle < s->sharers.size();) {
            if (s->turn >= s->sharers.size()) s->turn = 0;
            Sharer &c = *s->sharers[s->turn];
            size_t end = c.waiting.find('\r');
            if (end == std::string::npos) {
                ++idle;
                ++s->turn;
                continue;
            }
            if (!batch.empty() && batch.size() + end + 1 > batchSize) break;
            batch.append(c.waiting, 0, end + 1);
            c.waiting.erase(0, end + 1);
            idle = 0;
            ++s->turn;
            if (batch.size() >= batchSize) break;
        }
        // Room again: read those held back; forget those that hung up and
        // have nothing left.
        for (size_t i = s->sharers.size(); i-- > 0;) {
            Sharer &c = *s->sharers[i];
            if (c.fd < 0 && c.waiting.empty()) letGo(*s, i, false, "");
            else watchSharer(*s, c);
        }
        if (batch.empty()) break;
        p.out.append(batch.data(), batch.size());
        pushOutput(p);
        // The device may have gone meanwhile, and its sharing with it.
        if (!(s = serverOf(p))) return;
    }
    s->sending = false;
}

int sharePoller(const Port &p) {
    const Server *s = serverOf(p);
    return s ? s->poller : -1;
}

void serveSharers(Port &p) {
    Server *s = serverOf(p);
    if (!s) return;
    epoll_event evs[16];
    int n = epoll_wait(s->poller, evs, 16, 0);
    for (int i = 0; i < n; ++i) {
        int fd = evs[i].data.fd;
        if (fd == s->listener) {
            accept(*s);
            continue;
        }
        for (size_t k = 0; k < s->sharers.size(); ++k) {
            Sharer &c = *s->sharers[k];
            if (c.fd != fd || fd < 0) continue;
            Taken taken = Taken::Keep;
            if (evs[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) taken = take(p, *s, c);
            // The lines it sent whole before a line too long still go.
            if (taken == Taken::TooLong)
                letGo(*s, k, true,
                      " (it sent a line longer than " + std::to_string(kLongestSharedLine) + " bytes)");
            else if (taken == Taken::Ended || ((evs[i].events & EPOLLOUT) && !flushBacklog(*s, c)))
                letGo(*s, k, true, "");
            break;
        }
    }
    sendSharedLines(p);
}

void onSharedLine(Port &p, SharedLineNote note) {
    Server *s = serverOf(p);
    if (!s) return;
    s->note = std::move(note);
    if (!s->note) s->notes.clear();
}

int attachToHolder(const std::string &name, std::string &holder) {
    sockaddr_un a;
    if (!socketAddress(shareSocketPath(name), a)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int r;
    do r = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    while (r != 0 && errno == EINTR);
    int pid = r == 0 ? samePeer(fd) : -1;
    // This program's own port: another port of it may not have the device.
    if (pid <= 0 || pid == getpid()) {
        ::close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    holder = whoIs(pid);
    return fd;
}

}  // namespace rte::serial
