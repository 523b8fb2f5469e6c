// The engine's screens, mouse, text boxes, tables, graphs and input method
// on the headless back end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rte.h"
#include "rte_test.h"

namespace {

// Calls the engine's public functions and checks what they return or write through their pointers,
// while the HL_ calls stand in for the hardware: monitors, mouse and font metrics. Each test
// starts from a reset engine with one panel at top 100, left 200, 300 high and 400 wide, and
// creates its controls on that panel. Teardown also clears the monitors and the mouse, so a screen
// layout set by one test does not reach the next.
class Services : public ::testing::Test {
protected:
    void SetUp() override {
        HL_Reset();
        panel = NewPanel(0, "services", 100, 200, 300, 400);
    }
    void TearDown() override {
        HL_SetMonitors(0, nullptr);
        HL_SetMouse(0, 0, 0);
        HL_Reset();
    }
    int panel = 0;
};

TEST_F(Services, TextBoxLines) {
    int box = NewCtrl(panel, CTRL_TEXT_BOX, "", 0, 0);
    struct Case {
        const char *text;
        std::vector<std::string> lines;
        std::vector<int> offsets;
    };
    // A line's offset counts the characters before it, newlines included. In the last case "a" is
    // at 0, the empty line at 2, "bcd" at 3 and "e" at 7. A trailing newline opens one more, empty
    // line, but an empty text has no line at all.
    const Case cases[] = {
        {"", {}, {}},
        {"one", {"one"}, {0}},
        {"one\n", {"one", ""}, {0, 4}},
        {"a\n\nbcd\ne", {"a", "", "bcd", "e"}, {0, 2, 3, 7}},
    };
    for (const Case &c : cases) {
        ResetTextBox(panel, box, c.text);
        int n = -1;
        ASSERT_EQ(GetNumTextBoxLines(panel, box, &n), 0);
        ASSERT_EQ(n, static_cast<int>(c.lines.size())) << '"' << c.text << '"';
        for (int i = 0; i < n; ++i) {
            int len = -1, off = -1, back = -1;
            GetTextBoxLineLength(panel, box, i, &len);
            // One byte more than the line's length leaves room for the terminator, which the
            // resize below drops again before the comparison.
            std::string line(len + 1, '\0');
            EXPECT_EQ(GetTextBoxLine(panel, box, i, line.data()), 0);
            line.resize(len);
            EXPECT_EQ(line, c.lines[i]);
            GetTextBoxLineOffset(panel, box, i, &off);
            EXPECT_EQ(off, c.offsets[i]);
            GetTextBoxLineIndexFromOffset(panel, box, off + len, &back);
            EXPECT_EQ(back, i) << "the offset of a line's end is on that line";
        }
        char buf[8];
        // Indexes run from 0 to n - 1, so in the empty box index 0 is already refused.
        EXPECT_EQ(GetTextBoxLine(panel, box, n, buf), UIE_IndexOutOfRange);
    }
    // Values set by the program append; ResetTextBox replaces.
    ResetTextBox(panel, box, "a");
    // The text becomes "ab\nc": the added part continues the last line instead of starting its
    // own, so there are two lines and not three.
    SetCtrlVal(panel, box, "b\nc");
    int n = 0;
    GetNumTextBoxLines(panel, box, &n);
    EXPECT_EQ(n, 2);
    int idx = -1;
    GetTextBoxLineIndexFromOffset(panel, box, 100, &idx);
    EXPECT_EQ(idx, 1) << "past the end: the last line";
    int str = NewCtrl(panel, CTRL_STRING, "", 0, 0);
    EXPECT_EQ(ResetTextBox(panel, str, "x"), UIE_NotAllowed);
}

TEST_F(Services, TableCellsAndRectangles) {
    int t = NewCtrl(panel, CTRL_TABLE, "", 30, 10);
    // Starts at -1 so that the zeros below must have been written by the call; 0, 0 means that a
    // table without cells has no active one.
    Point none{-1, -1};
    GetActiveTableCell(panel, t, &none);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
    InsertTableColumns(panel, t, -1, 3, VAL_CELL_NUMERIC);
    // The index -1 appends. The columns were made numeric first, and the string type given with
    // the rows is the one that the cells take on.
    InsertTableRows(panel, t, -1, 4, VAL_CELL_STRING);
    int rows = 0, cols = 0;
    GetNumTableRows(panel, t, &rows);
    GetNumTableColumns(panel, t, &cols);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(cols, 3);
    Point active{};
    GetActiveTableCell(panel, t, &active);
    EXPECT_EQ(active.x, 1);
    EXPECT_EQ(active.y, 1);

    SetTableColumnAttribute(panel, t, 1, ATTR_COLUMN_WIDTH, 50);
    SetTableRowAttribute(panel, t, 2, ATTR_ROW_HEIGHT, 30);
    Rect r{};
    // The range starts at row 3, column 2 and spans two rows and two columns. Its top is the
    // table's 30, the column labels' 20, and rows 1 and 2 with 20 and 30, so 100; its left is 10
    // plus column 1's 50.
    ASSERT_EQ(GetTableCellRangeRect(panel, t, MakeRect(3, 2, 2, 2), &r), 0);
    EXPECT_EQ(r.top, 30 + 20 + 20 + 30);
    EXPECT_EQ(r.left, 10 + 50);
    EXPECT_EQ(r.height, 40);
    EXPECT_EQ(r.width, 160);
    // Two rows from row 4 would need a row 5, so a range that is only partly inside is refused.
    EXPECT_EQ(GetTableCellRangeRect(panel, t, MakeRect(4, 1, 2, 1), &r), UIE_IndexOutOfRange);
    // The label sizes move the origin of the cells: a row label width of 30 is added to the left,
    // and a column label height of 0 takes away the 20 counted above.
    SetCtrlAttribute(panel, t, ATTR_ROW_LABEL_WIDTH, 30);
    SetCtrlAttribute(panel, t, ATTR_COLUMN_LABEL_HEIGHT, 0);
    GetTableCellRangeRect(panel, t, MakeRect(1, 1, 1, 1), &r);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.left, 10 + 30);

