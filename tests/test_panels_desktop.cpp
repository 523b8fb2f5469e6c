// The panel helpers on the desktop back end in a private Xvfb: the screens
// and font measures the window system gives, a graph and a table that draw,
// and a panel dragged with the real pointer. A child process shows the
// panel and reports on a pipe, one line each.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "VQManip.h"
#include "rte_test.h"
#include "xserver.hpp"

namespace {

namespace child {

// The pipe's write end, set once by run() before anything is reported.
int events = -1;

void say(const std::string &line) {
    std::string l = line + "\n";
    // A direct write leaves nothing in a stdio buffer, so no report is lost when the process ends
    // through _exit or SIGKILL.
    ssize_t n = write(events, l.data(), l.size());
    (void)n;
}

// Every 0.1 s: where the entry's caret is and where the input method was
// told to compose, when that has changed.
int entryPanel = 0, entryControl = 0;
int onReport(int, int, int event, void *, int, int) {
    // Keeps the last report between ticks, so an idle caret does not put ten equal lines a second
    // into the pipe for the parent to read through.
    static std::string last;
    if (event != EVENT_TIMER_TICK) return 0;
    // -1 stands for a caret that could not be read, since real positions start at 0.
    int caret = -1, window = 0;
    GetCtrlAttribute(entryPanel, entryControl, ATTR_TEXT_SELECTION_START, &caret);
    GetPanelAttribute(entryPanel, ATTR_SYSTEM_WINDOW_HANDLE, &window);
    ImmCompositionForm f{};
    HL_GetCompositionWindow(window, &f);
    std::string line = "caret " + std::to_string(caret) + " " + std::to_string(f.current.x) + " " +
                       std::to_string(f.current.y);
    if (line != last) say(last = line);
    return 0;
}

int onPanel(int panel, int event, void *, int, int) {
    // Reported before the drag gets the event. The parent waits for this line before it moves the
    // pointer.
    if (event == EVENT_LEFT_CLICK) say("press");
    VQ_DragPanel(panel, event);
    return 0;
}

// Ends through _exit on every path, so the forked copy never returns into the test runner and
// never runs the exit handlers it took over from the parent.
[[noreturn]] void run(int eventsFd, const std::string &display) {
    events = eventsFd;
    // Both variables have to be set before InitCVIRTE, which opens the back end. Setting "0" also
    // overrides a headless setting inherited from the shell.
    setenv("DISPLAY", display.c_str(), 1);
    setenv("VQ_HEADLESS", "0", 1);
    if (!InitCVIRTE(nullptr, nullptr, nullptr)) _exit(3);
    say(std::string("backend ") + HL_BackendName());

    // Top and left are both 100, so a control's place on the screen is its place on the panel plus
    // 100. The parent's pixel areas and clicks are worked out from this.
    int panel = NewPanel(0, "Panels desktop", 100, 100, 320, 520);
    InstallPanelCallback(panel, onPanel, nullptr);
    int graph = NewCtrl(panel, CTRL_GRAPH, "Signal", 30, 20);
    SetCtrlAttribute(panel, graph, ATTR_WIDTH, 300);
    SetCtrlAttribute(panel, graph, ATTR_HEIGHT, 200);
    VQ_SetGraphColor_PlotGrid(panel, graph, 0xFFFFFF, 0xC0C0C0);
    std::vector<double> x(100), y(100);
    for (int i = 0; i < 100; ++i) {
        x[i] = i;
        y[i] = std::sin(i / 5.0);
    }
    VQ_PlotXY_Window_double(panel, graph, x.data(), y.data(), 100, 50, VAL_FAT_LINE, VAL_NO_POINT, VAL_SOLID, 1,
                            0xFF0000);
    // The data runs from 0 to 99 but the axis shows 50 to 99, so the second half of the curve
    // fills the plot. The limits of 1.2 leave a margin around the sine's range of -1 to 1.
    VQ_Refresh_Graph_XBound(panel, graph, 50, 99);
    VQ_Refresh_Graph_LeftYBound(panel, graph, -1.2, 1.2);

    int table = NewCtrl(panel, CTRL_TABLE, "Cells", 30, 340);
    SetCtrlAttribute(panel, table, ATTR_WIDTH, 170);
    SetCtrlAttribute(panel, table, ATTR_HEIGHT, 90);
    InsertTableColumns(panel, table, -1, 2, VAL_CELL_STRING);
    InsertTableRows(panel, table, -1, 3, VAL_CELL_STRING);
    // Table cells count from 1, and MakePoint takes the column first. The wide letters give the
    // parent enough dark pixels to count.
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 2; ++c) SetTableCellVal(panel, table, MakePoint(c, r), "WWWW");
    int entry = NewCtrl(panel, CTRL_STRING, "", 260, 20);
    SetCtrlAttribute(panel, entry, ATTR_WIDTH, 200);
    SetCtrlVal(panel, entry, "abcdef");
    DisplayPanel(panel);

