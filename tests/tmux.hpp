// A real terminal for the terminal tests: a private tmux server (its own
// socket, killed at the end) runs one command in a window of a given size;
// keys go in with send-keys and the screen comes out with capture-pane.
// Every wait polls the screen against a deadline, so a test fails rather
// than hangs.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vqtest {

// A word for the shell, quoted.
inline std::string shellWord(const std::string &s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out.push_back(c);
    }
    return out + "'";
}

// What a shell command writes on stdout.
inline std::string commandOutput(const std::string &cmd) {
    std::string out;
    FILE *f = popen(cmd.c_str(), "r");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
    return out;
}

class Tmux {
public:
    Tmux() { socket_ = freshSocket(); }
    ~Tmux() { stop(); }
    // Ends the server and whatever runs in it.
    void stop() { std::system((base() + " kill-server >/dev/null 2>&1").c_str()); }
    Tmux(const Tmux &) = delete;
    Tmux &operator=(const Tmux &) = delete;

    static bool available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

    // Runs `command` (a shell command) in a window of cols x rows.
    bool start(const std::string &command, int cols, int rows) {
        // A server just told to end may still hold its socket: a new one
        // gets a socket of its own.
        stop();
        socket_ = freshSocket();
        std::string cmd = base() + " -f /dev/null new-session -d -x " + std::to_string(cols) + " -y " +
                          std::to_string(rows) + " " + shellWord(command);
        return std::system(cmd.c_str()) == 0;
    }

    // Keys by tmux's names (Tab, BTab, Enter, Escape, Up, C-c, ...) or text.
    void keys(const std::vector<std::string> &names) {
        std::string cmd = base() + " send-keys";
        for (auto &k : names) cmd += " " + shellWord(k);
        std::system(cmd.c_str());
    }
    void key(const std::string &name) { keys({name}); }
    // Text typed as it is, not read as key names.
    void type(const std::string &text) { std::system((base() + " send-keys -l " + shellWord(text)).c_str()); }

    // The screen as text, one line a row; with `attributes`, with the
    // escape sequences of colours and video attributes.
    std::string screen(bool attributes = false) {
        return commandOutput(base() + " capture-pane -p" + (attributes ? " -e" : "") + " 2>/dev/null");
    }
    // The pane and its history, the rows a long line wrapped into joined.
    std::string history() { return commandOutput(base() + " capture-pane -p -J -S - 2>/dev/null"); }
    std::string row(int y) {
        std::string s = screen();
        size_t pos = 0;
        for (int i = 0; i < y && pos != std::string::npos; ++i) {
            pos = s.find('\n', pos);
            if (pos != std::string::npos) ++pos;
        }
        if (pos == std::string::npos) return "";
        return s.substr(pos, s.find('\n', pos) - pos);
    }
    // A tmux format of the pane (#{cursor_x}, #{alternate_on}, ...).
    std::string format(const std::string &f) {
        std::string out = commandOutput(base() + " display -p " + shellWord(f) + " 2>/dev/null");
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }
    void resize(int cols, int rows) {
        std::system((base() + " resize-window -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
                     " >/dev/null 2>&1").c_str());
    }

    // Polls until the screen satisfies `ok`; false at the deadline.
    bool waitFor(const std::function<bool(const std::string &)> &ok, double seconds = 15, bool attributes = false) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (ok(screen(attributes))) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }
    bool waitForText(const std::string &text, double seconds = 15) {
        return waitFor([&](const std::string &s) { return s.find(text) != std::string::npos; }, seconds);
    }
    bool waitWithout(const std::string &text, double seconds = 15) {
        return waitFor([&](const std::string &s) { return s.find(text) == std::string::npos; }, seconds);
    }

private:
    std::string base() const { return "tmux -L " + socket_; }
    static std::string freshSocket() {
        static int serial = 0;
        return "vqterm-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    }
    std::string socket_;
};

}  // namespace vqtest
