// The terminal's mode: one place puts it in (start) and one gives it back
// (end), on every way out. end() runs when the back end goes, and at the
// program's normal end (SIGINT and SIGTERM end the engine's loop, so they
// take that way); a crash signal gives the terminal back with
// async-signal-safe calls only, then goes on to do what it would have done.
//
// While the screen is ours, what the program writes to stderr (a serial
// error, say) would land in the middle of it; it is kept in a file and
// written out once the terminal is given back.
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backends/terminal/term.hpp"
// After our own headers: it defines names such as `columns` as macros.
#include <term.h>

namespace rte::term {

namespace {

const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGHUP};
constexpr int kCrashCount = sizeof kCrashSignals / sizeof kCrashSignals[0];

// What a crash handler needs, prepared while the terminal is set up.
struct Restore {
    volatile sig_atomic_t active = 0;
    termios shell {};
    bool haveShell = false;
    char escapes[256] = "";   // leaves attributes, keypad, mouse and the alternate screen
    size_t escapesLength = 0;
    int savedStderr = -1;     // the real stderr while fd 2 goes to `held`
    int held = -1;
    struct sigaction before[kCrashCount] {};
};
Restore g_restore;
Session *g_session = nullptr;

void append(const char *s) {
    if (!s || s == reinterpret_cast<const char *>(-1)) return;
    size_t n = std::strlen(s);
    if (g_restore.escapesLength + n >= sizeof g_restore.escapes) return;
    std::memcpy(g_restore.escapes + g_restore.escapesLength, s, n);
    g_restore.escapesLength += n;
    g_restore.escapes[g_restore.escapesLength] = 0;
}

// Async-signal-safe: fd 2 back, and what it held written to it.
void giveBackStderr() {
    if (g_restore.savedStderr < 0) return;
    dup2(g_restore.savedStderr, 2);
    close(g_restore.savedStderr);
    g_restore.savedStderr = -1;
    if (g_restore.held < 0) return;
    char buf[4096];
    lseek(g_restore.held, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(g_restore.held, buf, sizeof buf)) > 0)
        if (write(2, buf, static_cast<size_t>(n)) < 0) break;
    close(g_restore.held);
    g_restore.held = -1;
}

void onCrash(int sig) {
    if (g_restore.active) {
        g_restore.active = 0;
        if (g_restore.escapesLength) {
            ssize_t n = write(1, g_restore.escapes, g_restore.escapesLength);
            (void)n;
        }
        if (g_restore.haveShell) tcsetattr(0, TCSANOW, &g_restore.shell);
        giveBackStderr();
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void atProgramEnd() {
    if (g_session) g_session->end();
}

// Text is shown as UTF-8 whatever the locale's language; a locale that is
// not UTF-8 is replaced for character types only.
void useUtf8() {
    std::setlocale(LC_CTYPE, "");
    const char *set = nl_langinfo(CODESET);
    if (set && std::strcmp(set, "UTF-8") == 0) return;
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

bool sameTerminal(int a, int b) {
    struct stat sa {}, sb {};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) && sa.st_rdev == sb.st_rdev;
}

}  // namespace

MouseState &lastMouse() {
    static MouseState m;
    return m;
}

bool Session::usable(std::string &why) {
    if (!isatty(0) || !isatty(1)) {
        why = "standard input and output are not a terminal";
        return false;
    }
    const char *t = std::getenv("TERM");
    if (!t || !*t || std::strcmp(t, "dumb") == 0) {
        why = "the terminal type is not known (TERM is not set)";
        return false;
    }
    return true;
}

bool Session::start(std::string &why) {
    if (started_) return true;
    if (!usable(why)) return false;
    useUtf8();
    g_restore.haveShell = tcgetattr(0, &g_restore.shell) == 0;
    if (!newterm(nullptr, stdout, stdin)) {
        why = std::string("cannot use the terminal type \"") + std::getenv("TERM") + "\"";
        return false;
    }
    started_ = true;
    g_session = this;
    static bool registered = false;
    if (!registered) {
        std::atexit(atProgramEnd);
        registered = true;
    }
    cbreak();  // Ctrl-C stays a signal: the engine ends as on a closed window
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(25);
    curs_set(0);
    startColours();
    mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED | BUTTON3_PRESSED | BUTTON3_RELEASED, nullptr);
    mouseinterval(0);

    g_restore.escapesLength = 0;
    g_restore.escapes[0] = 0;
    append(tigetstr(const_cast<char *>("sgr0")));
    append(tigetstr(const_cast<char *>("cnorm")));
    append(tigetstr(const_cast<char *>("rmkx")));
    if (tigetstr(const_cast<char *>("kmous")) && tigetstr(const_cast<char *>("kmous")) != reinterpret_cast<char *>(-1))
        append("\033[?1000l\033[?1002l\033[?1006l");
    append(tigetstr(const_cast<char *>("rmcup")));
    struct sigaction sa {};
    sa.sa_handler = onCrash;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < kCrashCount; ++i) sigaction(kCrashSignals[i], &sa, &g_restore.before[i]);

    if (isatty(2) && sameTerminal(1, 2)) {
        char path[] = "/tmp/vqrte-stderr-XXXXXX";
        int fd = mkstemp(path);
        if (fd >= 0) {
            unlink(path);
            g_restore.savedStderr = dup(2);
            g_restore.held = fd;
            dup2(fd, 2);
        }
    }
    g_restore.active = 1;
    return true;
}

void Session::end() {
    if (!started_) return;
    started_ = false;
    g_restore.active = 0;
    for (int i = 0; i < kCrashCount; ++i) sigaction(kCrashSignals[i], &g_restore.before[i], nullptr);
    mousemask(0, nullptr);
    curs_set(1);
    endwin();
    std::fflush(stdout);
    std::fflush(stderr);
    giveBackStderr();
    if (g_session == this) g_session = nullptr;
}

}  // namespace rte::term