    // The parent reads the backend, monitors and text lines in exactly this order, so a report
    // added between them has to be added in SetUp too.
    VQMonitor m{};
    VQMonitor_Initialize(&m, 4);
    VQMonitor_GetAllMonitorInfo(&m);
    say("monitors " + std::to_string(m.count) + " " + std::to_string(m.right) + " " + std::to_string(m.bottom));
    VQMonitor_Finish(&m);

    int h1 = 0, w1 = 0, h2 = 0, w2 = 0;
    CreateMetaFont("Small", "Sans", 10, 0, 0, 0, 0);
    CreateMetaFont("Large", "Sans", 20, 1, 0, 0, 0);
    // The height comes out first, then the width. The parent compares numbers 0 and 2 as heights,
    // 1 and 3 as widths.
    GetTextDisplaySize("Hello", "Small", &h1, &w1);
    GetTextDisplaySize("Hello", "Large", &h2, &w2);
    say("text " + std::to_string(h1) + " " + std::to_string(w1) + " " + std::to_string(h2) + " " +
        std::to_string(w2));

    // The entry has the focus as far as the input method is concerned; its
    // timer follows the caret from now on.
    entryPanel = panel;
    entryControl = entry;
    VQIMM_AdjustIMMPosition(panel, entry, EVENT_GOT_FOCUS);
    int report = NewCtrl(panel, CTRL_TIMER, "", 0, 0);
    SetCtrlAttribute(panel, report, ATTR_INTERVAL, 0.1);
    InstallCtrlCallback(panel, report, onReport, nullptr);
    // Keeps handling events until the parent kills the process in TearDown.
    RunUserInterface();
    _exit(0);
}

}  // namespace child

