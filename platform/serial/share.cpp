#include "serial/share.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

// A sharer's line longer than this is no frame of the protocol: the sharer
// is let go rather than have the holder keep it.
constexpr size_t kLongestSharedLine = 4096;
// What a sharer that stopped reading may fall behind before it is let go.
constexpr size_t kLongestBacklog = 1 << 20;

struct Sharer {
    int fd = -1;
    std::string who;      // "PROGRAM, pid N"
    std::string partial;  // the start of a line, until its carriage return
    std::string backlog;  // received bytes the sharer has not taken yet
    bool waitingForRoom = false;  // the poller watches for room to send the backlog
};

struct Server {
    unsigned generation = 0;
    int listener = -1;
    int poller = -1;
    std::string socketPath;
    std::vector<std::unique_ptr<Sharer>> sharers;
    std::string lines;  // whole lines of sharers, waiting for the holder's output to go
    std::vector<std::pair<std::string, std::string>> notes;  // line, sender: not yet told
    bool notePosted = false;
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

void dropSharer(Server &s, size_t i) {
    epoll_ctl(s.poller, EPOLL_CTL_DEL, s.sharers[i]->fd, nullptr);
    ::close(s.sharers[i]->fd);
    s.sharers.erase(s.sharers.begin() + static_cast<long>(i));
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
    // Told to the poller only when it changes: a line that went whole
    // costs no call.
    if (c.waitingForRoom == !c.backlog.empty()) return true;
    c.waitingForRoom = !c.backlog.empty();
    epoll_event ev {};
    ev.events = EPOLLIN | (c.waitingForRoom ? static_cast<uint32_t>(EPOLLOUT) : 0u);
    ev.data.fd = c.fd;
    epoll_ctl(s.poller, EPOLL_CTL_MOD, c.fd, &ev);
    return true;
}

void tellNotes(int number, unsigned generation) {
    auto at = g_servers.find(number);
    if (at == g_servers.end() || at->second.generation != generation) return;
    Server &s = at->second;
    s.notePosted = false;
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
        epoll_event ev {};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        if (epoll_ctl(s.poller, EPOLL_CTL_ADD, fd, &ev) != 0) {
            ::close(fd);
            continue;
        }
        debugNote("shared with " + c->who);
        s.sharers.push_back(std::move(c));
    }
}

// Takes a sharer's bytes; whole lines join the queue of shared lines.
// False when the sharer is gone or misbehaves.
bool take(Port &p, Server &s, Sharer &c) {
    char buf[512];
    for (;;) {
        ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) return false;
        for (ssize_t i = 0; i < n; ++i) {
            c.partial += buf[i];
            if (buf[i] == '\r') {
                s.lines += c.partial;
                s.notes.emplace_back(std::move(c.partial), c.who);
                c.partial.clear();
            } else if (c.partial.size() > kLongestSharedLine) {
                return false;
            }
        }
        if (!s.notes.empty() && !s.notePosted) {
            s.notePosted = true;
            int number = p.number;
            unsigned generation = p.generation;
            Engine::get().whenNotHeld([number, generation] { tellNotes(number, generation); });
        }
    }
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
    for (auto &c : s.sharers) ::close(c->fd);
    ::close(s.listener);
    ::close(s.poller);
    // Only the socket this server made: a later holder may have its own.
    struct stat st {};
    if (!s.socketPath.empty() && lstat(s.socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(s.socketPath.c_str());
    g_servers.erase(at);
}

void shareInput(Port &p, const char *bytes, size_t n) {
    Server *s = serverOf(p);
    if (!s || n == 0) return;
    for (size_t i = s->sharers.size(); i-- > 0;) {
        Sharer &c = *s->sharers[i];
        c.backlog.append(bytes, n);
        if (!flushBacklog(*s, c)) dropSharer(*s, i);
    }
}

void sendSharedLines(Port &p) {
    Server *s = serverOf(p);
    if (!s || s->lines.empty() || p.gone || !p.out.empty() || !p.wire.empty()) return;
    std::string lines = std::move(s->lines);
    s->lines.clear();
    p.out.append(lines.data(), lines.size());
    pushOutput(p);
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
            if (c.fd != fd) continue;
            bool keep = true;
            if (evs[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) keep = take(p, *s, c);
            if (keep && (evs[i].events & EPOLLOUT)) keep = flushBacklog(*s, c);
            if (!keep) {
                debugNote("no longer shared with " + c.who);
                dropSharer(*s, k);
            }
            break;
        }
    }
    sendSharedLines(p);
}

void onSharedLine(Port &p, SharedLineNote note) {
    if (Server *s = serverOf(p)) s->note = std::move(note);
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
