// The control-position object, the control position table and the control
// array, measured on real controls of a headless panel.
#include <gtest/gtest.h>

#include <string>

#include "VQManip.h"
#include "rte_test.h"
#include "fatal_testutil.hpp"
#include "testutil.hpp"

namespace {

// A panel with controls placed where the tests want them (no labels, so the
// bounding rectangle is the control's own).
struct Panel {
    int h;
    Panel() { h = NewPanel(0, "positions", 0, 0, 400, 400); }
    ~Panel() { DiscardPanel(h); }
    int ctrl(int left, int top, int width, int height) {
        // NewCtrl takes the top before the left, the reverse of this helper, so ctrl(10, 20, 30,
        // 40) gives a left edge of 10 and a top of 20.
        int c = NewCtrl(h, CTRL_NUMERIC, "", top, left);
        SetCtrlAttribute(h, c, ATTR_WIDTH, width);
        SetCtrlAttribute(h, c, ATTR_HEIGHT, height);
        return c;
    }
};

struct Obj {
    VQCtrlPos o;
    explicit Obj(int capacity) { VQCtrlPos_Initialize2(&o, capacity); }
    // Runs even after a test has called Finish itself, so it relies on a repeated Finish doing no
    // harm.
    ~Obj() { VQCtrlPos_Finish(&o); }
};

struct Point {
    int x, y;
};

TEST(CtrlPos, HitTestIncludesEveryEdge) {
    Panel p;
    int c = p.ctrl(10, 20, 30, 40);
    Obj obj(4);
    // The operations are reached through the object and are handed it again as their first
    // argument; both must name the same object.
    obj.o.AddItem(&obj.o, p.h, c);
    // The entry holds edges, not sizes: right is 10 + 30 = 40 and bottom is 20 + 40 = 60.
    const VQCtrlPos_Rect &r = obj.o.rects[0];
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 40);
    EXPECT_EQ(r.bottom, 60);
    // Right and bottom count as inside, so a control 30 wide is hit at 31 columns, 10 to 40.
    for (Point in : {Point{10, 20}, Point{40, 60}, Point{25, 30}, Point{40, 20}, Point{10, 60}})
        EXPECT_EQ(obj.o.FindControl(&obj.o, p.h, in.x, in.y), c) << in.x << "," << in.y;
    // Each point lies one pixel beyond a single edge (right, bottom, left, top) with its other
    // coordinate inside, so a wrong comparison on one side shows up alone.
    for (Point out : {Point{41, 60}, Point{25, 61}, Point{9, 30}, Point{25, 19}})
        EXPECT_EQ(obj.o.FindControl(&obj.o, p.h, out.x, out.y), -1) << out.x << "," << out.y;
    // The point alone would hit; the panel handle has to match as well.
    EXPECT_EQ(obj.o.FindControl(&obj.o, p.h + 1000, 25, 30), -1);  // another panel
    EXPECT_EQ(obj.o.FindControlIndex(&obj.o, p.h, 25, 30), 0);
}

TEST(CtrlPos, OverlapsGoToTheFirstAddedAndDeleteMovesEntriesDown) {
    Panel p;
    int under = p.ctrl(0, 0, 100, 100), over = p.ctrl(50, 50, 100, 100);
    Obj obj(4);
    obj.o.AddItem(&obj.o, p.h, under);
    obj.o.AddItem(&obj.o, p.h, over);
    // The first control covers 0 to 100 and the second 50 to 150, so 75,75 lies in both and the
    // lower index wins, while 120,120 lies only in the second.
    EXPECT_EQ(obj.o.FindControl(&obj.o, p.h, 75, 75), under);
    EXPECT_EQ(obj.o.FindControl(&obj.o, p.h, 120, 120), over);
    // The second entry moves from index 1 to 0, so an index kept from before a delete may name
    // another control.
    obj.o.DeleteItem(&obj.o, 0);
    EXPECT_EQ(obj.o.count, 1);
    EXPECT_EQ(obj.o.FindControlIndex(&obj.o, p.h, 75, 75), 0);
    EXPECT_EQ(obj.o.FindControl(&obj.o, p.h, 75, 75), over);
    obj.o.DeleteItem(&obj.o, 5);  // out of range: nothing
    EXPECT_EQ(obj.o.count, 1);
}