    // Cell types: rows inserted as strings hold strings; numeric cells
    // hold their data type.
    char buf[32];
    SetTableCellVal(panel, t, MakePoint(2, 3), "hello");
    GetTableCellVal(panel, t, MakePoint(2, 3), buf);
    EXPECT_STREQ(buf, "hello");
    int type = -1;
    GetTableCellAttribute(panel, t, MakePoint(2, 3), ATTR_CELL_TYPE, &type);
    EXPECT_EQ(type, VAL_CELL_STRING);
    SetTableCellAttribute(panel, t, MakePoint(2, 3), ATTR_CELL_TYPE, VAL_CELL_NUMERIC);
    // The data type decides what the variable arguments must be: from here on the cell is set from
    // an int and read through an int pointer.
    SetTableCellAttribute(panel, t, MakePoint(2, 3), ATTR_DATA_TYPE, VAL_INTEGER);
    SetTableCellVal(panel, t, MakePoint(2, 3), 41);
    int iv = 0;
    GetTableCellVal(panel, t, MakePoint(2, 3), &iv);
    EXPECT_EQ(iv, 41);
    EXPECT_EQ(SetTableCellVal(panel, t, MakePoint(4, 1), 1.0), UIE_IndexOutOfRange);

    SetActiveTableCell(panel, t, MakePoint(3, 4));
    // Removes rows 3 and 4, and with them the active cell at column 3, row 4.
    DeleteTableRows(panel, t, 3, 2);
    GetActiveTableCell(panel, t, &active);
    EXPECT_EQ(active.x, 1) << "the focus cell stays in the table";
    // A count of -1 deletes everything from column 1 on; without columns the active cell falls
    // back to 0.
    DeleteTableColumns(panel, t, 1, -1);
    GetActiveTableCell(panel, t, &active);
    EXPECT_EQ(active.x, 0);
}

TEST_F(Services, GraphAxesScaleToThePlots) {
    int g = NewCtrl(panel, CTRL_GRAPH, "", 0, 0);
    const int xi[] = {1, 2, 3};
    const double yd[] = {-5, 0, 20};
    int h = PlotXY(panel, g, xi, yd, 3, VAL_INTEGER, VAL_DOUBLE, 0, 0, 0, 1, VAL_RED);
    ASSERT_GT(h, 0);
    int mode = -1;
    double lo, hi;
    // Autoscaled limits are the smallest and largest plotted values, not rounded outward: -5 to 20
    // here, and 1 to 3 on the x axis.
    GetAxisScalingMode(panel, g, VAL_LEFT_YAXIS, &mode, &lo, &hi);
    EXPECT_EQ(mode, VAL_AUTOSCALE);
    EXPECT_EQ(lo, -5);
    EXPECT_EQ(hi, 20);
    GetAxisScalingMode(panel, g, VAL_XAXIS, &mode, &lo, &hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 3);
    // A manual range needs two different ends.
    EXPECT_EQ(SetAxisScalingMode(panel, g, VAL_XAXIS, VAL_MANUAL, 2, 2), UIE_BadAttributeValue);
    EXPECT_EQ(PlotXY(panel, g, xi, yd, 3, VAL_STRING, VAL_DOUBLE, 0, 0, 0, 1, 0), UIE_BadAttributeValue);
    // An unknown handle is refused and must leave the real plot alone, which the next call then
    // deletes.
    EXPECT_EQ(DeleteGraphPlot(panel, g, h + 10, 1), UIE_BadAttributeValue);
    EXPECT_EQ(DeleteGraphPlot(panel, g, h, 1), 0);
    EXPECT_EQ(HL_GetGraphPlots(panel, g, nullptr, 0), 0);
    int ring = NewCtrl(panel, CTRL_RING, "", 0, 0);
    EXPECT_EQ(PlotXY(panel, ring, xi, yd, 3, VAL_INTEGER, VAL_DOUBLE, 0, 0, 0, 1, 0), UIE_NotAllowed);
}

