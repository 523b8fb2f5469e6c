// startup_window: how long a desktop program takes from its start until its
// first top-level window is mapped, and its peak memory (VmHWM) once it has
// settled, over several runs. Run it on an X display where nothing else
// maps windows (a private Xvfb: bench/run-startup.sh).
//
//   startup_window [--runs N] [--settle SECONDS] -- NAME PROGRAM [ARGS...] [-- NAME PROGRAM ...]
//
// Prints one line per program: the median and the best time to map, and
// the median and the largest peak memory.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Program {
    std::string name;
    std::vector<std::string> argv;
};

struct Run {
    double mapSeconds = -1;
    long peakKiB = -1;
};

long peakKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Waits for the next MapNotify of a child of the root window.
bool waitForMap(Display *d, Clock::time_point deadline) {
    for (;;) {
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == MapNotify && ev.xmap.event == DefaultRootWindow(d)) return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
    }
}

Run runOnce(Display *d, const Program &prog, double settle) {
    Run r;
    XSync(d, True);  // forget earlier events
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> args;
        for (auto &a : prog.argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (waitForMap(d, start + std::chrono::seconds(30)))
        r.mapSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Let it draw and settle, then read its peak.
    auto until = Clock::now() + std::chrono::duration<double>(settle);
    while (Clock::now() < until) {
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
        }
        usleep(10000);
    }
    r.peakKiB = peakKiB(pid);
    kill(pid, SIGTERM);
    for (int i = 0; i < 300 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) usleep(10000);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return r;
}

template <class T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? T{} : v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    int runs = 10;
    double settle = 1.0;
    std::vector<Program> programs;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--settle") && i + 1 < argc) settle = std::atof(argv[++i]);
        else {
            std::fprintf(stderr, "usage: startup_window [--runs N] [--settle S] -- NAME PROGRAM [ARGS] [-- ...]\n");
            return 2;
        }
    }
    while (i < argc) {
        ++i;  // "--"
        Program p;
        if (i < argc) p.name = argv[i++];
        for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) p.argv.push_back(argv[i]);
        if (p.argv.empty()) {
            std::fprintf(stderr, "startup_window: %s has no program\n", p.name.c_str());
            return 2;
        }
        programs.push_back(p);
    }
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "startup_window: cannot open the display\n");
        return 1;
    }
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);

    std::printf("%-10s %12s %12s %14s %14s\n", "program", "map median", "map best", "peak median", "peak largest");
    bool ok = true;
    for (auto &p : programs) {
        std::vector<double> times;
        std::vector<long> peaks;
        for (int k = 0; k < runs; ++k) {
            Run r = runOnce(d, p, settle);
            if (r.mapSeconds < 0) {
                std::fprintf(stderr, "startup_window: %s mapped no window\n", p.name.c_str());
                ok = false;
                break;
            }
            times.push_back(r.mapSeconds);
            peaks.push_back(r.peakKiB);
        }
        if (times.empty()) continue;
        std::printf("%-10s %9.1f ms %9.1f ms %10.1f MiB %10.1f MiB\n", p.name.c_str(), median(times) * 1000,
                    *std::min_element(times.begin(), times.end()) * 1000, median(peaks) / 1024.0,
                    *std::max_element(peaks.begin(), peaks.end()) / 1024.0);
        std::fflush(stdout);
    }
    XCloseDisplay(d);
    return ok ? 0 : 1;
}
