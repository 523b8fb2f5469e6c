// The desktop back end in a real window system: a private Xvfb, a child
// process that shows a panel through the engine's C interface, and the
// operator's mouse and keyboard from xdotool. The child reports its
// callbacks on a pipe, one line each.
#include <fcntl.h>
#include <sys/ioctl.h>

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

// A second child: a grid of 2 rows of 5 picture rings, numbered 1 to 10
// by their ids, whose clicks toggle the mark as a console would. Ring 4
// starts marked; ring 9 is marked for attention; rings 7 and 1 (marked)
// have values not known yet.
namespace grid {

constexpr int kCols = 5, kSize = 44, kStep = 48;
int rings[11];

int onRing(int p, int control, int event, void *, int, int) {
    if (event != EVENT_LEFT_CLICK) return 0;
    int v = 0;
    GetCtrlVal(p, control, &v);
    SetCtrlVal(p, control, v >= 3 ? v - 3 : v + 3);
    for (int n = 1; n <= 10; ++n)
        if (rings[n] == control) say("click " + std::to_string(n));
    return 0;
}

[[noreturn]] void run(int eventsFd, const std::string &display) {
    events = eventsFd;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("VQ_HEADLESS", "0", 1);
    if (!InitCVIRTE(nullptr, nullptr, nullptr)) _exit(3);
    say(std::string("backend ") + HL_BackendName());
    int p = NewPanel(0, "Grid test", 20, 20, 120, 260);
    for (int n = 1; n <= 10; ++n) {
        int r = rings[n] = NewCtrl(p, CTRL_PICTURE_RING, std::to_string(n).c_str(), 10 + (n - 1) / kCols * kStep,
                                   10 + (n - 1) % kCols * kStep);
        SetCtrlAttribute(p, r, ATTR_WIDTH, kSize);
        SetCtrlAttribute(p, r, ATTR_HEIGHT, 40);
        for (int v = 0; v < 6; ++v) InsertListItem(p, r, -1, "state", v);
        InstallCtrlCallback(p, r, onRing, nullptr);
    }
    SetCtrlVal(p, rings[4], 3);
    SetCtrlVal(p, rings[1], 3);
    SetCtrlAttribute(p, rings[9], ATTR_ATTENTION, 1);
    SetCtrlAttribute(p, rings[7], ATTR_VALUE_UNKNOWN, 1);
    SetCtrlAttribute(p, rings[1], ATTR_VALUE_UNKNOWN, 1);
    int on = -1, off = -1, unknown = -1, known = -1;
    GetCtrlAttribute(p, rings[9], ATTR_ATTENTION, &on);
    GetCtrlAttribute(p, rings[8], ATTR_ATTENTION, &off);
    GetCtrlAttribute(p, rings[7], ATTR_VALUE_UNKNOWN, &unknown);
    GetCtrlAttribute(p, rings[6], ATTR_VALUE_UNKNOWN, &known);
    say("attention " + std::to_string(on) + " " + std::to_string(off) + ", unknown " + std::to_string(unknown) + " " +
        std::to_string(known));
    DisplayPanel(p);
    RunUserInterface();
    _exit(0);
}

}  // namespace grid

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
        // The far end of the line, held before the child opens it for
        // itself alone: what waits in it there is what the child has not read.
        watch_ = open(peer_.path().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(watch_, 0);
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
            vqtest::signalProcess(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (watch_ >= 0) close(watch_);
    }

    // The child's next report, or "" when none comes within the deadline.
    std::string nextLine(double seconds = 20) { return events_.readLine(seconds); }
    std::vector<unsigned char> ringPixels(const vqtest::Image &shot) const {
        return shot.area(kPanelX + 20, kPanelY + 130, 44, 40);
    }

    vqtest::XServer x_;
    vqtest::PtyPeer peer_;
    int watch_ = -1;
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

// A question asked from a button's callback: beneath it the panel takes no
// clicks; a line that comes meanwhile is read but handed to the program
// only once the callback has returned, and no timer ticks inside it.
TEST_F(DesktopBackend, QuestionInACallbackIsModalAndHoldsReceptionAndTimers) {
    vqtest::Image before = x_.waitForScreen([&](const vqtest::Image &s) { return s.darkPixels(kPanelX + 20, kPanelY + 130, 44, 40, 100) > 20; });
    ASSERT_FALSE(before.empty());
    Spot ask = onScreen(130, 140), pressed = onScreen(20, 20);
    x_.click(ask.x, ask.y);
    EXPECT_EQ(nextLine(), "click ask");
    ASSERT_FALSE(x_.waitForWindow("질문").empty()) << "the question did not open its window";

    x_.click(pressed.x, pressed.y);
    peer_.send("3\r");
    // The line leaves the terminal's queue: the engine has read it.
    auto waiting = [&] {
        int n = -1;
        return ioctl(watch_, FIONREAD, &n) == 0 ? n : -1;
    };
    EXPECT_TRUE(vqtest::XServer::waitFor([&] { return waiting() == 0; }, 10)) << waiting();
    x_.key("Escape");
    EXPECT_EQ(nextLine(), "confirm 0") << "nothing reaches the program while its callback asks";
    EXPECT_EQ(nextLine(), "line 3");
    EXPECT_TRUE(x_.windowGone("질문"));
    vqtest::Image after = x_.waitForScreen([&](const vqtest::Image &s) { return ringPixels(s) != ringPixels(before); });
    EXPECT_NE(ringPixels(after), ringPixels(before)) << "the picture did not follow the line received";
    // Marked: the picture turns dark.
    EXPECT_GT(after.darkPixels(kPanelX + 20, kPanelY + 130, 44, 40, 100), 44 * 40 / 2);
    vqtest::keepScreenshot(after, "desktop-question");
    x_.click(pressed.x, pressed.y);
    EXPECT_EQ(nextLine(), "click press") << "the click beneath the question reached nothing";
}

// Marking many picture rings with the mouse, each mark still the program's
// answer to a click: Shift-click clicks the rings from the last clicked to
// this one that are not yet as this one's click makes it; a drag clicks
// each ring entered once, when it is not yet as the pressed one became.
class DesktopGrid : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!x_.start(why)) GTEST_SKIP() << why;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            child::grid::run(fds[1], x_.display());
        }
        close(fds[1]);
        events_.reset(fds[0]);
        ASSERT_EQ(events_.readLine(20), "backend desktop");
        ASSERT_EQ(events_.readLine(20), "attention 1 0, unknown 1 0");
        ASSERT_FALSE(x_.waitForWindow("Grid test").empty()) << "the panel's window was not mapped";
    }
    void TearDown() override {
        if (pid_ > 0) {
            vqtest::signalProcess(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Ring n's top left corner on the screen.
    static Spot corner(int n) {
        return {kPanelX + 10 + (n - 1) % child::grid::kCols * child::grid::kStep,
                kPanelY + 10 + (n - 1) / child::grid::kCols * child::grid::kStep};
    }
    static Spot middle(int n) { return {corner(n).x + 22, corner(n).y + 20}; }
    void move(int n) const { x_.xdotool({"mousemove", std::to_string(middle(n).x), std::to_string(middle(n).y)}); }
    // The clicks the child reports, as "n n n".
    std::string clicks(int count) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            std::string line = events_.readLine(20);
            if (line.rfind("click ", 0) != 0) return out + " [" + line + "]";
            out += (out.empty() ? "" : " ") + line.substr(6);
        }
        return out;
    }

    vqtest::XServer x_;
    pid_t pid_ = -1;
    vqtest::LineReader events_;
};

