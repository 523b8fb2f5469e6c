// The terminal's mode: one place puts it in (start) and one gives it back
// (end), on every way out. end() runs when the back end goes, and at the
// program's normal end (SIGINT and SIGTERM end the engine's loop, so they
// take that way). Every other signal whose default action ends the program
// gives the terminal back first, with async-signal-safe calls only, then
// ends the program as that signal does. Signals the program ignores or
// handles itself when the screen is taken are left alone; a fault (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL) is always caught, since nothing can go on from
// it anyway.
//
// While the screen is ours, what the program writes to stderr (a message of
// a library, say) would land in the middle of it: it goes into a pipe the
// loop reads, is kept in bounded memory (stderrkeep.hpp) and is written out
// once the terminal is given back.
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
#include <string>
#include <vector>

#include "backends/terminal/stderrkeep.hpp"
#include "backends/terminal/term.hpp"
// After our own headers: it defines names such as `columns` as macros.
#include <term.h>

namespace rte::term {

namespace {

// Signals whose default action ends the program (signal(7)), besides the
// engine's SIGINT and SIGTERM and the real-time signals (added at run time,
// their numbers are the C library's).
const int kEndingSignals[] = {
    SIGHUP, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
    SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
    SIGSYS,
};

bool isFault(int sig) { return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL; }

// What a signal handler needs, prepared while the terminal is set up.
struct Restore {
    volatile sig_atomic_t active = 0;
    termios shell {};
    bool haveShell = false;
    char escapes[256] = "";   // leaves attributes, keypad, mouse and the alternate screen
    size_t escapesLength = 0;
    int savedStderr = -1;     // the real stderr while fd 2 goes into the pipe
    int held = -1;            // the pipe's end we read
    size_t pipeSize = 0;
    volatile sig_atomic_t keeping = 0;  // the loop is feeding `kept` now
    StderrKeeper kept;
    bool caught[NSIG] = {};
    struct sigaction before[NSIG] {};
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

// Async-signal-safe: what the pipe holds, into the keeper.
void keepHeld() {
    if (g_restore.held < 0) return;
    g_restore.keeping = 1;
    char buf[4096];
    size_t total = 0;
    ssize_t n;
    // Bounded, in case a writer outside the program keeps on.
    while (total < 4 * g_restore.pipeSize + sizeof buf && (n = read(g_restore.held, buf, sizeof buf)) > 0) {
        g_restore.kept.feed(buf, static_cast<size_t>(n));
        total += static_cast<size_t>(n);
    }
    // A full pipe refuses writes: some may have been lost.
    if (g_restore.pipeSize && total >= g_restore.pipeSize) g_restore.kept.lost();
    g_restore.keeping = 0;
}

// Async-signal-safe: fd 2 back, and what was kept written to it. In a
// signal that came while the loop was feeding the keeper, what it had is
// written as it is.
void giveBackStderr() {
    if (g_restore.savedStderr < 0) return;
    dup2(g_restore.savedStderr, 2);
    close(g_restore.savedStderr);
    g_restore.savedStderr = -1;
    if (g_restore.held < 0) return;
    if (!g_restore.keeping) keepHeld();
    g_restore.kept.write(2);
    close(g_restore.held);
    g_restore.held = -1;
}

void onSignal(int sig) {
    if (g_restore.active) {
        g_restore.active = 0;
        // CAN first: it ends an escape sequence the screen was cut in.
        ssize_t n = write(1, "\030", 1);
        if (g_restore.escapesLength) n = write(1, g_restore.escapes, g_restore.escapesLength);
        (void)n;
        if (g_restore.haveShell) tcsetattr(0, TCSANOW, &g_restore.shell);
        giveBackStderr();
    }
    // Once this returns, the signal does what it would have done.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

// Called with every signal held back (start()), so that a signal the
// program handles itself, given back at once, is never missed.
void catchSignal(int sig) {
    if (sig <= 0 || sig >= NSIG || sig == SIGINT || sig == SIGTERM) return;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    struct sigaction &before = g_restore.before[sig];
    if (sigaction(sig, &sa, &before) != 0) return;
    bool own = (before.sa_flags & SA_SIGINFO) || before.sa_handler != SIG_DFL;
    if (own && !isFault(sig)) {
        sigaction(sig, &before, nullptr);
        return;
    }
    g_restore.caught[sig] = true;
}

// What was there before, unless the program has set its own since: one
// call a signal, and a second only to put the program's own back.
void releaseSignals() {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!g_restore.caught[sig]) continue;
        g_restore.caught[sig] = false;
        struct sigaction now {};
        if (sigaction(sig, &g_restore.before[sig], &now) == 0 &&
            ((now.sa_flags & SA_SIGINFO) || now.sa_handler != onSignal))
            sigaction(sig, &now, nullptr);
    }
}

void atProgramEnd() {
    if (g_session) g_session->end();
}

bool isUtf8Ctype() {
    const char *set = nl_langinfo(CODESET);
    return set && std::strcmp(set, "UTF-8") == 0;
}

// Text is shown as UTF-8 whatever the locale's character set: a locale that
// is not UTF-8 is replaced for character types only, by the same language
// in UTF-8 where that is installed, else by the C library's own UTF-8
// locale under either of its names, else by English's.
void useUtf8() {
    std::setlocale(LC_CTYPE, "");
    if (isUtf8Ctype()) return;
    std::string language;
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char *v = std::getenv(name); v && *v) {
            language = v;
            break;
        }
    language = language.substr(0, language.find_first_of(".@"));
    std::vector<std::string> candidates;
    if (!language.empty() && language != "C" && language != "POSIX")
        candidates = {language + ".UTF-8", language + ".utf8"};
    for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "en_US.utf8"}) candidates.push_back(name);
    for (const std::string &name : candidates)
        if (std::setlocale(LC_CTYPE, name.c_str()) && isUtf8Ctype()) return;
}