TEST(CtrlPos, TheRectangleIsTheOneMeasuredWhenAdded) {
    Panel p;
    int c = p.ctrl(0, 0, 10, 10);
    Obj obj(2);
    obj.o.AddItem(&obj.o, p.h, c);
    // Moving the control does not touch the stored rectangle: it is still hit at its old place and
    // missed at the new one.
    SetCtrlAttribute(p.h, c, ATTR_LEFT, 200);
    EXPECT_EQ(obj.o.FindControl(&obj.o, p.h, 5, 5), c);
    EXPECT_EQ(obj.o.FindControl(&obj.o, p.h, 205, 5), -1);
    // A control with a label: the label is part of the rectangle.
    int labelled = NewCtrl(p.h, CTRL_NUMERIC, "Port", 300, 300);
    int top, left, height, width;
    // The label's extent is not written down here; the expected edges come from the same
    // measurement the runtime offers to programs.
    GetCtrlBoundingRect(p.h, labelled, &top, &left, &height, &width);
    obj.o.AddItem(&obj.o, p.h, labelled);
    EXPECT_EQ(obj.o.rects[1].top, top);
    EXPECT_EQ(obj.o.rects[1].bottom, top + height);
    EXPECT_EQ(obj.o.rects[1].right, left + width);
}

TEST(CtrlPos, FullObjectShowsTheMessageAndUnknownControlsAreNeverHit) {
    Panel p;
    // Messages left by earlier tests would spoil the count of one below.
    HL_ClearPopups();
    Obj obj(10);
    int c = p.ctrl(0, 0, 5, 5);
    // The same control may be added repeatedly, each time taking an entry. The eleventh add finds
    // all 10 in use, so it leaves the count alone and shows one message.
    for (int i = 0; i < 11; ++i) obj.o.AddItem(&obj.o, p.h, c);
    EXPECT_EQ(obj.o.count, 10);
    auto seen = vqtest::popups();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Information");
    EXPECT_EQ(seen[0].text, "VQCtrlPos not added!");
    Obj other(2);
    // An unknown control still takes an entry, so the count can exceed the number of controls that
    // can be hit.
    other.o.AddItem(&other.o, p.h, 9999);  // no such control
    EXPECT_EQ(other.o.count, 1);
    EXPECT_EQ(other.o.FindControl(&other.o, p.h, 0, 0), -1);
}

TEST(CtrlPos, ResetClearsEntriesButKeepsCount) {
    Panel p;
    int c = p.ctrl(0, 0, 50, 50);
    Obj obj(3);
    obj.o.AddItem(&obj.o, p.h, c);
    obj.o.AddItem(&obj.o, p.h, c);
    // The entries are wiped but the count stays at 2, so the count alone does not tell whether the
    // entries still name controls.
    obj.o.Reset(&obj.o);
    EXPECT_EQ(obj.o.count, 2);
    EXPECT_EQ(obj.o.panels[0], 0);
    EXPECT_EQ(obj.o.FindControl(&obj.o, p.h, 10, 10), -1);
    // With a capacity of 3 the entries are 0 to 2 and the scratch entry is 3, which makes 4 the
    // first index outside the arrays.
    obj.o.ResetItem(&obj.o, 4);  // beyond the scratch entry: nothing
}

TEST(CtrlPos, SwapCopyAndFinish) {
    Panel p;
    int a = p.ctrl(0, 0, 10, 10), b = p.ctrl(100, 100, 10, 10);
    Obj obj(3);
    obj.o.language = VQ_LANGUAGE_KOREAN;
    obj.o.AddItem(&obj.o, p.h, a);
    obj.o.AddItem(&obj.o, p.h, b);
    // The swap goes through the extra entry at index capacity, which afterwards still holds what
    // was in entry 0. The rectangles travel with the controls, so 5,5 is now found at index 1.
    obj.o.SwapItem(&obj.o, 0, 1);
    EXPECT_EQ(obj.o.controls[0], b);
    EXPECT_EQ(obj.o.controls[3], a);  // the scratch entry
    EXPECT_EQ(obj.o.FindControlIndex(&obj.o, p.h, 5, 5), 1);
    Obj small(1), big(2);
    // Two entries do not fit a capacity of 1, so the copy is refused with 0 and the target keeps
    // its own language.
    EXPECT_EQ(small.o.Copy(&small.o, &obj.o), 0);
    EXPECT_EQ(small.o.language, VQ_LANGUAGE_ENGLISH);
    // What must fit is the count, not the source's capacity: 2 entries from an object of capacity
    // 3 go into one of capacity 2.
    EXPECT_EQ(big.o.Copy(&big.o, &obj.o), 1);
    EXPECT_EQ(big.o.count, 2);
    EXPECT_EQ(big.o.language, VQ_LANGUAGE_KOREAN);
    EXPECT_EQ(big.o.FindControl(&big.o, p.h, 105, 105), b);
    // Finish leaves a capacity of 0 and a null array, so the second call here and the third from
    // the destructor find nothing to release.
    VQCtrlPos_Finish(&big.o);
    EXPECT_EQ(big.o.capacity, 0);
    EXPECT_EQ(big.o.controls, nullptr);
    VQCtrlPos_Finish(&big.o);
    // A capacity of 0 is allowed, and searching such an object finds nothing.
    Obj empty(0);
    EXPECT_EQ(empty.o.FindControl(&empty.o, p.h, 0, 0), -1);
}