// Starts a private X server, forks the child that shows the panel, and reads its first three
// reports. The tests then work the mouse and keyboard through the server and compare the screen
// and the child's reports with what they expect.
class PanelsDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // The skip leaves pid_ at -1, so TearDown has no process to end.
        if (!x_.start(why)) GTEST_SKIP() << why;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_ = fork();
        if (pid_ == 0) {
            // The child keeps only the write end. child::run never returns, so only the parent
            // goes on below.
            close(fds[0]);
            child::run(fds[1], x_.display());
        }
        // Without this the parent would hold a write end itself and would never see the end of the
        // pipe if the child died.
        close(fds[1]);
        events_.reset(fds[0]);
        ASSERT_EQ(events_.readLine(), "backend desktop");
        window_ = x_.waitForWindow("Panels desktop");
        ASSERT_FALSE(window_.empty()) << "the panel's window was not mapped";
        monitors_ = events_.readLine();
        text_ = events_.readLine();
    }
    void TearDown() override {
        // The check matters because kill with -1 addresses every process the user may signal. The
        // waitpid then keeps the ended child from staying behind as a zombie.
        if (pid_ > 0) {
            vqtest::signalProcess(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The child's next report that starts with `head` (others are skipped).
    std::string nextLine(const std::string &head) {
        // Caret reports can stand between the lines wanted here. An empty line ends the search at
        // once and is returned, so the caller's comparison fails instead of waiting through all 50
        // rounds.
        for (int i = 0; i < 50; ++i) {
            std::string line = events_.readLine(10);
            if (line.empty() || line.rfind(head, 0) == 0) return line;
        }
        return "";
    }
    std::vector<int> numbers(const std::string &line, const std::string &head) {
        // rfind from position 0 can only match at the start, so this tests for a prefix.
        EXPECT_EQ(line.rfind(head + " ", 0), 0u) << line;
        std::istringstream in(line.substr(head.size()));
        std::vector<int> out;
        for (int v; in >> v;) out.push_back(v);
        return out;
    }

    vqtest::XServer x_;
    pid_t pid_ = -1;
    vqtest::LineReader events_;
    std::string window_, monitors_, text_;
};

TEST_F(PanelsDesktop, ScreensFontsAndDrawnGraphAndTable) {
    EXPECT_EQ(numbers(monitors_, "monitors"), (std::vector<int>{1, 1280, 800}));
    std::vector<int> text = numbers(text_, "text");
    ASSERT_EQ(text.size(), 4u);
    EXPECT_GT(text[0], 0);
    EXPECT_GT(text[1], 0);
    EXPECT_GT(text[2], text[0]) << "a larger font is taller";
    EXPECT_GT(text[3], text[1]) << "and wider";

    // The plot is red on the white plot area; the cells hold dark text.
    auto redPixels = [](const vqtest::Image &s, int x, int y, int w, int h) {
        int n = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) {
                // The limits also accept red that is slightly blended at the edges of the line,
                // but not the white plot area or the grey grid.
                vqtest::Rgb p = s.at(i, j);
                if (p.r > 200 && p.g < 60 && p.b < 60) ++n;
            }
        return n;
    };
    // Drawing takes an unknown time, so the screen is polled until both controls show. The graph's
    // area starts at 100 + 20 = 120 and 100 + 30 = 130, the table's at 100 + 340 = 440. The
    // counted strip begins at 150, 20 pixels below the table's top edge.
    vqtest::Image shot = x_.waitForScreen([&](const vqtest::Image &s) {
        return redPixels(s, 120, 130, 300, 200) > 150 && s.darkPixels(440, 150, 160, 60, 90) > 30;
    });
    // Kept before the checks, so a failed run leaves its picture too.
    vqtest::keepScreenshot(shot, "panels_desktop");
    ASSERT_FALSE(shot.empty());
    EXPECT_GT(redPixels(shot, 120, 130, 300, 200), 150) << "the plot was not drawn";
    EXPECT_GT(shot.at(300, 200).luma(), 200) << "the plot area is white";
    EXPECT_GT(shot.darkPixels(440, 150, 160, 60, 90), 30) << "the table's cells show no text";
}

TEST_F(PanelsDesktop, PanelFollowsThePointerWhileTheButtonIsDown) {
    // A spot on the panel itself, away from the graph and the table.
    int startX = 100 + 420, startY = 100 + 270;
    x_.xdotool({"mousemove", std::to_string(startX), std::to_string(startY)});
    x_.xdotool({"mousedown", "1"});
    // The moves may only begin once the press has arrived, or the drag would start from a later
    // point and the final position would be off.
    EXPECT_EQ(nextLine("press"), "press");
    for (int step = 1; step <= 4; ++step) {
        x_.xdotool({"mousemove", std::to_string(startX + 10 * step), std::to_string(startY + 5 * step)});
        // Gives the drag timer time to run between the moves, so the panel follows in steps.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    int wx = 0, wy = 0;
    // Four steps of 10 and 5 pixels move the window from 100, 100 to 140, 120.
    bool moved = vqtest::XServer::waitFor([&] { return x_.geometry(window_, wx, wy) && wx == 140 && wy == 120; }, 10);
    EXPECT_TRUE(moved) << "window at " << wx << ", " << wy;
    x_.xdotool({"mouseup", "1"});
    // The drag ends only when a tick sees the button up, so the pointer has to wait here before it
    // moves on. Nothing is reported when a panel stays put, hence fixed waits instead of polling.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    x_.xdotool({"mousemove", std::to_string(startX + 200), std::to_string(startY + 100)});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(x_.geometry(window_, wx, wy));
    EXPECT_EQ(wx, 140) << "released: the panel stays";
    EXPECT_EQ(wy, 120);
}

TEST_F(PanelsDesktop, CompositionFollowsTheRealCaret) {
    // The click lands 100 pixels right and 10 down inside the entry, on whichever letter is there.
    // The End key then makes the caret's place certain: 6, then 7 after the "g", then 5 after two
    // steps left.
    x_.click(100 + 20 + 100, 100 + 260 + 10);
    x_.key("End");
    x_.type("g");
    x_.key("Left");
    x_.key("Left");
    std::vector<int> v;
    // Reports of the places passed on the way may come first, so lines are read until the caret is
    // at 5, at most 20 of them.
    for (int i = 0; i < 20 && (v.empty() || v[0] != 5); ++i) {
        std::string line = events_.readLine(10);
        if (line.empty()) break;
        if (line.rfind("caret ", 0) == 0) v = numbers(line, "caret");
    }
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], 5) << "abcde|fg";
    // The composition point is relative to the panel, as no 100 is added. It has to lie between
    // the entry's left edge at 20 and its right edge at 220, on the entry's top at 260.
    EXPECT_GT(v[1], 20 + 3 + 20) << "after five letters of the real font";
    EXPECT_LT(v[1], 20 + 200);
    EXPECT_EQ(v[2], 260);
}

}  // namespace