TEST_F(DesktopGrid, ShiftClickAndDragMarkRangesAndAttentionIsFramed) {
    // Dashes down the left inside of ring 9, none on ring 8: the frame that
    // tells attention without colour.
    auto leftDashes = [](const vqtest::Image &s, int n) { return s.darkPixels(corner(n).x + 4, corner(n).y + 8, 2, 22, 100); };
    vqtest::Image shot = x_.waitForScreen([&](const vqtest::Image &s) { return leftDashes(s, 9) > 0; });
    vqtest::keepScreenshot(shot, "desktop-grid");
    ASSERT_FALSE(shot.empty());
    EXPECT_GT(leftDashes(shot, 9), 6);
    EXPECT_LT(leftDashes(shot, 9), 2 * 22) << "a dashed line, not a solid one";
    EXPECT_EQ(leftDashes(shot, 8), 0);
    // A value not known yet has a picture of its own, marked or not: ring 7
    // is not drawn as ring 6 (off), nor ring 1 as ring 4 (off, marked).
    auto picture = [](const vqtest::Image &s, int n) { return s.area(corner(n).x + 3, corner(n).y + 3, 38, 20); };
    EXPECT_NE(picture(shot, 7), picture(shot, 6));
    EXPECT_NE(picture(shot, 1), picture(shot, 4));
    EXPECT_EQ(picture(shot, 6), picture(shot, 8)) << "two off rings look alike";

    auto shiftClick = [&](int n) {
        x_.xdotool({"keydown", "shift"});
        x_.click(middle(n).x, middle(n).y);
        x_.xdotool({"keyup", "shift"});
    };
    x_.click(middle(2).x, middle(2).y);
    EXPECT_EQ(clicks(1), "2");
    shiftClick(6);  // 2 to 6 marked: 4 is already
    EXPECT_EQ(clicks(3), "3 5 6");
    shiftClick(3);  // 3 was marked: 3 to 6 unmarked, the ring clicked last
    EXPECT_EQ(clicks(4), "4 5 6 3");

    // A drag from 8 over 9, back to 8, to 9 and on to 10: each once.
    move(8);
    x_.xdotool({"mousedown", "1"});
    for (int n : {9, 8, 9, 10}) move(n);
    x_.xdotool({"mouseup", "1"});
    EXPECT_EQ(clicks(3), "8 9 10");
    // A drag that unmarks: from 9 over 10 (marked), 5, 4 and 3 (unmarked,
    // left alone) to 2 (marked).
    move(9);
    x_.xdotool({"mousedown", "1"});
    for (int n : {10, 5, 4, 3, 2}) move(n);
    x_.xdotool({"mouseup", "1"});
    EXPECT_EQ(clicks(3), "9 10 2");
    // A plain click after the drags is one click.
    x_.click(middle(1).x, middle(1).y);
    EXPECT_EQ(clicks(1), "1");
}

}  // namespace