TEST(ControlPosition, TableAddsMeasuresAndFinds) {
    Panel p;
    HL_ClearPopups();
    VQ_ControlPosition t;
    VQ_ControlPosition_Initialize(&t, 3);
    EXPECT_EQ(VQ_ControlPosition_FindControl(&t, p.h, 0, 0), -1);
    int a = p.ctrl(10, 20, 30, 40), b = p.ctrl(30, 50, 30, 40);
    VQ_ControlPosition_AddControl(&t, p.h, a);
    VQ_ControlPosition_AddControl(&t, p.h, b);
    // A duplicate uses up the last of the three places, so the next add is the one refused.
    VQ_ControlPosition_AddControl(&t, p.h, b);
    VQ_ControlPosition_AddControl(&t, p.h, a);
    EXPECT_EQ(t.count, 3);
    auto seen = vqtest::popups();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Information");
    EXPECT_EQ(seen[0].text, "VQ_ControlPosition not added!");
    // The first control spans 10 to 40 by 20 to 60 and the second 30 to 60 by 50 to 90. Thus 40,60
    // is the last corner of the first and also inside the second; one pixel further only the
    // second remains.
    EXPECT_EQ(VQ_ControlPosition_FindControl(&t, p.h, 40, 60), a);  // overlap: the first
    EXPECT_EQ(VQ_ControlPosition_FindControl(&t, p.h, 41, 61), b);
    // The second control sits at both 1 and 2, and the search gives the lower index.
    EXPECT_EQ(VQ_ControlPosition_FindControlIndex(&t, p.h, 60, 90), 1);
    EXPECT_EQ(VQ_ControlPosition_FindControlIndex(&t, p.h, 61, 90), -1);
    VQ_ControlPosition_Finish(&t);
    EXPECT_EQ(t.capacity, 0);
    // A finished table may still be searched and finished again; with no capacity it holds no
    // entry to match.
    EXPECT_EQ(VQ_ControlPosition_FindControl(&t, p.h, 40, 60), -1);
    VQ_ControlPosition_Finish(&t);
}

TEST(ControlArray, AppendsUntilFullAndFindsTheLowestIndex) {
    VQ_ControlArray arr;
    VQ_Initialize_ControlArray(&arr, 2);
    HL_ClearPopups();
    VQ_Add_ControlArray(&arr, 7);
    VQ_Add_ControlArray(&arr, 7);
    // Unlike the two position tables, a full array drops the value silently: the count stays at 2
    // and no message appears.
    VQ_Add_ControlArray(&arr, 8);
    EXPECT_EQ(arr.count, 2);
    EXPECT_EQ(HL_PopupCount(), 0);
    EXPECT_EQ(VQ_FindIndex_ControlArray(&arr, 7), 0);
    EXPECT_EQ(VQ_FindIndex_ControlArray(&arr, 8), -1);
    VQ_Free_ControlArray(&arr);
    EXPECT_EQ(arr.capacity, 0);
    EXPECT_EQ(VQ_FindIndex_ControlArray(&arr, 7), -1);
    VQ_Free_ControlArray(&arr);
}

TEST(CtrlPosDeathTest, AllocationFailuresShowTheirMessageAndFail) {
    // In this style the test program is started afresh for each death test, so the memory limit
    // set in the child never touches the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fataltest::prepare();
    // The pattern is matched against the child's error output, where the echoed popup puts a bar
    // between title and text; the bar is escaped because a plain one would mean alternatives.
    EXPECT_EXIT(
        {
            fataltest::echoPopupsAndLimitMemory();
            VQCtrlPos o;
            VQCtrlPos_Initialize2(&o, 400000000);
        },
        testing::ExitedWithCode(1), "popup<Error\\|Memory not allocated!\nProgram will exit>");
    EXPECT_EXIT(
        {
            fataltest::echoPopupsAndLimitMemory();
            VQ_ControlPosition t;
            VQ_ControlPosition_Initialize(&t, 400000000);
        },
        testing::ExitedWithCode(1),
        "popup<Memory Allocation Error\\|VQ_ControlPosition Memory not allocated!\nProgram will exit>");
    EXPECT_EXIT(
        {
            fataltest::echoPopupsAndLimitMemory();
            VQ_ControlArray a;
            VQ_Initialize_ControlArray(&a, 400000000);
        },
        testing::ExitedWithCode(1), "popup<Memory Allocation Error\\|Memory not allocated!\nProgram will exit>");
}

}  // namespace
