// gatewaysim: a node gateway on a pseudo-terminal, for trying the console
// without hardware. It publishes the terminal under a stable link, prints
// that link on stdout, and answers every frame "NNNC\r" (C 2 on, 3 off) for
// nodes 1 to 200 with the reply "NNNS\r" giving the node's new state.
// Simulators run side by side: one never takes over a link that leads to
// another one's terminal.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "protocol.hpp"
#include "rs232.h"

namespace {

const char kUsage[] =
    "usage: gatewaysim [options]\n"
    "Simulates a gateway of 200 nodes on a pseudo-terminal. Prints the link to\n"
    "open as the console's port on stdout, then answers each frame NNNC<CR>\n"
    "(C: 2 on, 3 off) with NNNS<CR> (S: the node's new state). Ends on\n"
    "Ctrl-C, SIGTERM or SIGHUP and removes its link if the link still leads\n"
    "to its terminal. A link that leads to another running simulator is left\n"
    "alone: the simulator ends with status 1 and names the other one.\n"
    "\n"
    "  --link PATH        where to publish the terminal (default: gateway in the\n"
    "                     user's private link folder, $XDG_RUNTIME_DIR/vantor or\n"
    "                     $TMPDIR/vantor-UID, which the console's port list offers)\n"
    "  --delay MS         wait this long before each reply (default 0)\n"
    "  --third LIST       nodes that report the third state (4), e.g. 7,12,40-45\n"
    "  --drop P           drop each reply with probability P (0 to 1)\n"
    "  --garbage P        send a garbage line before a reply with probability P\n"
    "  --unsolicited S    send a reply nobody asked for every S seconds on average\n"
    "  --seed N           seed of the random choices, for repeatable runs\n"
    "  --verbose          show the traffic on stderr\n"
    "  --help             show this text\n";

struct Options {
    std::string link;  // default: in the user's private link folder
    double delay = 0;  // seconds
    std::set<int> third;
    double drop = 0, garbage = 0, unsolicited = 0;
    unsigned long seed = 0;
    bool haveSeed = false;
    bool verbose = false;
};

volatile sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool parseProbability(const char *text, double &out) {
    char *end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == 0 && out >= 0 && out <= 1;
}

// 0 run, 1 help shown, 2 bad usage.
int parseArgs(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        char *end = nullptr;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 1;
        } else if (a == "--verbose" || a == "-v") {
            o.verbose = true;
        } else if (a == "--link" && (v = value())) {
            o.link = v;
        } else if (a == "--delay" && (v = value())) {
            o.delay = std::strtod(v, &end) / 1000.0;
            if (end == v || *end || o.delay < 0) return 2;
        } else if (a == "--third" && (v = value())) {
            if (!vantor::parseNodeList(v, o.third)) return 2;
        } else if (a == "--drop" && (v = value())) {
            if (!parseProbability(v, o.drop)) return 2;
        } else if (a == "--garbage" && (v = value())) {
            if (!parseProbability(v, o.garbage)) return 2;
        } else if (a == "--unsolicited" && (v = value())) {
            o.unsolicited = std::strtod(v, &end);
            if (end == v || *end || o.unsolicited < 0) return 2;
        } else if (a == "--seed" && (v = value())) {
            o.seed = std::strtoul(v, &end, 10);
            if (end == v || *end) return 2;
            o.haveSeed = true;
        } else {
            return 2;
        }
    }
    return 0;
}

class Gateway {
public:
    Gateway(const Options &o, int master) : o_(o), master_(master) {
        rng_.seed(o.haveSeed ? o.seed : std::random_device{}());
        std::fill(std::begin(state_), std::end(state_), 3);
        if (o.unsolicited > 0) nextUnsolicited_ = now() + pause();
    }

    void run() {
        while (!g_stop) {
            pollfd p{master_, POLLIN, 0};
            int n = poll(&p, 1, msUntilNext());
            if (n < 0 && errno != EINTR) break;
            if (n > 0 && (p.revents & POLLIN)) receive();
            sendDue();
        }
    }

private:
    double pause() { return std::exponential_distribution<double>(1.0 / o_.unsolicited)(rng_); }
    bool chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

