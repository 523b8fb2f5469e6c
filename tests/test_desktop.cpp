// The desktop back end in a real window system: a private Xvfb, a child
// process that shows a panel through the engine's C interface, and the
// operator's mouse and keyboard from xdotool. The child reports its
// callbacks on a pipe, one line each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ptypeer.hpp"
#include "rs232.h"
#include "rte.h"
#include "rte_test.h"
#include "xserver.hpp"

namespace {

// ---------------------------------------------------------------------------
// The child: a panel with a button, a dimmed button, an entry, a button after
// it, a picture ring fed by a serial port, and a button that asks a question.

namespace child {

int events = -1;
int panel, press, dimmedButton, entry, next, ring, ask, timer;
bool asking = false, tickedWhileAsking = false;

// The engine's text is CP949; the literals here are UTF-8.
std::string ko(const char *utf8) {
    char buf[256];
    return RTE_Utf8ToCp949(utf8, buf, sizeof buf) < 0 ? std::string("?") : std::string(buf);
}

void say(const std::string &line) {
    std::string l = line + "\n";
    ssize_t n = write(events, l.data(), l.size());
    (void)n;
}

const char *nameOf(int control) {
    if (control == press) return "press";
    if (control == dimmedButton) return "dimmed";
    if (control == next) return "next";
    if (control == ring) return "ring";
    if (control == ask) return "ask";
    return "?";
}

int onControl(int p, int control, int event, void *, int eventData1, int) {
    if (event == EVENT_LEFT_CLICK) say(std::string("click ") + nameOf(control));
    if (event == EVENT_KEYPRESS && control == entry && eventData1 == 'k') say("key k");
    if (event == EVENT_GOT_FOCUS && control == next)
        say(std::string("focus next, active ") + (GetActiveCtrl(p) == next ? "next" : "?"));
    if (event != EVENT_COMMIT) return 0;
    if (control == entry) {
        char text[256] = {0};
        GetCtrlVal(p, entry, text);
        std::string hex;
        for (const char *s = text; *s; ++s) {
            char b[4];
            std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(*s));
            hex += b;
        }
        say("string " + hex);
        SetActiveCtrl(p, press);  // the keyboard goes back to the first button
    } else if (control == ask) {
        asking = true;
        int answer = ConfirmPopup(ko("질문").c_str(), ko("계속할까요?").c_str());
        asking = false;
        say("confirm " + std::to_string(answer));
    } else {
        say(std::string("commit ") + nameOf(control));
    }
    return 0;
}

int onTimer(int, int, int event, void *, int, int) {
    if (event == EVENT_TIMER_TICK && asking && !tickedWhileAsking) {
        tickedWhileAsking = true;
        say("tick while asking");
    }
    return 0;
}

void onLine(int port, int, void *) {
    char line[16] = {0};
    int n = ComRdTerm(port, line, 15, 13);
    if (n <= 0) return;
    line[n] = 0;
    SetCtrlVal(panel, ring, std::atoi(line));
    say(std::string("line ") + line);
}

[[noreturn]] void run(int eventsFd, const std::string &display, const std::string &port) {
    events = eventsFd;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("VQ_HEADLESS", "0", 1);
    if (!InitCVIRTE(nullptr, nullptr, nullptr)) _exit(3);
    say(std::string("backend ") + HL_BackendName());
    panel = NewPanel(0, "Desktop test", 20, 20, 260, 420);
    press = NewCtrl(panel, CTRL_COMMAND_BUTTON, "Press", 20, 20);
    dimmedButton = NewCtrl(panel, CTRL_COMMAND_BUTTON, "Dimmed", 20, 120);
    SetCtrlAttribute(panel, dimmedButton, ATTR_DIMMED, 1);
    entry = NewCtrl(panel, CTRL_STRING, ko("이름").c_str(), 80, 20);
    next = NewCtrl(panel, CTRL_COMMAND_BUTTON, "Next", 76, 140);
    ring = NewCtrl(panel, CTRL_PICTURE_RING, "007", 130, 20);
    SetCtrlAttribute(panel, ring, ATTR_WIDTH, 44);
    SetCtrlAttribute(panel, ring, ATTR_HEIGHT, 40);
    for (int v = 0; v < 6; ++v) InsertListItem(panel, ring, -1, "state", v);
    ask = NewCtrl(panel, CTRL_COMMAND_BUTTON, "Ask", 130, 140);
    int caption = NewCtrl(panel, CTRL_TEXT_MSG, ko("상태").c_str(), 200, 20);
    SetCtrlAttribute(panel, caption, ATTR_WIDTH, 300);
    SetCtrlVal(panel, caption, ko("노드 한글 표시").c_str());
    timer = NewCtrl(panel, CTRL_TIMER, "", 0, 0);
    SetCtrlAttribute(panel, timer, ATTR_INTERVAL, 0.05);
    for (int c : {press, dimmedButton, entry, next, ring, ask}) InstallCtrlCallback(panel, c, onControl, nullptr);
    InstallCtrlCallback(panel, timer, onTimer, nullptr);
    if (OpenComConfig(1, port.c_str(), 9600, 0, 8, 1, 512, 512) != 0) _exit(5);
    InstallComCallback(1, LWRS_RXFLAG, 0, 13, onLine, nullptr);
    DisplayPanel(panel);
    RunUserInterface();
    _exit(0);
}

}  // namespace child

