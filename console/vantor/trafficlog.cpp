#include "trafficlog.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "rte.h"
#include "text.hpp"

namespace vantor::trafficlog {

namespace {

// Bytes held for a file that takes nothing for now; lines past them are
// counted as lost.
constexpr size_t kHeldBytes = 256 * 1024;

// ---------------------------------------------------------------------------
// One line per event

// Printable ASCII only: the console's own text, and text from outside it
// has escaped already.
bool plain(const std::string &text) {
    for (unsigned char c : text)
        if (c < 0x20 || c >= 0x7f) return false;
    return true;
}

// The date and time of day are formatted once a second: a busy line logs
// thousands of lines in one.
void appendStamp(std::string &out, const timeval &tv) {
    static time_t second = -1;
    static char formatted[32];
    static size_t length = 0;
    if (tv.tv_sec != second) {
        tm local{};
        time_t t = tv.tv_sec;
        localtime_r(&t, &local);
        length = std::strftime(formatted, sizeof formatted, "%Y-%m-%d %H:%M:%S", &local);
        second = tv.tv_sec;
    }
    int ms = static_cast<int>(tv.tv_usec / 1000);
    char frac[4] = {'.', static_cast<char>('0' + ms / 100), static_cast<char>('0' + ms / 10 % 10),
                    static_cast<char>('0' + ms % 10)};
    out.append(formatted, length);
    out.append(frac, sizeof frac);
}

timeval wallNow() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return tv;
}

// Seconds since the epoch as the stamp's parts, rounded down to the
// millisecond the stamp shows.
timeval fromSeconds(double seconds) {
    if (!(seconds >= 0)) return wallNow();
    timeval tv{};
    double whole = std::floor(seconds);
    tv.tv_sec = static_cast<time_t>(whole);
    tv.tv_usec = static_cast<suseconds_t>(std::min(999999.0, (seconds - whole) * 1e6));
    return tv;
}

// ---------------------------------------------------------------------------
// The pane: the last kPaneLines lines in a ring whose strings keep their
// room, and how many of them the text box has not got yet. A line with
// UTF-8 in it is shown in the system's code page (what it lacks as '?').

struct PaneLine {
    std::string text;   // as the file has it
    std::string shown;  // as the pane shows it, where that differs
    const std::string &forPane() const { return shown.empty() ? text : shown; }
};

int g_panel = -1, g_control = -1;
std::vector<PaneLine> g_ring;
size_t g_first = 0, g_count = 0;
int g_shown = 0;  // lines the text box holds
int g_fresh = 0;  // lines it has not got yet
std::string g_paneText;

const std::string &paneLine(size_t i) { return g_ring[(g_first + i) % g_ring.size()].forPane(); }

// The slot of a new line, the oldest dropped when the ring is full.
PaneLine &newPaneLine() {
    if (g_ring.empty()) g_ring.resize(kPaneLines);
    size_t at;
    if (g_count < g_ring.size()) {
        at = (g_first + g_count++) % g_ring.size();
    } else {
        at = g_first;
        g_first = (g_first + 1) % g_ring.size();
    }
    if (g_fresh < kPaneLines) ++g_fresh;
    g_ring[at].text.clear();
    g_ring[at].shown.clear();
    return g_ring[at];
}

// The length of the UTF-8 sequence a lead byte starts (the text is valid).
size_t sequenceLength(unsigned char lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2; }

// A line of ASCII and valid UTF-8 in the system's code page.
std::string codePageForm(const std::string &text) {
    std::string out;
    char buf[16];
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += text[i++];
            continue;
        }
        size_t n = std::min(sequenceLength(c), text.size() - i);
        std::string one = text.substr(i, n);
        int length = RTE_Utf8ToCp949(one.c_str(), buf, sizeof buf);
        if (length > 0) out.append(buf, static_cast<size_t>(length));
        else out += '?';
        i += n;
    }
    return out;
}

// A new line of the pane and the file: stamped with `at`, one line whatever
// `body` holds. The line as the file gets it.
const std::string &addLine(const std::string &body, const timeval &at) {
    PaneLine &l = newPaneLine();
    appendStamp(l.text, at);
    l.text += ' ';
    if (plain(body)) {
        l.text += body;
        return l.text;
    }
    // Controls and invalid bytes escaped, plain text and UTF-8 kept.
    l.text += vantor::printable(body);
    for (unsigned char c : l.text)
        if (c >= 0x80) {
            l.shown = codePageForm(l.text);
            break;
        }
    return l.text;
}

