// Panel dragging, monitor information and panel placement, on headless
// panels with a hand-driven clock and mouse.
#include <gtest/gtest.h>

#include <vector>

#include "VQManip.h"
#include "rte_test.h"

namespace {

// A client's control that forwards its clicks and focus changes to the drag.
int ForwardToDrag(int panel, int, int event, void *, int, int) {
    // The event goes on unchanged, so VQ_DragPanel itself picks out the clicks and focus losses it
    // needs. It gets the panel, not the control, since the whole panel is what moves.
    VQ_DragPanel(panel, event);
    return 0;
}

struct Pos {
    int top, left;
    bool operator==(const Pos &o) const { return top == o.top && left == o.left; }
};
// Lets a failed EXPECT_EQ print both positions in readable form. It must stay in the same
// namespace as Pos for gtest to find it.
std::ostream &operator<<(std::ostream &os, const Pos &p) { return os << "(" << p.top << ", " << p.left << ")"; }

Pos posOf(int panel) {
    Pos p{};
    GetPanelAttribute(panel, ATTR_TOP, &p.top);
    GetPanelAttribute(panel, ATTR_LEFT, &p.left);
    return p;
}

// Runs each drag on a panel at top 100, left 200 whose button forwards its events. Time stands
// still until tick() moves the clock, so a test decides exactly when the drag looks at the mouse.
class Drag : public ::testing::Test {
protected:
    void SetUp() override {
        HL_Reset();
        HL_UseManualClock(1);
        panel = NewPanel(0, "drag me", 100, 200, 300, 400);
        handle = NewCtrl(panel, CTRL_COMMAND_BUTTON, "", 10, 10);
        InstallCtrlCallback(panel, handle, ForwardToDrag, nullptr);
        DisplayPanel(panel);
    }
    void TearDown() override {
        // Lets go of the button, so that a test which ends in the middle of a drag does not hand a
        // pressed mouse to the next one.
        HL_SetMouse(0, 0, 0);
        HL_Reset();
    }
    // The operator presses the left button at (x, y) on the panel.
    void pressAt(int p, int c, int x, int y) {
        // The mouse must be in place and down before the click is delivered, because the drag
        // looks at the button's actual state while it handles the click.
        HL_SetMouse(x, y, 1);
        HL_PostLeftClick(p, c);
        ProcessSystemEvents();
    }
    void tick() {
        // 11 ms is enough for the drag timer to come due once, so one tick() stands for one step
        // of the drag.
        HL_AdvanceClock(0.011);
        ProcessSystemEvents();
    }
    int panel = 0, handle = 0;
};

TEST_F(Drag, PanelFollowsTheMouseTickByTick) {
    pressAt(panel, handle, 500, 500);
    HL_SetMouse(505, 503, 1);
    tick();
    // From 500, 500 the mouse went 5 right and 3 down, so left goes from 200 to 205 and top from
    // 100 to 103. Pos lists top first, the mouse calls list x first.
    EXPECT_EQ(posOf(panel), (Pos{103, 205}));
    tick();  // the mouse stands still
    EXPECT_EQ(posOf(panel), (Pos{103, 205}));
    HL_SetMouse(495, 510, 1);
    tick();
    // Measured from the press, the mouse is now 5 left and 10 down, which gives 110 and 195.
    // Errors that added up from tick to tick would show here.
    EXPECT_EQ(posOf(panel), (Pos{110, 195}));
}

TEST_F(Drag, ReleaseStopsAtTheNextTick) {
    pressAt(panel, handle, 500, 500);
    // The mouse moves and lets go between two ticks. The tick that sees the button up ends the
    // drag and drops the last 20 pixels of movement.
    HL_SetMouse(520, 520, 0);
    tick();
    EXPECT_EQ(posOf(panel), (Pos{100, 200})) << "released: no move on that tick";
    HL_SetMouse(540, 540, 1);  // pressed again elsewhere without a click on the panel
    tick();
    tick();
    EXPECT_EQ(posOf(panel), (Pos{100, 200}));
}

TEST_F(Drag, LostFocusStopsAtOnce) {
    pressAt(panel, handle, 500, 500);
    // Called directly, without a tick and with the button still down, so the focus event alone has
    // to end the drag.
    VQ_DragPanel(panel, EVENT_LOST_FOCUS);
    HL_SetMouse(550, 560, 1);
    tick();
    EXPECT_EQ(posOf(panel), (Pos{100, 200}));
}

TEST_F(Drag, ShortClickStartsNothing) {
    HL_SetMouse(500, 500, 0);  // already released when the click arrives
    HL_PostLeftClick(panel, handle);
    ProcessSystemEvents();
    // The button is down again at this tick, but the click was handled while it was up, so no drag
    // had begun and the panel stays.
    HL_SetMouse(530, 530, 1);
    tick();
    EXPECT_EQ(posOf(panel), (Pos{100, 200}));
    // A later real press drags from where it starts.
    pressAt(panel, handle, 600, 600);
    HL_SetMouse(610, 600, 1);
    tick();
    // Left is 200 + (610 - 600) = 210. A start point kept from the first click at 500 would give
    // 310.
    EXPECT_EQ(posOf(panel), (Pos{100, 210}));
}

TEST_F(Drag, ASecondPanelTakesTheTimer) {
    pressAt(panel, handle, 500, 500);
    int timerId = 3;  // the library's timer follows the button on a fresh panel
    int style = 0;
    // Proves that the timer exists first, so that the UIE_BadControlId further down can only mean
    // that it was removed.
    ASSERT_EQ(GetCtrlAttribute(panel, timerId, ATTR_CTRL_STYLE, &style), 0);
    EXPECT_EQ(style, CTRL_TIMER);

    int other = NewPanel(0, "other", 10, 10, 100, 100);
    int otherHandle = NewCtrl(other, CTRL_COMMAND_BUTTON, "", 0, 0);
    InstallCtrlCallback(other, otherHandle, ForwardToDrag, nullptr);
    DisplayPanel(other);
    pressAt(other, otherHandle, 50, 50);
    // One timer serves all drags: the press on the second panel removes it from the first, which
    // therefore no longer moves.
    EXPECT_EQ(GetCtrlAttribute(panel, timerId, ATTR_CTRL_STYLE, &style), UIE_BadControlId);
    HL_SetMouse(60, 45, 1);
    tick();
    // The mouse went 10 right and 5 up, so the panel at 10, 10 lands at top 5, left 20.
    EXPECT_EQ(posOf(other), (Pos{5, 20}));
    EXPECT_EQ(posOf(panel), (Pos{100, 200}));
}

// ---------------------------------------------------------------------------
// Monitors

struct MonitorRecord {
    // Ties VQMonitor_Initialize and VQMonitor_Finish to a scope. A test may also finish the record
    // itself, so the destructor's second call has to be harmless.
    VQMonitor m{};
    explicit MonitorRecord(int capacity) { VQMonitor_Initialize(&m, capacity); }
    ~MonitorRecord() { VQMonitor_Finish(&m); }
};

class Monitors : public ::testing::Test {
protected:
    void TearDown() override { HL_SetMonitors(0, nullptr); }
};

TEST_F(Monitors, InitialiseAllocatesOneEntryMoreZeroed) {
    MonitorRecord r(3);
    EXPECT_EQ(r.m.capacity, 3);
    EXPECT_EQ(r.m.count, 0);
    // The loop runs to i == 3 on purpose: a capacity of 3 gives four entries, and the last one is
    // the spare.
    for (int i = 0; i <= 3; ++i) EXPECT_EQ(r.m.monitors[i].id, 0) << i;
    VQMonitor_Finish(&r.m);
    EXPECT_EQ(r.m.monitors, nullptr);
    EXPECT_EQ(r.m.capacity, 0);
    VQMonitor_GetAllMonitorInfo(&r.m);  // finished: records nothing
    EXPECT_EQ(r.m.count, 0);
}

TEST_F(Monitors, DesktopRectangleOfTheLayouts) {
    struct Case {
        const char *name;
        std::vector<int> rects;  // top, left, height, width per monitor
        int top, left, bottom, right;
    };
    // The rectangle spans all monitors and also the origin. Side by side, right is 1280 + 1024 =
    // 2304 and bottom is the larger height, 1024. In the last case the only monitor starts at 50,
    // 60, yet top and left stay 0, while bottom is 50 + 100 and right 60 + 100.
    const Case cases[] = {
        {"side by side", {0, 0, 1024, 1280, 0, 1280, 768, 1024}, 0, 0, 1024, 2304},
        {"second on the left", {0, 0, 1024, 1280, 100, -1024, 768, 1024}, 0, -1024, 1024, 1280},
        {"second above", {0, 0, 768, 1024, -600, 200, 600, 800}, -600, 0, 768, 1024},
        {"primary away from the origin", {50, 60, 100, 100}, 0, 0, 150, 160},
    };
    for (const Case &c : cases) {
        HL_SetMonitors(static_cast<int>(c.rects.size() / 4), c.rects.data());
        MonitorRecord r(4);
        VQMonitor_GetAllMonitorInfo(&r.m);
        int n = static_cast<int>(c.rects.size() / 4);
        EXPECT_EQ(r.m.count, n) << c.name;
        EXPECT_EQ(r.m.index, n) << c.name;
        EXPECT_EQ(r.m.top, c.top) << c.name;
        EXPECT_EQ(r.m.left, c.left) << c.name;
        EXPECT_EQ(r.m.bottom, c.bottom) << c.name;
        EXPECT_EQ(r.m.right, c.right) << c.name;
        for (int i = 0; i < n; ++i) {
            const VQMonitorEntry &e = r.m.monitors[i];
            EXPECT_EQ(e.top, c.rects[4 * i]) << c.name << " monitor " << i;
            EXPECT_EQ(e.left, c.rects[4 * i + 1]) << c.name << " monitor " << i;
            EXPECT_EQ(e.height, c.rects[4 * i + 2]) << c.name << " monitor " << i;
            EXPECT_EQ(e.width, c.rects[4 * i + 3]) << c.name << " monitor " << i;
            // Only the first monitor in the list carries attr1800.
            EXPECT_EQ(e.attr1800, i == 0 ? 1 : 0) << c.name << " monitor " << i;
        }
        // The id behind the last entry tells whether more monitors follow: 0 here, where all of
        // them fitted.
        EXPECT_EQ(r.m.monitors[n].id, 0) << c.name << ": no monitor after the last";
    }
}

TEST_F(Monitors, CapacityBelowTheMonitorCountRecordsTheFirstOnes) {
    const int rects[] = {0, 0, 1024, 1280, 0, 1280, 768, 1024};
    HL_SetMonitors(2, rects);
    MonitorRecord r(1);
    VQMonitor_GetAllMonitorInfo(&r.m);
    EXPECT_EQ(r.m.count, 1);
    // With both monitors recorded, right would be 2304. The one left out does not widen the
    // rectangle.
    EXPECT_EQ(r.m.right, 1280);
    EXPECT_EQ(r.m.bottom, 1024);
    EXPECT_NE(r.m.monitors[1].id, 0) << "the spare entry names the next monitor";
    EXPECT_EQ(r.m.monitors[1].width, 0) << "but holds nothing of it";
}

// ---------------------------------------------------------------------------
// Centring and placing panels (screen 1024 x 768, frame 4, caption 22)

class Placement : public ::testing::Test {
protected:
    void SetUp() override {
        HL_Reset();
        HL_SetMonitors(0, nullptr);
        HL_SetWindowMetrics(4, 22);
    }
    void TearDown() override { HL_Reset(); }
};

TEST_F(Placement, CentreOverTheParentKeptOnTheScreen) {
    struct Case {
        const char *name;
        int parent[4];  // top, left, height, width
        int size[2];    // height, width of the panel
        Pos expected;
    };
    // Centred, top is 100 + (400 - 200) / 2 = 200. At the bottom the centre would give 430, so the
    // panel moves up to 768 - 600 - 4 = 164. A panel taller than the screen breaks both limits,
    // and the top one wins at 22 + 4 = 26, which keeps the caption in reach. On the left the
    // centre would give -130, and the frame width 4 is the least allowed.
    const Case cases[] = {
        {"centred", {100, 100, 400, 600}, {200, 300}, {200, 250}},
        {"odd halves truncate", {100, 100, 401, 601}, {201, 301}, {200, 250}},
        {"parent at the bottom", {700, 300, 60, 200}, {600, 300}, {768 - 600 - 4, 250}},
        {"taller than the screen", {0, 300, 100, 100}, {900, 100}, {22 + 4, 300}},
        {"parent at the right edge", {100, 950, 100, 70}, {100, 300}, {100, 1024 - 300 - 4}},
        {"parent at the left edge", {100, 0, 100, 40}, {100, 300}, {100, 4}},
    };
    for (const Case &c : cases) {
        int parent = NewPanel(0, "parent", c.parent[0], c.parent[1], c.parent[2], c.parent[3]);
        int panel = NewPanel(0, "child", 0, 0, c.size[0], c.size[1]);
        EXPECT_EQ(VQ_MovePanelCenter(parent, panel), 0);
        EXPECT_EQ(posOf(panel), c.expected) << c.name;
    }
}

TEST_F(Placement, SubPanelAtOffsetsOrCentred) {
    int parent = NewPanel(0, "parent", 100, 50, 301, 401);
    int sub = NewPanel(0, "sub", 0, 0, 101, 51);
    VQ_SetSubPanelPos(parent, sub, -1, -1);
    EXPECT_EQ(posOf(sub), (Pos{199, 224}));  // trunc(250.5 - 50.5), trunc(250.5 - 25.5)
    // The horizontal offset comes first: left is 50 + 30 = 80 and top is 100 + 10 = 110.
    VQ_SetSubPanelPos(parent, sub, 30, 10);
    EXPECT_EQ(posOf(sub), (Pos{110, 80}));
    // Each axis is handled by itself: -1 centres the panel vertically while the offset 2000 still
    // sets left to 2050.
    VQ_SetSubPanelPos(parent, sub, 2000, -1);  // no clamping to the screen
    EXPECT_EQ(posOf(sub), (Pos{199, 2050}));
}

}  // namespace