TEST_F(Services, ScreensAndTheMouse) {
    // Four numbers per monitor: top, left, height, width. The second lies left of the first, so
    // the virtual screen starts at -1024 and is 1024 + 1280 = 2304 wide. Its bottom, 200 + 768 =
    // 968, stays above 1024, so the height is that of the first.
    const int rects[] = {0, 0, 1024, 1280, 200, -1024, 768, 1024};
    HL_SetMonitors(2, rects);
    HL_SetWindowMetrics(5, 30);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 2304);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), -1024);
    EXPECT_EQ(GetSystemMetrics(SM_CXFRAME), 5);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 30);
    int n = 0, first = 0, next = -1, top = 0;
    GetSystemAttribute(ATTR_NUM_MONITORS, &n);
    GetSystemAttribute(ATTR_PRIMARY_MONITOR, &first);
    GetMonitorAttribute(first, ATTR_NEXT_MONITOR, &next);
    GetMonitorAttribute(next, ATTR_TOP, &top);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(top, 200);
    EXPECT_EQ(GetMonitorAttribute(99, ATTR_TOP, &top), UIE_BadAttributeValue);

    DisplayPanel(panel);
    // x 250 and y 150 fall inside the panel, which begins at left 200 and top 100. The 3 sets both
    // button bits.
    HL_SetMouse(250, 150, 3);
    int under = -1, x = 0, y = 0, left = 0, right = 0;
    GetGlobalMouseState(&under, &x, &y, &left, &right, nullptr);
    EXPECT_EQ(under, panel);
    EXPECT_EQ(x, 250);
    EXPECT_EQ(y, 150);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 1);
    HL_SetMouse(50, 50, 0);
    // Results that are not wanted may be null; no panel under the mouse reads as 0.
    GetGlobalMouseState(&under, nullptr, nullptr, &left, nullptr, nullptr);
    EXPECT_EQ(under, 0);
    EXPECT_EQ(left, 0);
}

TEST_F(Services, InputMethodContexts) {
    EXPECT_EQ(ImmGetContext(98765), 0) << "no such window";
    int window = 0;
    GetPanelAttribute(panel, ATTR_SYSTEM_WINDOW_HANDLE, &window);
    HIMC ctx = ImmGetContext(window);
    ASSERT_NE(ctx, 0);
    ImmCompositionForm f{};
    EXPECT_EQ(ImmGetCompositionWindow(ctx, &f), 1);
    // The return value counts how often the window's form was set. Comparing with an earlier count
    // keeps the test independent of the starting value.
    int before = HL_GetCompositionWindow(window, nullptr);
    f.style = IME_CFS_POINT;
    f.current = MakePoint(12, 34);
    EXPECT_EQ(ImmSetCompositionWindow(ctx, &f), 1);
    ImmCompositionForm back{};
    EXPECT_EQ(HL_GetCompositionWindow(window, &back), before + 1);
    EXPECT_EQ(back.current.x, 12);
    EXPECT_EQ(back.current.y, 34);
    EXPECT_EQ(ImmSetCompositionWindow(0, &f), 0);
}

TEST_F(Services, MetaFontsAndMeasures) {
    HL_SetTextMetric(8, 20);
    EXPECT_EQ(CreateMetaFont("Big", "Serif", 24, 1, 0, 0, 0), 0);
    EXPECT_EQ(CreateMetaFont("", "Serif", 24, 1, 0, 0, 0), UIE_BadAttributeValue);
    int h = 0, w = 0;
    // The size comes from the metric set above, 4 characters of 8 = 32 wide and 20 high, not from
    // the font's own 24.
    EXPECT_EQ(GetTextDisplaySize("abcd", "Big", &h, &w), 0);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 20);
    HL_SetTextMetric(7, 16);
}

}  // namespace