    int msUntilNext() const {
        double next = -1;
        if (!due_.empty()) next = due_.front().first;
        if (nextUnsolicited_ > 0 && (next < 0 || nextUnsolicited_ < next)) next = nextUnsolicited_;
        if (next < 0) return 500;  // wakes now and then to notice a signal
        return static_cast<int>(std::max(0.0, (next - now()) * 1000.0)) + 1;
    }

    void receive() {
        char buf[4096];
        ssize_t n = read(master_, buf, sizeof buf);
        for (ssize_t i = 0; i < n; ++i) {
            char c = buf[i];
            if (c == '\r') {
                frame(line_);
                line_.clear();
            } else if (c != '\n' && line_.size() < 64) {
                line_ += c;
            }
        }
    }

    void frame(const std::string &f) {
        int node = 0;
        bool ok = f.size() == 4 && std::all_of(f.begin(), f.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (ok) node = std::atoi(f.substr(0, 3).c_str());
        int command = ok ? f[3] - '0' : 0;
        if (!ok || node < 1 || node > 200 || (command != 2 && command != 3)) {
            log("ignored frame", f);
            return;
        }
        log("frame", f);
        int state = o_.third.count(node) ? 4 : command;
        state_[node] = state;
        if (chance(o_.drop)) {
            log("dropped reply to", f);
            return;
        }
        due_.push_back({now() + o_.delay, vantor::formatReply(node, state)});
    }

    void sendDue() {
        double t = now();
        while (!due_.empty() && due_.front().first <= t) {
            if (chance(o_.garbage)) send(garbageLine(), "garbage");
            send(due_.front().second, "reply");
            due_.pop_front();
        }
        if (nextUnsolicited_ > 0 && nextUnsolicited_ <= t) {
            int node = std::uniform_int_distribution<int>(1, 200)(rng_);
            send(vantor::formatReply(node, state_[node]), "unsolicited");
            nextUnsolicited_ = t + pause();
        }
    }

    std::string garbageLine() {
        static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 #*?!";
        int len = std::uniform_int_distribution<int>(1, 12)(rng_);
        std::string s;
        for (int i = 0; i < len; ++i)
            s += chars[std::uniform_int_distribution<int>(0, sizeof chars - 2)(rng_)];
        return s + "\r";
    }

    void send(const std::string &text, const char *what) {
        ssize_t n = write(master_, text.data(), text.size());
        if (n != static_cast<ssize_t>(text.size())) log("line full, lost", text);
        else log(what, text);
    }

    void log(const char *what, const std::string &text) const {
        if (!o_.verbose) return;
        std::string shown;
        for (char c : text) shown += c == '\r' ? std::string("<CR>") : std::string(1, c);
        std::fprintf(stderr, "gatewaysim: %s %s\n", what, shown.c_str());
    }

    const Options &o_;
    int master_;
    std::mt19937 rng_;
    int state_[201];
    std::string line_;
    std::deque<std::pair<double, std::string>> due_;
    double nextUnsolicited_ = 0;
};

// The first line of a small file, without its line end; "" if unreadable.
std::string firstLine(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    char buf[64];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return "";
    std::string line(buf, static_cast<size_t>(n));
    return line.substr(0, line.find('\n'));
}

// The pid of a running simulator other than this one that holds the
// terminal `device` open, or 0. A simulator keeps its terminal's far end
// open for its whole life, and the kernel closes it when it dies, so a live
// holder is proof; a console that has the terminal open is not a simulator.
// Processes whose descriptors this user may not read are not seen: their
// links lie where this user could not replace them anyway.
pid_t simulatorHolding(dev_t device) {
    std::string own = firstLine("/proc/self/comm");
    DIR *proc = opendir("/proc");
    if (!proc) return 0;
    pid_t found = 0;
    while (dirent *e = readdir(proc)) {
        char *end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end || pid <= 0 || pid == getpid()) continue;
        std::string base = std::string("/proc/") + e->d_name;
        std::string name = firstLine(base + "/comm");
        if (name != "gatewaysim" && name != own) continue;
        DIR *fds = opendir((base + "/fd").c_str());
        if (!fds) continue;
        while (dirent *f = readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            struct stat st {};
            if (fstatat(dirfd(fds), f->d_name, &st, 0) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device) {
                found = static_cast<pid_t>(pid);
                break;
            }
        }
        closedir(fds);
        if (found) break;
    }
    closedir(proc);
    return found;
}