// One change of the text box: the new lines appended while they fit,
// otherwise the last kPaneLines lines in place of what it held.
void flushPane() {
    if (g_fresh == 0) return;
    if (g_panel < 0) {
        g_fresh = 0;
        return;
    }
    g_paneText.clear();
    if (g_shown + g_fresh <= kPaneLines) {
        for (size_t i = g_count - static_cast<size_t>(g_fresh); i < g_count; ++i) {
            if (g_shown > 0 || i > g_count - static_cast<size_t>(g_fresh)) g_paneText += '\n';
            g_paneText += paneLine(i);
        }
        SetCtrlVal(g_panel, g_control, g_paneText.c_str());
        g_shown += g_fresh;
    } else {
        for (size_t i = 0; i < g_count; ++i) {
            if (i) g_paneText += '\n';
            g_paneText += paneLine(i);
        }
        ResetTextBox(g_panel, g_control, g_paneText.c_str());
        g_shown = static_cast<int>(g_count);
    }
    g_fresh = 0;
}

// ---------------------------------------------------------------------------
// The file

struct LogFile {
    int fd = -1;
    std::string path;      // as the caller named it
    bool fifo = false;
    bool holdSignals = false;  // a write may raise SIGPIPE or SIGXFSZ
    std::string out;       // lines not written yet
    bool headCut = false;  // `out` starts with the rest of a line partly written
    bool failing = false;  // the last write failed, or the file is gone
    bool reported = false; // and this was said
    bool removed = false;  // its name is gone: it is made anew when it can be
    long lost = 0;         // lines dropped since it failed
    bool triedInBurst = false;  // a full hold has tried the file in this burst
    time_t checked = 0;    // when its name was last looked at (monotonic seconds)
};

LogFile g;
std::string g_file;
ProblemListener g_listener;
bool g_posted = false;    // a flush waits for the loop
bool g_flushing = false;

constexpr int kForeignLink = -1;

std::string dirOf(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool sharedFolder(const struct stat &folder) { return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH); }

// The file the log opens for `path`: path itself or, for a symbolic link,
// what it names, link by link, each followed only where the kernel's
// protected-symlinks rule would follow it (in a sticky folder anyone may
// write, a link of this user or of the folder's owner). Links under /proc
// (a descriptor's, such as /dev/stdout's) name no path: the kernel follows
// them (`follow`).
int resolve(std::string path, std::string &target, bool &follow) {
    follow = false;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = path;
            return 0;
        }
        std::string dir = dirOf(path);
        if (dir == "/proc" || dir.compare(0, 6, "/proc/") == 0) {
            target = path;
            follow = true;
            return 0;
        }
        struct stat ds;
        if (stat(dir.c_str(), &ds) != 0) return errno;
        if (sharedFolder(ds) && st.st_uid != ds.st_uid && st.st_uid != geteuid()) return kForeignLink;
        std::vector<char> next(4096);
        ssize_t n = readlink(path.c_str(), next.data(), next.size());
        if (n < 0) return errno;
        if (static_cast<size_t>(n) == next.size()) return ENAMETOOLONG;
        std::string to(next.data(), static_cast<size_t>(n));
        path = to[0] == '/' ? to : dir + "/" + to;
    }
    return ELOOP;
}