// The panel's place on the screen (no window manager: where it asks to be).
constexpr int kPanelX = 20, kPanelY = 20;
struct Spot {
    int x, y;
};
Spot onScreen(int top, int left, int dy = 10, int dx = 20) { return {kPanelX + left + dx, kPanelY + top + dy}; }

class DesktopBackend : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!x_.start(why)) GTEST_SKIP() << why;
        ASSERT_TRUE(peer_.ok());
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            child::run(fds[1], x_.display(), peer_.path());
        }
        close(fds[1]);
        events_.reset(fds[0]);
        ASSERT_TRUE(nextLine() == "backend desktop") << "the child did not start its desktop back end";
        ASSERT_FALSE(x_.waitForWindow("Desktop test").empty()) << "the panel's window was not mapped";
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // The child's next report, or "" when none comes within the deadline.
    std::string nextLine(double seconds = 20) { return events_.readLine(seconds); }
    std::vector<unsigned char> ringPixels(const vqtest::Image &shot) const {
        return shot.area(kPanelX + 20, kPanelY + 130, 44, 40);
    }

    vqtest::XServer x_;
    vqtest::PtyPeer peer_;
    pid_t pid_ = -1;
    vqtest::LineReader events_;
};

TEST_F(DesktopBackend, MouseAndKeyboardReachCallbacksAndDimmedControlsTakeNothing) {
    Spot dimmed = onScreen(20, 120), pressed = onScreen(20, 20), entry = onScreen(80, 20, 10, 30);
    x_.click(dimmed.x, dimmed.y);
    x_.click(pressed.x, pressed.y);
    EXPECT_EQ(nextLine(), "click press") << "the click on the dimmed button must reach nothing";
    EXPECT_EQ(nextLine(), "commit press");

    // Typed Hangul reaches the program as CP949; the program moves the focus,
    // Tab moves it on past dimmed controls, Enter commits.
    x_.click(entry.x, entry.y);
    x_.mapKeys({{93, "UD55C"}, {97, "UAE00"}});  // 한, 글
    x_.type("한글 ok");
    x_.key("Return");
    EXPECT_EQ(nextLine(), "key k");
    EXPECT_EQ(nextLine(), "string C7D1B1DB206F6B");
    x_.key("Return");  // on the button the program made active
    EXPECT_EQ(nextLine(), "commit press");
    x_.key("Tab");  // past the dimmed button to the entry
    x_.key("Tab");
    EXPECT_EQ(nextLine(), "focus next, active next");
    x_.key("Return");
    EXPECT_EQ(nextLine(), "commit next");
}

TEST_F(DesktopBackend, QuestionIsModalWhileTimersAndSerialReceptionGoOn) {
    vqtest::Image before = x_.waitForScreen([&](const vqtest::Image &s) { return s.darkPixels(kPanelX + 20, kPanelY + 130, 44, 40, 100) > 20; });
    ASSERT_FALSE(before.empty());
    Spot ask = onScreen(130, 140), pressed = onScreen(20, 20);
    x_.click(ask.x, ask.y);
    EXPECT_EQ(nextLine(), "click ask");
    ASSERT_FALSE(x_.waitForWindow("질문").empty()) << "the question did not open its window";

    // Beneath the question the panel takes no clicks; the loop still runs.
    x_.click(pressed.x, pressed.y);
    peer_.send("3\r");
    std::vector<std::string> seen;
    for (int i = 0; i < 2; ++i) seen.push_back(nextLine());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"line 3", "tick while asking"}));
    vqtest::Image after = x_.waitForScreen([&](const vqtest::Image &s) { return ringPixels(s) != ringPixels(before); });
    EXPECT_NE(ringPixels(after), ringPixels(before)) << "the picture did not follow the line received";
    // Marked: the picture turns dark.
    EXPECT_GT(after.darkPixels(kPanelX + 20, kPanelY + 130, 44, 40, 100), 44 * 40 / 2);
    vqtest::keepScreenshot(after, "desktop-question");

    x_.key("Escape");
    EXPECT_EQ(nextLine(), "confirm 0");
    EXPECT_TRUE(x_.windowGone("질문"));
    x_.click(pressed.x, pressed.y);
    EXPECT_EQ(nextLine(), "click press");
}

}  // namespace