// Simulators change links in one folder one at a time: a stale link two of
// them found at once is replaced by one, whose link the other then sees.
// The lock is the folder's own (no file is made for it) and goes with the
// process; one held for long by somebody else is waited for a few seconds,
// then done without.
class FolderLock {
public:
    explicit FolderLock(const std::string &link) {
        size_t slash = link.rfind('/');
        std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : link.substr(0, slash);
        fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
                close(fd_);
                fd_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) close(fd_);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int fd_ = -1;
};

// Whether the path is a link that leads to the terminal `device`.
bool leadsTo(const std::string &link, dev_t device) {
    struct stat l {}, t {};
    return lstat(link.c_str(), &l) == 0 && S_ISLNK(l.st_mode) && stat(link.c_str(), &t) == 0 &&
           S_ISCHR(t.st_mode) && t.st_rdev == device;
}

// Points the link at the terminal. A link that leads to another running
// simulator's terminal is kept (status 1, naming that simulator); a stale
// link (to a terminal nobody serves, or to nothing) is replaced; anything
// else at that path is left alone.
bool publish(const std::string &link, const char *terminal) {
    FolderLock lock(link);
    struct stat st {};
    if (lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "gatewaysim: %s exists and is not a link; choose another with --link\n",
                         link.c_str());
            return false;
        }
        struct stat target {};
        if (stat(link.c_str(), &target) == 0 && S_ISCHR(target.st_mode)) {
            if (pid_t other = simulatorHolding(target.st_rdev)) {
                std::fprintf(stderr,
                             "gatewaysim: %s leads to the simulator running as pid %ld; it keeps its link. "
                             "Choose another with --link\n",
                             link.c_str(), static_cast<long>(other));
                return false;
            }
        }
        if (unlink(link.c_str()) != 0 && errno != ENOENT) {
            std::fprintf(stderr, "gatewaysim: cannot replace the link %s: %s\n", link.c_str(), std::strerror(errno));
            return false;
        }
    }
    if (symlink(terminal, link.c_str()) != 0) {
        std::fprintf(stderr, "gatewaysim: cannot make the link %s: %s\n", link.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// Removes the link if it still leads to this simulator's terminal: one
// that somebody has pointed elsewhere since is theirs.
void withdraw(const std::string &link, dev_t device) {
    FolderLock lock(link);
    if (leadsTo(link, device)) unlink(link.c_str());
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    int parsed = parseArgs(argc, argv, o);
    if (parsed == 1) return 0;
    if (parsed == 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "gatewaysim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    // The far end stays open here, so the line stays up between the
    // console's openings; raw, so nothing is echoed before it opens.
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    if (o.link.empty()) {
        char folder[4096];
        if (GetRS232LinkFolder(folder, sizeof folder) != 0) {
            char reason[512];
            GetRS232ErrorReason(reason, sizeof reason);
            std::fprintf(stderr, "gatewaysim: no link folder: %s\n", reason);
            return 1;
        }
        o.link = std::string(folder) + "/gateway";
    }
    const char *name = ttyname(slave);
    struct stat own {};
    if (!name || fstat(slave, &own) != 0) {
        std::fprintf(stderr, "gatewaysim: the pseudo-terminal has no name: %s\n", std::strerror(errno));
        return 1;
    }
    const std::string terminal = name;
    // From here on an ending signal lets it withdraw its link.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    if (!publish(o.link, terminal.c_str())) return 1;

    std::printf("%s\n", o.link.c_str());
    std::fflush(stdout);
    if (o.verbose) std::fprintf(stderr, "gatewaysim: %s -> %s\n", o.link.c_str(), terminal.c_str());

    Gateway(o, master).run();

    withdraw(o.link, own.st_rdev);
    close(master);
    close(slave);
    return 0;
}
