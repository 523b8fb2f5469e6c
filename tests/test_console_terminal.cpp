// The console in a real terminal (tmux) against the gateway simulator: the
// node grid in 80x24, the port form, marking nodes with the keyboard, On
// and Off and the replies' cells, popups, a smaller terminal and a resize,
// and the terminal given back on every way out.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testutil.hpp"
#include "tmux.hpp"

namespace vqtest {
namespace {

const std::string kBin = VQ_BIN_DIR;

// The gateway simulator on a link in `dir`; the link once it is ready.
class Gateway {
public:
    bool start(const std::string &link, const std::string &third) {
        int out[2];
        if (pipe(out) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::string bin = kBin + "/gatewaysim";
            execl(bin.c_str(), bin.c_str(), "--link", link.c_str(), "--third", third.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string got;
        pollfd p{out[0], POLLIN, 0};
        while (got.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
            char buf[256];
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        close(out[0]);
        return got.rfind(link, 0) == 0;
    }
    ~Gateway() {
        if (pid_ > 0) {
            vqtest::signalProcess(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

// Whether `text` is shown in reverse video (the focus of a field or
// button) on a screen captured with its escape sequences.
bool reversed(const std::string &withEscapes, const std::string &text) {
    std::string plain;
    std::vector<bool> reverse;
    bool on = false;
    for (size_t i = 0; i < withEscapes.size(); ++i) {
        if (withEscapes[i] == '\033' && i + 1 < withEscapes.size() && withEscapes[i + 1] == '[') {
            size_t end = withEscapes.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
            if (end == std::string::npos) break;
            if (withEscapes[end] == 'm') {
                std::string params = withEscapes.substr(i + 2, end - i - 2);
                size_t pos = 0;
                do {
                    size_t semi = params.find(';', pos);
                    std::string p = params.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
                    if (p.empty() || p == "0") on = false;
                    else if (p == "7") on = true;
                    else if (p == "27") on = false;
                    pos = semi == std::string::npos ? std::string::npos : semi + 1;
                } while (pos != std::string::npos);
            }
            i = end;
            continue;
        }
        plain.push_back(withEscapes[i]);
        reverse.push_back(on);
    }
    for (size_t at = plain.find(text); at != std::string::npos; at = plain.find(text, at + 1)) {
        bool all = true;
        for (size_t k = at; k < at + text.size(); ++k) all = all && reverse[k];
        if (all) return true;
    }
    return false;
}

// One node row of the grid as drawn: "NNNg" for 20 nodes; ◌ is a node
// never heard from.
std::string gridRow(int row, const char *glyph = "◌") {
    std::string s;
    for (int n = row * 20 + 1; n <= row * 20 + 20; ++n) {
        char num[12];
        std::snprintf(num, sizeof num, "%03d", n);
        s += num;
        s += glyph;
    }
    return s;
}

// Whether a process ignores a signal (which then ends nothing).
bool ignores(pid_t pid, int sig) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("SigIgn:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

class ConsoleInTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Tmux::available()) GTEST_SKIP() << "tmux is not installed";
        // The port list offers the simulators of the user's private link
        // folder: the console's runtime folder is the test's own.
        ASSERT_EQ(mkdir(dir.file("vantor").c_str(), 0700), 0);
        link = dir.file("vantor/gw");
        ASSERT_TRUE(gateway.start(link, "7"));
    }

    // Starts the console as over SSH: no display, a terminal. The shell
    // around it keeps the terminal's settings before and after, and the
    // console's exit status.
    void startConsole(int cols, int rows, const std::string &args = "", const std::string &env = "") {
        std::string d = dir.path();
        dir.write("run.sh",
                  "trap : INT QUIT\n"
                  "ulimit -c 0\n"
                  "stty -g > " + d + "/before\n"
                  "sh -c 'echo $$ > " + d + "/pid; exec \"$@\"' sh env -u DISPLAY -u WAYLAND_DISPLAY -u VQ_HEADLESS "
                  "-u VQ_BACKEND TMPDIR=" + d + " XDG_RUNTIME_DIR=" + d + " XDG_CONFIG_HOME=" + d + " " + env + " " + kBin + "/vantor " + args + "\n"
                  "echo \"vantor ended: $?\"\n"
                  "stty -g > " + d + "/after\n"
                  "exec cat\n");
        ASSERT_TRUE(tmux.start("sh " + dir.file("run.sh"), cols, rows));
    }

    pid_t consolePid() {
        for (int i = 0; i < 300; ++i) {
            std::ifstream f(dir.file("pid"));
            int pid = 0;
            if (f >> pid && pid > 0) return pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    bool gridShown() { return tmux.waitForText(gridRow(9)); }

    // Presses Tab until `focused` holds for the screen (with attributes).
    // Until the screen and the cursor stay as they are for a moment: a
    // slow console may draw one change in more than one write.
    void settle() {
        std::string last = tmux.screen(true) + tmux.format("#{cursor_y} #{cursor_x}");
        for (int i = 0; i < 40; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::string now = tmux.screen(true) + tmux.format("#{cursor_y} #{cursor_x}");
            if (now == last) return;
            last = now;
        }
    }

    bool tabUntil(const std::function<bool(const std::string &)> &focused) {
        for (int i = 0; i < 40; ++i) {
            std::string before = tmux.screen(true);
            if (focused(before)) return true;
            tmux.key("Tab");
            tmux.waitFor([&](const std::string &s) { return s != before; }, 2, true);
            settle();
        }
        return false;
    }

    // The console has ended with `status`, and the terminal is as it was:
    // the shell's screen with the cursor shown, the keypad and the mouse
    // reporting off, and the line settings of before (canonical mode and
    // echo among them).
    void expectEndedAndRestored(int status) {
        ASSERT_TRUE(tmux.waitForText("vantor ended: " + std::to_string(status)))
            << tmux.screen();
        EXPECT_EQ(tmux.format("#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag}"), "0 1 0 0");
        EXPECT_EQ(tmux.format("#{mouse_standard_flag} #{mouse_any_flag} #{mouse_sgr_flag}"), "0 0 0");
        EXPECT_TRUE(tmux.waitFor([&](const std::string &) { return !readFile(dir.file("after")).empty(); }));
        EXPECT_EQ(readFile(dir.file("before")), readFile(dir.file("after")));
        EXPECT_EQ(tmux.screen().find("001◌"), std::string::npos) << "the console's screen is still up";
    }

    // Whether the caret stands in the typed reply's field, left of the
    // Read button.
    std::function<bool(const std::string &)> inReplyField() {
        return [this](const std::string &) {
            int flag = 0, y = -1, x = -1;
            std::sscanf(tmux.format("#{cursor_flag} #{cursor_y} #{cursor_x}").c_str(), "%d %d %d", &flag, &y, &x);
            return flag == 1 && y == 15 && x < 30;
        };
    }

    void openPort() {
        tmux.key("p");
        ASSERT_TRUE(tmux.waitForText("Port configuration")) << tmux.screen();
        tmux.key("o");
        ASSERT_TRUE(tmux.waitWithout("Port configuration")) << tmux.screen();
    }

    void quit() {
        tmux.key("q");
        expectEndedAndRestored(0);
    }

    void answerPopup(const std::string &text) {
        ASSERT_TRUE(tmux.waitForText(text)) << tmux.screen();
        tmux.key("Enter");
        ASSERT_TRUE(tmux.waitWithout(text)) << tmux.screen();
    }

    TempDir dir;
    std::string link;
    Gateway gateway;
    Tmux tmux;
};

TEST_F(ConsoleInTerminal, OperatesTheNodesFromTheKeyboard) {
    startConsole(80, 24);
    ASSERT_TRUE(gridShown()) << tmux.screen();
    for (int r = 0; r < 10; ++r) EXPECT_EQ(tmux.row(r), gridRow(r)) << "grid row " << r;
    std::string s = tmux.screen();
    EXPECT_NE(s.find("[ Port... ]"), std::string::npos) << s;
    EXPECT_NE(s.find("Quit"), std::string::npos) << s;
    // The check box names all it covers, whole at 80 columns.
    EXPECT_NE(s.find("[x] Message for every reply, Read, Reset"), std::string::npos) << s;

    // The port form, its first port the simulator's, opened with its button's letter.
    tmux.key("p");
    ASSERT_TRUE(tmux.waitForText("Port configuration")) << tmux.screen();
    EXPECT_NE(tmux.screen().find(link), std::string::npos) << tmux.screen();
    // The entry for a server's address, in sight within 24 rows.
    EXPECT_NE(tmux.screen().find("\u2502  Address "), std::string::npos) << tmux.screen();
    tmux.key("o");
    ASSERT_TRUE(tmux.waitWithout("Port configuration")) << tmux.screen();

    // Control mode from the drop-down list.
    ASSERT_TRUE(tabUntil([](const std::string &e) { return reversed(e, "Monitor"); })) << tmux.screen();
    tmux.key("Enter");
    ASSERT_TRUE(tmux.waitForText("Control"));
    tmux.keys({"Down", "Enter"});
    ASSERT_TRUE(tmux.waitForText("[  On  ]")) << tmux.screen();

    // Up into the grid (node 181), up to node 1, then nodes 7, 8 and 12 marked.
    tmux.keys({"Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up"});
    ASSERT_TRUE(tmux.waitFor([&](const std::string &) { return tmux.format("#{cursor_y} #{cursor_x}") == "0 3"; }))
        << tmux.format("#{cursor_y} #{cursor_x}");
    tmux.keys({"Right", "Right", "Right", "Right", "Right", "Right", "Space", "Right", "Space", "Right", "Right",
               "Right", "Right", "Space"});
    ASSERT_TRUE(tmux.waitForText("007◍008◍")) << tmux.screen();
    EXPECT_NE(tmux.row(0).find("012◍"), std::string::npos) << tmux.row(0);

    // On: one reply a node, each with its popup (the title's Hangul whole);
    // node 7 answers with the third state.
    tmux.key("o");
    ASSERT_TRUE(tmux.waitForText("i = 6 val = 4")) << tmux.screen();
    EXPECT_NE(tmux.screen().find(" PicRing의 값 "), std::string::npos) << tmux.screen();
    answerPopup("i = 6 val = 4");
    answerPopup("i = 7 val = 2");
    answerPopup("i = 11 val = 2");
    ASSERT_TRUE(tmux.waitForText("007▲008●")) << tmux.screen();
    EXPECT_NE(tmux.row(0).find("012●"), std::string::npos) << tmux.row(0);

    // Off for nodes 12 and 8, marked again (the cursor is on node 12).
    tmux.keys({"Space", "Left", "Left", "Left", "Left", "Space"});
    ASSERT_TRUE(tmux.waitForText("008◉")) << tmux.screen();
    tmux.key("f");
    answerPopup("i = 7 val = 3");
    answerPopup("i = 11 val = 3");
    ASSERT_TRUE(tmux.waitForText("007▲008○")) << tmux.screen();
    EXPECT_NE(tmux.row(0).find("012○"), std::string::npos) << tmux.row(0);

    // A click where the terminal reports it (an X10 mouse report, press and
    // release of the left button on node 20's glyph) marks the node.
    tmux.type("\033[M p!\033[M#p!");
    ASSERT_TRUE(tmux.waitForText("020◍")) << tmux.screen();

    quit();
}

// Nodes 1 to 20 marked in a few keys: up into the grid, Page Up to its
// first row, Home to node 1, Shift-End to node 20 marking each node.
TEST_F(ConsoleInTerminal, MarksARowOfNodesWithShiftEnd) {
    startConsole(80, 24);
    ASSERT_TRUE(gridShown()) << tmux.screen();
    openPort();
    ASSERT_TRUE(tabUntil([](const std::string &e) { return reversed(e, "Monitor"); })) << tmux.screen();
    tmux.key("Enter");
    ASSERT_TRUE(tmux.waitForText("Control"));
    tmux.keys({"Down", "Enter"});
    ASSERT_TRUE(tmux.waitForText("[  On  ]")) << tmux.screen();

    tmux.keys({"Up", "PPage", "Home", "S-End"});
    std::string marked = gridRow(0, "◍");
    ASSERT_TRUE(tmux.waitFor([&](const std::string &) { return tmux.row(0) == marked; })) << tmux.screen();
    EXPECT_EQ(tmux.row(1), gridRow(1)) << "the next row stays as it was";
    // The focus stands on node 20.
    EXPECT_EQ(tmux.format("#{cursor_y} #{cursor_x}"), "0 79");
    quit();
}

TEST_F(ConsoleInTerminal, SmallTerminalScrollsAndResizeRedraws) {
    startConsole(60, 20);
    ASSERT_TRUE(tmux.waitForText("80x24 cells needed")) << tmux.screen();
    EXPECT_NE(tmux.screen().find("001◌"), std::string::npos) << tmux.screen();
    tmux.resize(80, 24);
    ASSERT_TRUE(tmux.waitWithout("cells needed")) << tmux.screen();
    ASSERT_TRUE(gridShown()) << tmux.screen();
    EXPECT_NE(tmux.screen().find("[  Quit  ]"), std::string::npos) << tmux.screen();
    quit();
}

// A typed reply read with Enter in its field: its popup answered with
// Enter, then the node takes the state.
TEST_F(ConsoleInTerminal, PopupAnsweredWithEnter) {
    startConsole(80, 24);
    ASSERT_TRUE(gridShown()) << tmux.screen();
    openPort();  // the typed reply waits for an open port
    ASSERT_TRUE(tabUntil(inReplyField())) << tmux.screen();
    tmux.type("0722");
    tmux.key("Enter");
    answerPopup("id = 71, PicRing = 0");
    ASSERT_TRUE(tmux.waitForText("072●")) << tmux.screen();
    tmux.key("Tab");  // out of the field, where q would be typed
    quit();
}

// Read's letter with Alt while typing a reply reads what was typed, as
// Enter does: in a fresh field, and after a reply read with Enter. A node
// never heard from (◌) and one heard to be off (○) look apart.
TEST_F(ConsoleInTerminal, AltAndReadsLetterReadsTheTypedReply) {
    startConsole(80, 24);
    ASSERT_TRUE(gridShown()) << tmux.screen();
    openPort();
    ASSERT_TRUE(tabUntil(inReplyField())) << tmux.screen();
    tmux.type("0722");
    tmux.key("M-e");
    answerPopup("id = 71, PicRing = 0");
    ASSERT_TRUE(tmux.waitForText("071◌072●073◌")) << tmux.screen();
    tmux.type("0733");
    tmux.key("Enter");
    answerPopup("id = 72, PicRing = 0");
    tmux.type("0744");
    tmux.key("M-e");
    answerPopup("id = 73, PicRing = 0");
    ASSERT_TRUE(tmux.waitForText("071◌072●073○074▲075◌")) << tmux.screen();
    std::string s = tmux.screen();
    EXPECT_NE(s.find("typed 0722: node 72 on"), std::string::npos) << s;
    EXPECT_NE(s.find("typed 0744: node 74 third state"), std::string::npos) << s;
    EXPECT_EQ(s.find("no such node"), std::string::npos) << s;
    EXPECT_NE(s.find("on 1, off 1, third 1, not heard from 197"), std::string::npos) << s;
    tmux.key("Tab");  // out of the field, where q would be typed
    quit();
}

// A locale whose character set is not UTF-8 still gets the UTF-8 glyphs.
TEST_F(ConsoleInTerminal, GlyphsAreUtf8WhateverTheLocale) {
    startConsole(80, 24, "", "LANG=C LC_ALL=C");
    ASSERT_TRUE(gridShown()) << tmux.screen();
    for (int r = 0; r < 10; ++r) EXPECT_EQ(tmux.row(r), gridRow(r)) << "grid row " << r;
    quit();
}

// A terminal that cannot place text is named for what it is.
TEST_F(ConsoleInTerminal, DumbTerminalIsToldAsSuch) {
    startConsole(80, 24, "", "TERM=dumb");
    ASSERT_TRUE(tmux.waitForText("vantor ended: 255")) << tmux.screen();
    std::string all = tmux.history();
    EXPECT_NE(all.find("cannot run in the terminal: TERM is \"dumb\", a terminal that cannot place text on its "
                       "screen"),
              std::string::npos)
        << all;
    EXPECT_EQ(all.find("TERM is not set"), std::string::npos) << all;
}

TEST_F(ConsoleInTerminal, EscapeClosesThePortForm) {
    startConsole(80, 24);
    ASSERT_TRUE(gridShown()) << tmux.screen();
    tmux.key("p");
    ASSERT_TRUE(tmux.waitForText("Port configuration")) << tmux.screen();
    tmux.key("Escape");
    ASSERT_TRUE(tmux.waitWithout("Port configuration")) << tmux.screen();
    ASSERT_TRUE(gridShown()) << tmux.screen();
    quit();
}

// Ctrl-C and SIGTERM end the console as closing its window does; every
// other signal whose default action ends a program ends it as that signal
// does, typed (Ctrl-\) or sent. The terminal comes back each time.
TEST_F(ConsoleInTerminal, TerminalRestoredOnEveryWayOut) {
    struct Case {
        const char *name;
        int signal;       // sent with vqtest::signalProcess(), or 0 for a typed key
        const char *key;  // typed in the terminal
        int status;       // as the shell reports it
    };
    const Case cases[] = {
        {"Ctrl-C", 0, "C-c", 0},
        {"SIGTERM", SIGTERM, nullptr, 0},
        {"Ctrl-\\", 0, "C-\\", 128 + SIGQUIT},
        {"SIGSEGV", SIGSEGV, nullptr, 128 + SIGSEGV},
        {"SIGHUP", SIGHUP, nullptr, 128 + SIGHUP},
        {"SIGUSR1", SIGUSR1, nullptr, 128 + SIGUSR1},
        {"SIGUSR2", SIGUSR2, nullptr, 128 + SIGUSR2},
        {"SIGALRM", SIGALRM, nullptr, 128 + SIGALRM},
        {"SIGPIPE", SIGPIPE, nullptr, 128 + SIGPIPE},
        {"SIGVTALRM", SIGVTALRM, nullptr, 128 + SIGVTALRM},
        {"SIGPROF", SIGPROF, nullptr, 128 + SIGPROF},
        {"SIGXCPU", SIGXCPU, nullptr, 128 + SIGXCPU},
        {"SIGXFSZ", SIGXFSZ, nullptr, 128 + SIGXFSZ},
        {"SIGPWR", SIGPWR, nullptr, 128 + SIGPWR},
        {"SIGSYS", SIGSYS, nullptr, 128 + SIGSYS},
        {"SIGTRAP", SIGTRAP, nullptr, 128 + SIGTRAP},
        {"SIGABRT", SIGABRT, nullptr, 128 + SIGABRT},
        {"SIGIO", SIGIO, nullptr, 128 + SIGIO},
        {"SIGSTKFLT", SIGSTKFLT, nullptr, 128 + SIGSTKFLT},
        {"SIGRTMIN", SIGRTMIN, nullptr, 128 + SIGRTMIN},
        {"SIGRTMAX", SIGRTMAX, nullptr, 128 + SIGRTMAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tmux.stop();
        std::remove(dir.file("pid").c_str());
        std::remove(dir.file("after").c_str());
        startConsole(80, 24);
        ASSERT_TRUE(gridShown()) << tmux.screen();
        if (c.signal) {
            pid_t pid = consolePid();
            ASSERT_GT(pid, 0);
            if (ignores(pid, c.signal)) {
                // The console's own choice: it goes on, and ends as asked.
                vqtest::signalProcess(pid, c.signal);
                vqtest::signalProcess(pid, SIGTERM);
                expectEndedAndRestored(0);
                continue;
            }
            vqtest::signalProcess(pid, c.signal);
        } else {
            tmux.key(c.key);
        }
        expectEndedAndRestored(c.status);
    }
}

TEST(ConsoleStart, WithoutDisplayOrTerminalSaysSo) {
    RunResult r = runProgram({kBin + "/vantor"}, {"DISPLAY=", "WAYLAND_DISPLAY=", "VQ_HEADLESS=", "VQ_BACKEND="});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("no terminal"), std::string::npos) << r.err;
    r = runProgram({kBin + "/vantor", "--terminal"}, {"VQ_HEADLESS="});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("cannot run in the terminal"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vqtest