bool sameTerminal(int a, int b) {
    struct stat sa {}, sb {};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) && sa.st_rdev == sb.st_rdev;
}

// fd 2 into a pipe the loop reads. Neither end blocks: a writer finding the
// pipe full loses what it writes rather than stopping the program, whose
// own loop is the reader.
void holdStderr() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved < 0 || dup2(fds[1], 2) < 0) {
        if (saved >= 0) close(saved);
        close(fds[0]);
        close(fds[1]);
        return;
    }
    close(fds[1]);
    int size = fcntl(fds[0], F_GETPIPE_SZ);
    g_restore.pipeSize = size > 0 ? static_cast<size_t>(size) : 0;
    g_restore.kept.clear();
    g_restore.savedStderr = saved;
    g_restore.held = fds[0];
}

// Every signal held back for a scope: the terminal's mode is put in and
// taken out whole, a signal that comes meanwhile acting after it.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &before_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    sigset_t before_;
};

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
    if (!t || !*t) {
        why = "the terminal type is not known (TERM is not set)";
        return false;
    }
    if (std::strcmp(t, "dumb") == 0) {
        why = "TERM is \"dumb\", a terminal that cannot place text on its screen";
        return false;
    }
    return true;
}

// Keys the terminal's description may lack although the terminal sends
// them (the shifted arrows, Home, End and pages in the common xterm form):
// each is taught to curses unless the description names its sequence.
static void defineMissingKeys() {
    static const struct {
        const char *seq;
        int code;
    } kKeys[] = {
        {"\033[1;2A", KEY_SR},        {"\033[1;2B", KEY_SF},       {"\033[1;2C", KEY_SRIGHT},
        {"\033[1;2D", KEY_SLEFT},     {"\033[1;2H", KEY_SHOME},    {"\033[1;2F", KEY_SEND},
        {"\033[5;2~", KEY_SPREVIOUS}, {"\033[6;2~", KEY_SNEXT},    {"\033[H", KEY_HOME},
        {"\033[F", KEY_END},          {"\033OH", KEY_HOME},        {"\033OF", KEY_END},
        {"\033[1~", KEY_HOME},        {"\033[4~", KEY_END},        {"\033[7~", KEY_HOME},
        {"\033[8~", KEY_END},         {"\033[5~", KEY_PPAGE},      {"\033[6~", KEY_NPAGE},
    };
    for (const auto &k : kKeys)
        if (key_defined(k.seq) == 0) define_key(k.seq, k.code);
}

bool Session::start(std::string &why) {
    if (started_) return true;
    if (!usable(why)) return false;
    useUtf8();
    SignalsHeld held;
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
    nodelay(stdscr, TRUE);
    set_escdelay(25);
    startColours();
    screenTaken_ = false;

    g_restore.escapesLength = 0;
    g_restore.escapes[0] = 0;
    append(tigetstr(const_cast<char *>("sgr0")));
    append(tigetstr(const_cast<char *>("cnorm")));
    append(tigetstr(const_cast<char *>("rmkx")));
    if (tigetstr(const_cast<char *>("kmous")) && tigetstr(const_cast<char *>("kmous")) != reinterpret_cast<char *>(-1))
        append("\033[?1000l\033[?1002l\033[?1006l");
    append(tigetstr(const_cast<char *>("rmcup")));
    for (int sig : kEndingSignals) catchSignal(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) catchSignal(sig);

    if (isatty(2) && sameTerminal(1, 2)) holdStderr();
    g_restore.active = 1;
    return true;
}

void Session::takeScreen() {
    if (!started_ || screenTaken_) return;
    screenTaken_ = true;
    SignalsHeld held;
    keypad(stdscr, TRUE);
    defineMissingKeys();
    curs_set(0);
    mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED | BUTTON3_PRESSED | BUTTON3_RELEASED, nullptr);
    mouseinterval(0);
}

void Session::end() {
    if (!started_) return;
    started_ = false;
    SignalsHeld held;
    g_restore.active = 0;
    releaseSignals();
    mousemask(0, nullptr);
    curs_set(1);
    endwin();
    std::fflush(stdout);
    std::fflush(stderr);
    giveBackStderr();
    if (g_session == this) g_session = nullptr;
}

int Session::heldStderr() const { return started_ ? g_restore.held : -1; }

void Session::keepStderr() { keepHeld(); }

}  // namespace rte::term