// Opens the log for appending without ever waiting: -1 and the reason
// when it is refused or fails.
int openLog(const std::string &path, std::string &why, bool &fifo) {
    auto refuse = [&](const std::string &reason) {
        why = visible(path) + ": " + reason;
        return -1;
    };
    std::string target;
    bool follow = false;
    int e = resolve(path, target, follow);
    if (e == kForeignLink)
        return refuse("a link another user made in a folder anyone may write; it is not followed");
    if (e) return refuse(std::strerror(e));
    // Nothing but files and FIFOs is opened: opening a device may act on it.
    struct stat st;
    int found = follow ? stat(target.c_str(), &st) : lstat(target.c_str(), &st);
    if (found == 0 && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) return refuse("not a regular file or a FIFO");
    int flags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    int fd = ::open(target.c_str(), flags, 0644);
    if (fd < 0) {
        e = errno;
        if (e == ENXIO) return refuse("a FIFO that no process reads");
        if (e == ELOOP && !follow) return refuse("a symbolic link; it is not followed");
        return refuse(std::strerror(e));
    }
    struct stat ds;
    const char *wrong = nullptr;
    if (fstat(fd, &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)))
        wrong = "not a regular file or a FIFO";
    else if (stat(dirOf(target).c_str(), &ds) == 0 && sharedFolder(ds)) {
        if (st.st_uid != geteuid() && st.st_uid != ds.st_uid)
            wrong = "another user's file in a folder anyone may write";
        else if (S_ISREG(st.st_mode) && st.st_nlink > 1)
            // Another name for a file elsewhere, made by anyone: appending
            // would write into that file.
            wrong = "a file with other names, in a folder anyone may write";
    }
    if (wrong) {
        ::close(fd);
        return refuse(wrong);
    }
    fifo = S_ISFIFO(st.st_mode);
    return fd;
}

void schedule();

// Said once per failure: in the pane, on stderr and to the listener.
void tell(const std::string &text, bool failing) {
    addLine(text, wallNow());
    std::fprintf(stderr, "vantor: %s\n", text.c_str());
    schedule();
    if (g_listener) g_listener(text, failing);
}

void reportFailure(const std::string &text) {
    if (g.reported) return;
    g.reported = true;
    tell("log file " + visible(g.path) + ": " + text, true);
}

