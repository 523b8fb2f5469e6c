// The console in a terminal, beside a minimal curses program (terminal_floor)
// in one run, each on a pseudo-terminal of 80x24. The same minimal program
// linked with the C++ run-time (terminal_floor_cxx), as every program of
// this project is, shows what the language's run-time costs by itself; the
// same loading the console's libraries (terminal_floor_libs), what loading
// them costs, apart from what the console does:
//
//   start     time from start to the first full screen (the Quit button,
//             drawn last, has arrived), median of the runs; goal at most
//             1.5 times the floor's
//   cpu       processor time of the whole run (start, first screen, end),
//             median of the runs: no goal, but steadier than the times on
//             a busy machine, where waiting for a processor stretches them
//   memory    peak resident memory of the process, median of the runs;
//             goal at most 2 times the floor's with the C++ run-time
//             (a program of this project has that run-time whatever it
//             does)
//   reply     bytes written to the terminal when a reply changes one node
//             (its cell and the Received display); goal under 64. Also
//             with the message the console shows for a reply, up and
//             answered.
//
// The reply is measured in a child that loads the console's main panel with
// the engine (the console's module is linked in for its callbacks) and
// makes the change a reply makes, as the reception callback does.
//
//   bench_console_terminal [RUNS]       (default 10)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Vantor.h"
#include "rte.h"

#ifndef VQ_BIN_DIR
#define VQ_BIN_DIR "."
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Output of a terminal program with its escape sequences left out.
class ScreenText {
public:
    void feed(const char *p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            char c = p[i];
            // ESC [ ... final byte, ESC ( X and ESC ) X, ESC and one byte.
            if (state_ == 1) state_ = c == '[' ? 2 : (c == '(' || c == ')') ? 3 : 0;
            else if (state_ == 2) state_ = (c >= 0x40 && c <= 0x7e) ? 0 : 2;
            else if (state_ == 3) state_ = 0;
            else if (c == '\033') state_ = 1;
            else text_.push_back(c);
        }
    }
    bool has(const char *s) const { return text_.find(s) != std::string::npos; }

private:
    std::string text_;
    int state_ = 0;
};

pid_t startOnPty(int &master, const std::vector<std::string> &argv) {
    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = 80;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("VQ_HEADLESS");
        std::vector<char *> args;
        for (auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Reads what the terminal gets until `until` holds or nothing comes for
// `quietMs`; returns the bytes read.
size_t drain(int master, ScreenText *screen, const char *until, int quietMs) {
    size_t total = 0;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, quietMs) <= 0) return total;
        char buf[8192];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return total;
        total += static_cast<size_t>(n);
        if (screen) {
            screen->feed(buf, static_cast<size_t>(n));
            if (until && screen->has(until)) return total;
        }
    }
}

struct Start {
    double seconds = -1;
    double cpuSeconds = -1;
    long peakKiB = -1;
};

Start measureStart(const std::vector<std::string> &argv) {
    Start s;
    int master = -1;
    auto t0 = Clock::now();
    pid_t pid = startOnPty(master, argv);
    if (pid < 0) return s;
    ScreenText screen;
    drain(master, &screen, "Quit", 10000);
    if (screen.has("Quit")) s.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (write(master, "q", 1) != 1) kill(pid, SIGTERM);
    drain(master, nullptr, nullptr, 200);
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) == pid) {
        s.peakKiB = ru.ru_maxrss;
        s.cpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                       static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    }
    close(master);
    return s;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// The child: the console's main panel in the terminal, then one reply's
// change when the parent says so.
[[noreturn]] void replyChild(int ready, int go) {
    setenv("VQ_BACKEND", "terminal", 1);
    char name[] = "vantor";
    char *argv[] = {name, nullptr};
    if (InitCVIRTE(0, argv, 0) == 0) _exit(2);
    std::string uir = std::string(VQ_BIN_DIR) + "/Vantor.uir";
    main_panel = LoadPanel(0, uir.c_str(), MAINPANEL);
    if (main_panel < 0) _exit(3);
    DisplayPanel(main_panel);
    ProcessSystemEvents();
    char b = 'r';
    if (write(ready, &b, 1) != 1 || read(go, &b, 1) != 1) _exit(4);
    // Node 72 answers "on": its picture and the Received display change;
    // then node 73, with the message the console shows for every reply,
    // answered from the keyboard.
    SetCtrlAttribute(main_panel, 202 - 72, ATTR_CTRL_VAL, 1);
    SetCtrlAttribute(main_panel, MAINPANEL_RECEIVED, ATTR_CTRL_VAL, "0722");
    ProcessSystemEvents();
    if (write(ready, &b, 1) != 1 || read(go, &b, 1) != 1) _exit(4);
    MessagePopup("PicRing", "i = 72 val = 2");
    SetCtrlAttribute(main_panel, 202 - 73, ATTR_CTRL_VAL, 1);
    SetCtrlAttribute(main_panel, MAINPANEL_RECEIVED, ATTR_CTRL_VAL, "0732");
    ProcessSystemEvents();
    if (write(ready, &b, 1) != 1 || read(go, &b, 1) != 1) _exit(4);
    _exit(0);
}

