// A private X server (Xvfb) for the desktop tests, and what they do through
// it as an operator would: screenshots, mouse clicks and keys (xdotool).
// Every wait has a deadline, so a test fails rather than hangs.
#pragma once

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "child.hpp"

namespace vqtest {

inline bool haveProgram(const std::string &name) {
    std::string cmd = "command -v " + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

struct Rgb {
    int r, g, b;
    int luma() const { return (299 * r + 587 * g + 114 * b) / 1000; }
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    bool empty() const { return rgb.empty(); }
    Rgb at(int x, int y) const {
        size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    // The pixels of a rectangle, row by row, for comparing two areas.
    std::vector<unsigned char> area(int x, int y, int w, int h) const {
        std::vector<unsigned char> out;
        for (int j = y; j < y + h; ++j)
            out.insert(out.end(), rgb.begin() + (static_cast<size_t>(j) * width + x) * 3,
                       rgb.begin() + (static_cast<size_t>(j) * width + x + w) * 3);
        return out;
    }
    int darkPixels(int x, int y, int w, int h, int below) const {
        int n = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                if (at(i, j).luma() < below) ++n;
        return n;
    }
};

// Reads a binary PPM (P6, maxval 255).
inline Image parsePpm(const std::string &data) {
    Image img;
    size_t pos = 0;
    auto token = [&]() -> std::string {
        while (pos < data.size()) {
            if (data[pos] == '#') {
                while (pos < data.size() && data[pos] != '\n') ++pos;
            } else if (std::isspace(static_cast<unsigned char>(data[pos]))) {
                ++pos;
            } else {
                break;
            }
        }
        size_t start = pos;
        while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
        return data.substr(start, pos - start);
    };
    if (token() != "P6") return img;
    int w = std::atoi(token().c_str()), h = std::atoi(token().c_str()), max = std::atoi(token().c_str());
    ++pos;
    if (w <= 0 || h <= 0 || max != 255 || data.size() < pos + static_cast<size_t>(w) * h * 3) return img;
    img.width = w;
    img.height = h;
    img.rgb.assign(data.begin() + pos, data.begin() + pos + static_cast<size_t>(w) * h * 3);
    return img;
}

// Keeps a screenshot as a PPM file in $VQ_SCREENSHOT_DIR, when that is set,
// for a person to look at.
inline void keepScreenshot(const Image &img, const std::string &name) {
    const char *dir = std::getenv("VQ_SCREENSHOT_DIR");
    if (!dir || !*dir || img.empty()) return;
    std::string path = std::string(dir) + "/" + name + ".ppm";
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fprintf(f, "P6\n%d %d\n255\n", img.width, img.height);
        std::fwrite(img.rgb.data(), 1, img.rgb.size(), f);
        std::fclose(f);
    }
}

// Runs a program to its end (ended at the deadline) and returns its stdout,
// and its exit status in *status (-1 when it had to be ended).
inline std::string capture(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                           double seconds, int *status = nullptr) {
    Child c;
    if (!c.start(argv, env, true)) return "";
    std::string out = c.readAll(seconds);
    int st = c.waitExit(10);
    if (status) *status = st;
    c.stop();
    return out;
}

class XServer {
public:
    XServer() = default;
    ~XServer() { stop(); }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    // Starts Xvfb on a free display; false with `why` when it cannot.
    bool start(std::string &why) {
        for (const char *p : {"Xvfb", "xdotool", "xmodmap", "import"})
            if (!haveProgram(p)) {
                why = std::string(p) + " is not installed (tools/setup-debian.sh installs it)";
                return false;
            }
        int fdPipe[2];
        if (pipe(fdPipe) != 0) return why = "pipe failed", false;
        pid_ = fork();
        if (pid_ == 0) {
            close(fdPipe[0]);
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
            std::string fd = std::to_string(fdPipe[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fdPipe[1]);
        std::string number;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fdPipe[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buf[32];
            ssize_t n = read(fdPipe[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, n);
        }
        close(fdPipe[0]);
        if (number.find('\n') == std::string::npos) {
            why = "Xvfb did not start";
            stop();
            return false;
        }
        display_ = ":" + number.substr(0, number.find('\n'));
        return true;
    }

    void stop() {
        if (pid_ > 0) {
            vqtest::signalProcess(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    const std::string &display() const { return display_; }
    std::string env() const { return "DISPLAY=" + display_; }

    // xdotool with these arguments; its stdout.
    std::string xdotool(std::vector<std::string> args) const {
        args.insert(args.begin(), "xdotool");
        // Window names are UTF-8; its patterns must be read as such.
        return capture(args, {env(), "LC_ALL=C.UTF-8"}, 20);
    }
    void click(int x, int y) const {
        xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    }
    void key(const std::string &keys) const { xdotool({"key", keys}); }
    void type(const std::string &text) const { xdotool({"type", "--delay", "20", text}); }

    // Puts keysyms on spare keycodes, so that typing them needs no change of
    // the keyboard map while keys are on their way (which can lose keys).
    void mapKeys(const std::vector<std::pair<int, std::string>> &keys) const {
        std::vector<std::string> args{"xmodmap"};
        for (auto &[code, sym] : keys) {
            args.push_back("-e");
            args.push_back("keycode " + std::to_string(code) + " = " + sym);
        }
        capture(args, {env()}, 20);
    }

    Image screenshot() const { return parsePpm(capture({"import", "-window", "root", "-depth", "8", "ppm:-"}, {env()}, 20)); }

    // Ids of the mapped windows named `name` exactly.
    std::vector<std::string> windowsNamed(const std::string &name) const {
        std::vector<std::string> found;
        std::string ids = xdotool({"search", "--onlyvisible", "--name", ""});
        size_t pos = 0;
        while (pos < ids.size()) {
            size_t end = ids.find('\n', pos);
            if (end == std::string::npos) end = ids.size();
            std::string id = ids.substr(pos, end - pos);
            pos = end + 1;
            if (id.empty()) continue;
            std::string n = xdotool({"getwindowname", id});
            if (!n.empty() && n.back() == '\n') n.pop_back();
            if (n == name) found.push_back(id);
        }
        return found;
    }
    // The id of a mapped window of that name, waiting up to `seconds`.
    std::string waitForWindow(const std::string &name, double seconds = 20) const {
        std::vector<std::string> found;
        waitFor([&] { return !(found = windowsNamed(name)).empty(); }, seconds);
        return found.empty() ? std::string() : found.front();
    }
    // Where a window is on the screen.
    bool geometry(const std::string &id, int &x, int &y) const {
        std::string g = xdotool({"getwindowgeometry", "--shell", id});
        size_t px = g.find("X="), py = g.find("Y=");
        if (px == std::string::npos || py == std::string::npos) return false;
        x = std::atoi(g.c_str() + px + 2);
        y = std::atoi(g.c_str() + py + 2);
        return true;
    }
    // What a window manager does for the window's close box: sends it
    // WM_DELETE_WINDOW. Xlib is loaded at run time, as the tests do not link it.
    bool closeWindow(const std::string &id) const {
        void *x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!x11) return false;
        auto open = reinterpret_cast<Display *(*)(const char *)>(dlsym(x11, "XOpenDisplay"));
        auto atom = reinterpret_cast<Atom (*)(Display *, const char *, Bool)>(dlsym(x11, "XInternAtom"));
        auto send = reinterpret_cast<Status (*)(Display *, Window, Bool, long, XEvent *)>(dlsym(x11, "XSendEvent"));
        auto sync = reinterpret_cast<int (*)(Display *, Bool)>(dlsym(x11, "XSync"));
        auto close = reinterpret_cast<int (*)(Display *)>(dlsym(x11, "XCloseDisplay"));
        bool ok = false;
        if (open && atom && send && sync && close)
            if (Display *d = open(display_.c_str())) {
                XEvent ev{};
                ev.xclient.type = ClientMessage;
                ev.xclient.window = std::strtoul(id.c_str(), nullptr, 10);
                ev.xclient.message_type = atom(d, "WM_PROTOCOLS", False);
                ev.xclient.format = 32;
                ev.xclient.data.l[0] = static_cast<long>(atom(d, "WM_DELETE_WINDOW", False));
                ev.xclient.data.l[1] = CurrentTime;
                ok = send(d, ev.xclient.window, False, NoEventMask, &ev) != 0;
                sync(d, False);
                close(d);
            }
        dlclose(x11);
        return ok;
    }
    bool windowGone(const std::string &name, double seconds = 20) const {
        return waitFor([&] { return windowsNamed(name).empty(); }, seconds);
    }
    // Screenshots until `ok` holds for one; the last one taken.
    Image waitForScreen(const std::function<bool(const Image &)> &ok, double seconds = 20) const {
        Image shot;
        waitFor([&] {
            shot = screenshot();
            return !shot.empty() && ok(shot);
        }, seconds);
        return shot;
    }

    // Polls `done` until it holds or the deadline passes.
    static bool waitFor(const std::function<bool()> &done, double seconds) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done();
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace vqtest