// Writes what is gathered in one go. Whole lines stay written; of a line
// cut by a short write, the part written is taken back (a file) or the
// rest is written first next time (a FIFO). 0, or why it stopped.
int writeOut() {
    sigset_t held, old, pending;
    bool pipeWas = false, sizeWas = false;
    if (g.holdSignals) {
        // A reader gone or the size limit reached is the write's error, not
        // the end of the console.
        sigemptyset(&held);
        sigaddset(&held, SIGPIPE);
        sigaddset(&held, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &held, &old);
        sigpending(&pending);
        pipeWas = sigismember(&pending, SIGPIPE) == 1;
        sizeWas = sigismember(&pending, SIGXFSZ) == 1;
    }
    size_t done = 0;
    int err = 0;
    while (done < g.out.size()) {
        ssize_t n = ::write(g.fd, g.out.data() + done, g.out.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (n == 0) {
            err = EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (g.holdSignals) {
        int raised = err == EPIPE && !pipeWas ? SIGPIPE : err == EFBIG && !sizeWas ? SIGXFSZ : 0;
        if (raised) {
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, raised);
            timespec now{};
            while (sigtimedwait(&one, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    if (!err) {
        g.out.clear();
        g.headCut = false;
        return 0;
    }
    if (done == 0) return err;
    size_t newline = g.out.rfind('\n', done - 1);
    size_t whole = newline == std::string::npos ? 0 : newline + 1;
    if (whole < done && !g.fifo) {
        struct stat st;
        off_t end = lseek(g.fd, 0, SEEK_CUR);
        if (end >= 0 && fstat(g.fd, &st) == 0 && st.st_size == end &&
            ftruncate(g.fd, end - static_cast<off_t>(done - whole)) == 0)
            done = whole;
    }
    g.headCut = done > whole;
    g.out.erase(0, done);
    return err;
}

// The file's name is gone (its folder removed, say): what is written would
// be lost, so the log holds its lines and makes the file anew once it can.
void fileRemoved() {
    ::close(g.fd);
    g.fd = -1;
    g.removed = true;
    g.failing = true;
    reportFailure("removed; its lines are held until it can be made again");
}

bool nameGone() {
    struct stat st;
    return !g.fifo && fstat(g.fd, &st) == 0 && st.st_nlink == 0;
}

void failed(int err) {
    g.failing = true;
    // A FIFO's reader that is slow for a moment is no failure while the
    // lines fit in what is held.
    if (err == EPIPE) reportFailure("no process reads it; its lines are held until one does");
    else if (err != EAGAIN) reportFailure(std::string("writing failed: ") + std::strerror(err) +
                                          "; its lines are held until it can be written");
    if (nameGone()) fileRemoved();
}

void recovered() {
    long lost = g.lost;
    g.failing = false;
    g.lost = 0;
    if (!g.reported) return;
    g.reported = false;
    std::string text = "log file writable again, " + std::to_string(lost) + (lost == 1 ? " line lost" : " lines lost");
    g.out += addLine(text, wallNow());
    g.out += '\n';
    if (int err = writeOut()) failed(err);
    std::fprintf(stderr, "vantor: %s\n", text.c_str());
    schedule();
    if (g_listener) g_listener(text, false);
}

// Once a second at most: whether the file's name is still there, or (when
// it went) whether it can be made again.
void lookAtName() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    if (now.tv_sec == g.checked) return;
    g.checked = now.tv_sec;
    if (!g.removed) {
        if (nameGone()) fileRemoved();
        return;
    }
    std::string why;
    bool fifo = false;
    int fd = openLog(g.path, why, fifo);
    if (fd < 0) return;
    g.fd = fd;
    g.fifo = fifo;
    g.removed = false;
    if (g.headCut) {
        // The start of that line went with the old file.
        size_t end = g.out.find('\n');
        g.out.erase(0, end == std::string::npos ? g.out.size() : end + 1);
        g.headCut = false;
        ++g.lost;
    }
}

void flushFile() {
    if (g.fd < 0 && !g.removed) {
        g.out.clear();
        return;
    }
    lookAtName();
    if (g.fd < 0 || g.out.empty()) return;
    if (int err = writeOut()) failed(err);
    else if (g.failing) recovered();
}

// A line for the file: gathered, or counted as lost when the file takes
// nothing and what is held is at its bound.
void toFile(const std::string &l) {
    if (g.fd < 0 && !g.removed) return;
    // Once a burst, a full hold tries the file first: room may be back.
    if (g.failing && g.out.size() + l.size() + 1 > kHeldBytes && !g.triedInBurst && g.fd >= 0) {
        g.triedInBurst = true;
        flushFile();
    }
    if (g.failing && g.out.size() + l.size() + 1 > kHeldBytes) {
        ++g.lost;
        if (!g.reported && !g.removed) reportFailure("its reader does not keep up; lines are lost until it does");
        return;
    }
    g.out += l;
    g.out += '\n';
    // A burst this large goes out now: what is gathered stays bounded where
    // no loop runs.
    if (!g.failing && g.out.size() >= kHeldBytes) flushFile();
}

void closeFile() {
    if (g.fd >= 0 || g.removed) {
        long unwritten = g.lost;
        for (char c : g.out) unwritten += c == '\n';
        if (unwritten > 0)
            std::fprintf(stderr, "vantor: log file %s: %ld %s not written\n", visible(g.path).c_str(), unwritten,
                         unwritten == 1 ? "line was" : "lines were");
        if (g.fd >= 0) ::close(g.fd);
    }
    g = LogFile{};
    g_file.clear();
}

void deferredFlush(void *) { flush(); }

void schedule() {
    if (g_posted) return;
    g_posted = PostDeferredCall(deferredFlush, nullptr) == 0;
    if (!g_posted && !g_flushing) flush();
}

}  // namespace

bool setFile(const std::string &path, std::string &why) {
    flush();
    closeFile();
    if (path.empty()) return true;
    bool fifo = false;
    int fd = openLog(path, why, fifo);
    if (fd < 0) return false;
    g.fd = fd;
    g.path = path;
    g.fifo = fifo;
    rlimit limit{};
    g.holdSignals = fifo || (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY);
    g_file = path;
    return true;
}

const std::string &file() { return g_file; }

void setPane(int panel, int control) {
    g_panel = panel;
    g_control = control;
    g_first = g_count = 0;
    g_shown = g_fresh = 0;
    if (panel >= 0) ResetTextBox(panel, control, "");
}

void setProblemListener(ProblemListener listener) { g_listener = std::move(listener); }

std::string timestamp() {
    std::string s;
    appendStamp(s, wallNow());
    return s;
}

std::string timestamp(double epochSeconds) {
    std::string s;
    appendStamp(s, fromSeconds(epochSeconds));
    return s;
}

void line(const std::string &text) {
    toFile(addLine(text, wallNow()));
    schedule();
}

void line(const std::string &text, double epochSeconds) {
    toFile(addLine(text, fromSeconds(epochSeconds)));
    schedule();
}

void flush() {
    if (g_flushing) return;
    g_flushing = true;
    g_posted = false;
    g.triedInBurst = false;
    flushFile();
    flushPane();
    g_flushing = false;
}

}  // namespace vantor::trafficlog