struct ReplyBytes {
    long alone = -1, withMessage = -1;
};

ReplyBytes measureReply() {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return {};
    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = 80;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        replyChild(ready[1], go[0]);
    }
    char b;
    ScreenText screen;
    ReplyBytes bytes;
    pollfd p{ready[0], POLLIN, 0};
    // The first screen, then the reply's change, each read to its end.
    auto step = [&]() -> size_t {
        size_t n = 0;
        while (poll(&p, 1, 0) == 0) n += drain(master, &screen, nullptr, 20);
        if (read(ready[0], &b, 1) != 1) return 0;
        return n + drain(master, &screen, nullptr, 200);
    };
    step();
    if (write(go[1], "g", 1) == 1) bytes.alone = static_cast<long>(step());
    if (write(go[1], "g", 1) == 1) {
        // The message up (its title drawn), then Enter answers it.
        size_t n = drain(master, &screen, nullptr, 300);
        if (write(master, "\r", 1) == 1) bytes.withMessage = static_cast<long>(n + step());
    }
    if (write(go[1], "g", 1) != 1) kill(pid, SIGTERM);
    drain(master, nullptr, nullptr, 200);
    waitpid(pid, nullptr, 0);
    close(master);
    return bytes;
}

}  // namespace

int main(int argc, char **argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::string bin = VQ_BIN_DIR;
    struct Subject {
        const char *name;
        std::vector<std::string> argv;
        std::vector<double> times, peaks, cpu;
    } subjects[] = {{"floor", {bin + "/terminal_floor"}, {}, {}},
                    {"vantor", {bin + "/vantor", "--terminal"}, {}, {}},
                    {"floor+C++", {bin + "/terminal_floor_cxx"}, {}, {}},
                    {"floor+libs", {bin + "/terminal_floor_libs"}, {}, {}}};
    for (int r = 0; r < runs; ++r)
        for (auto &s : subjects) {
            Start m = measureStart(s.argv);
            if (m.seconds < 0) {
                std::fprintf(stderr, "%s did not show its first screen\n", s.name);
                return 1;
            }
            s.times.push_back(m.seconds * 1000);
            s.peaks.push_back(static_cast<double>(m.peakKiB));
            s.cpu.push_back(m.cpuSeconds * 1000);
        }
    std::printf("%d runs each on an 80x24 pseudo-terminal (medians)\n", runs);
    double floorMs = median(subjects[0].times), floorKiB = median(subjects[0].peaks);
    double vantorMs = median(subjects[1].times), vantorKiB = median(subjects[1].peaks);
    double cxxKiB = median(subjects[2].peaks);
    std::printf("first full screen: floor %.1f ms, vantor %.1f ms: %.2fx (goal <= 1.5x)\n", floorMs, vantorMs,
                vantorMs / floorMs);
    std::printf("peak memory:       floor+C++ %.0f KiB, vantor %.0f KiB: %.2fx (goal <= 2x); floor %.0f KiB: %.2fx\n",
                cxxKiB, vantorKiB, vantorKiB / cxxKiB, floorKiB, vantorKiB / floorKiB);
    std::printf("processor time:   ");
    for (size_t i = 0; i < sizeof subjects / sizeof subjects[0]; ++i)
        std::printf("%s %s %.1f ms", i ? "," : "", subjects[i].name, median(subjects[i].cpu));
    std::printf("\n");
    for (size_t i = 2; i < sizeof subjects / sizeof subjects[0]; ++i) {
        double ms = median(subjects[i].times), kib = median(subjects[i].peaks);
        std::printf("%-11s %.1f ms, %.0f KiB (%.2fx, %.2fx of the floor); vantor beside it: %.2fx, %.2fx\n",
                    subjects[i].name, ms, kib, ms / floorMs, kib / floorKiB, vantorMs / ms, vantorKiB / kib);
    }
    ReplyBytes reply = measureReply();
    std::printf("one reply, one node: %ld bytes to the terminal (goal < 64); with the message for the reply "
                "shown and answered: %ld bytes\n",
                reply.alone, reply.withMessage);
    return 0;
}
