// The panel, control, graph and message helpers on headless panels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "VQManip.h"
#include "rte_test.h"
#include "testutil.hpp"

namespace {

class ManipUi : public ::testing::Test {
protected:
    void SetUp() override {
        HL_Reset();
        HL_UseManualClock(1);
        HL_SetMonitors(0, nullptr);
        panel = NewPanel(0, "Main", 40, 40, 300, 400);
    }
    void TearDown() override { HL_Reset(); }

    std::string text(int control) {
        int len = 0;
        GetCtrlAttribute(panel, control, ATTR_STRING_TEXT_LENGTH, &len);
        std::string s(len + 1, '\0');
        GetCtrlVal(panel, control, s.data());
        s.resize(len);
        return s;
    }
    int visible(int control) {
        int v = -1;
        GetCtrlAttribute(panel, control, ATTR_VISIBLE, &v);
        return v;
    }

    int panel = 0;
};

// ---------------------------------------------------------------------------
// Panels and messages

TEST_F(ManipUi, LogoAndMessagePanels) {
    int logo = NewPanel(0, "logo", 0, 0, 50, 50);
    VQ_ViewLogo(logo, 1);
    int v = 0;
    GetPanelAttribute(logo, ATTR_VISIBLE, &v);
    EXPECT_EQ(v, 1);
    VQ_ViewLogo(logo, 0);
    GetPanelAttribute(logo, ATTR_VISIBLE, &v);
    EXPECT_EQ(v, 0);

    double t0 = Timer();
    VQ_ViewLogo_delay(logo, 1.5);
    EXPECT_NEAR(Timer() - t0, 1.5, 1e-9);
    GetPanelAttribute(logo, ATTR_VISIBLE, &v);
    EXPECT_EQ(v, 0);

    int msg = NewCtrl(logo, CTRL_STRING, "", 0, 0);
    VQ_ViewMessage(logo, msg, 1, "Saving...");
    GetPanelAttribute(logo, ATTR_VISIBLE, &v);
    EXPECT_EQ(v, 1);
    char buf[64];
    GetCtrlVal(logo, msg, buf);
    EXPECT_STREQ(buf, "Saving...");
    VQ_ViewMessage(logo, msg, 0, "ignored");
    GetPanelAttribute(logo, ATTR_VISIBLE, &v);
    EXPECT_EQ(v, 0);
    GetCtrlVal(logo, msg, buf);
    EXPECT_STREQ(buf, "Saving...");

    VQ_ViewMessage_delay(logo, msg, "Done", 0.5);
    GetCtrlVal(logo, msg, buf);
    EXPECT_STREQ(buf, "Done");
    GetPanelAttribute(logo, ATTR_VISIBLE, &v);
    EXPECT_EQ(v, 0);
}

TEST_F(ManipUi, BrandBeforeTheTitle) {
    CalibrationMainPanel(panel);
    char title[600];
    GetPanelAttribute(panel, ATTR_TITLE, title);
    EXPECT_STREQ(title, "VQManip (www.vqmanip.example) - Main");

    // The old title counts up to 255 bytes and the new one up to 511.
    std::string longTitle(400, 'x');
    SetPanelAttribute(panel, ATTR_TITLE, longTitle.c_str());
    CalibrationMainPanel(panel);
    GetPanelAttribute(panel, ATTR_TITLE, title);
    EXPECT_EQ(std::string(title), "VQManip (www.vqmanip.example) - " + std::string(255, 'x'));
    for (int i = 0; i < 3; ++i) CalibrationMainPanel(panel);
    int len = 0;
    GetPanelAttribute(panel, ATTR_TITLE_LENGTH, &len);
    EXPECT_LE(len, 511);
}

TEST_F(ManipUi, ProgressBarModes) {
    int parent = NewPanel(0, "parent", 100, 100, 400, 600);
    int bar = NewPanel(0, "progress", 0, 0, 100, 200);
    int value = NewCtrl(bar, CTRL_NUMERIC, "", 10, 10);
    SetCtrlAttribute(bar, value, ATTR_DATA_TYPE, VAL_DOUBLE);
    int counter = NewCtrl(bar, CTRL_NUMERIC, "", 40, 10);  // an integer control

    VQ_SetProgressBar(parent, bar, value, 12.5, 0);
    double d = 0;
    GetCtrlVal(bar, value, &d);
    EXPECT_EQ(d, 12.5);
    int v = 0, top = 0, left = 0;
    GetPanelAttribute(bar, ATTR_VISIBLE, &v);
    GetPanelAttribute(bar, ATTR_TOP, &top);
    GetPanelAttribute(bar, ATTR_LEFT, &left);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(top, 250);
    EXPECT_EQ(left, 300);

    VQ_SetProgressBar(parent, bar, value, 50.0, 1);
    GetCtrlVal(bar, value, &d);
    EXPECT_EQ(d, 50.0);
    VQ_SetProgressBar(parent, bar, counter, 41.6, 1);
    GetCtrlVal(bar, counter, &v);
    EXPECT_EQ(v, 42);
    VQ_SetProgressBar(parent, bar, value, 60.0, 7);
    GetCtrlVal(bar, value, &d);
    EXPECT_EQ(d, 50.0) << "other modes do nothing";
    VQ_SetProgressBar(parent, bar, value, 100.0, 2);
    GetCtrlVal(bar, value, &d);
    GetPanelAttribute(bar, ATTR_VISIBLE, &v);
    EXPECT_EQ(d, 100.0);
    EXPECT_EQ(v, 0);
}

TEST_F(ManipUi, NoErrorProcLeavesNoPanel) {
    int before = NewPanel(0, "", 0, 0, 10, 10);
    VQ_NoErrorProc();
    int after = NewPanel(0, "", 0, 0, 10, 10);
    EXPECT_EQ(after, before + 2) << "one panel was made in between";
    int v;
    EXPECT_EQ(GetPanelAttribute(before + 1, ATTR_VISIBLE, &v), UIE_BadPanelHandle) << "and discarded";
}

// ---------------------------------------------------------------------------
// Control values

TEST_F(ManipUi, StringValuesByFormat) {
    int s = NewCtrl(panel, CTRL_STRING, "", 0, 0);
    struct Case {
        double value;
        const char *format;
        const char *shown;
    };
    const Case cases[] = {
        {0.5, "", "0.5"}, {1e-7, "", "1e-07"}, {0.5, "%.3f", "0.500"}, {0.5, nullptr, "0.5"},
        {-2.25, "V=%g", "V=-2.25"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VQ_SetStringVal(panel, s, c.value, c.format), 0);
        EXPECT_EQ(text(s), c.shown) << c.format;
    }
    EXPECT_EQ(VQ_SetStringVal_long(panel, s, 1234567890123L, ""), 0);
    EXPECT_EQ(text(s), "1234567890123");
    EXPECT_EQ(VQ_SetStringVal_long(panel, s, 42, "%05ld"), 0);
    EXPECT_EQ(text(s), "00042");
}

TEST_F(ManipUi, StringValuesWithUnitPrefixes) {
    int s = NewCtrl(panel, CTRL_STRING, "", 0, 0);
    struct Case {
        double value;
        int digits, brackets;
        const char *shown;
    };
    const Case cases[] = {
        {0.0025, 0, 1, "2.5 [mV]"},  {1500, 0, 0, "1.5 kV"},       {1234.5678, 2, 0, "1.23457 kV"},
        {1234.5678, 4, 0, "1.235 kV"}, {1234.5678, 8, 1, "1.2345678 [kV]"}, {0, 5, 0, "0 V"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VQ_SetStringVal_AdjValUnit2(panel, s, c.value, "V", c.digits, c.brackets), 0);
        EXPECT_EQ(text(s), c.shown) << c.value << " digits " << c.digits;
    }
    EXPECT_EQ(VQ_SetStringVal_AdjValUnit(panel, s, 1234.5678, "Hz", 0), 0);
    EXPECT_EQ(text(s), "1.23457 kHz");
}

TEST_F(ManipUi, InvisibleUpdateRestoresVisibility) {
    int shown = NewCtrl(panel, CTRL_STRING, "", 0, 0);
    int hidden = NewCtrl(panel, CTRL_STRING, "", 30, 0);
    SetCtrlAttribute(panel, hidden, ATTR_VISIBLE, 0);
    VQ_SetStringVal(panel, shown, 1.0, "");
    VQ_SetStringVal_long(panel, hidden, 2, "");
    VQ_SetStringVal_AdjValUnit(panel, hidden, 3.0, "A", 0);
    EXPECT_EQ(visible(shown), 1);
    EXPECT_EQ(visible(hidden), 0);
    EXPECT_EQ(text(hidden), "3 A");

    // Only controls that hold text take one; the others are left alone.
    int number = NewCtrl(panel, CTRL_NUMERIC, "", 60, 0);
    SetCtrlVal(panel, number, 5);
    EXPECT_EQ(VQ_SetStringVal(panel, number, 1.5, ""), UIE_BadAttributeValue);
    int n = 0;
    GetCtrlVal(panel, number, &n);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(visible(number), 1);
    EXPECT_LT(VQ_SetStringVal(panel, 999, 1.5, ""), 0);
}

TEST_F(ManipUi, ReadingNumbersBack) {
    int s = NewCtrl(panel, CTRL_STRING, "", 0, 0);
    SetCtrlVal(panel, s, "3.75 volts");
    double d = -1;
    EXPECT_EQ(VQ_GetStringVal(panel, s, &d), 3.75);
    EXPECT_EQ(d, 3.75);
    EXPECT_EQ(VQ_GetStringVal(panel, s, nullptr), 3.75);
    SetCtrlVal(panel, s, "abc");
    EXPECT_EQ(VQ_GetStringVal(panel, s, &d), 0.0);
    long l = -1;
    EXPECT_EQ(VQ_GetStringVal_long(panel, s, &l, ""), 0);
    EXPECT_EQ(l, 0);
    SetCtrlVal(panel, s, "ID-77");
    EXPECT_EQ(VQ_GetStringVal_long(panel, s, &l, "ID-%ld"), 77);
    EXPECT_EQ(l, 77);
    SetCtrlVal(panel, s, " 123456789012");
    EXPECT_EQ(VQ_GetStringVal_long(panel, s, &l, nullptr), 123456789012L);
    // An error status reads as zero.
    d = l = -1;
    EXPECT_EQ(VQ_GetStringVal(panel, 999, &d), 0.0);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(VQ_GetStringVal_long(panel, 999, &l, ""), 0);
    EXPECT_EQ(l, 0);
    // A long text is read whole.
    SetCtrlVal(panel, s, (std::string(5000, ' ') + "7.5").c_str());
    EXPECT_EQ(VQ_GetStringVal(panel, s, nullptr), 7.5);
}

TEST_F(ManipUi, TimersStartAndStop) {
    static int ticks;
    ticks = 0;
    int timer = NewCtrl(panel, CTRL_TIMER, "", 0, 0);
    SetCtrlAttribute(panel, timer, ATTR_INTERVAL, 0.5);
    InstallCtrlCallback(panel, timer, [](int, int, int e, void *, int, int) {
        if (e == EVENT_TIMER_TICK) ++ticks;
        return 0;
    }, nullptr);
    EXPECT_EQ(VQ_StopTimer(panel, timer), 0);
    HL_AdvanceClock(2.0);
    ProcessSystemEvents();
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(VQ_StartTimer(panel, timer), 0);
    HL_AdvanceClock(0.51);
    ProcessSystemEvents();
    EXPECT_EQ(ticks, 1);
    EXPECT_LT(VQ_StartTimer(panel, 999), 0);
}

TEST_F(ManipUi, ListIndexesFromLabels) {
    int ring = NewCtrl(panel, CTRL_RING, "", 0, 0);
    for (const char *label : {"red", "green", "blue", "green"}) InsertListItem(panel, ring, -1, label, 0);
    SetCtrlIndex(panel, ring, 2);
    int idx = -5;
    EXPECT_EQ(VQ_SetIndexFromLabel(panel, ring, "green"), 1);
    GetCtrlIndex(panel, ring, &idx);
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(VQ_GetIndexFromLabel(panel, ring, "blue", &idx), 2);
    EXPECT_EQ(idx, 2);

    idx = -5;
    EXPECT_EQ(VQ_GetIndexFromLabel(panel, ring, "gre", &idx), -1) << "labels match whole";
    EXPECT_EQ(idx, -5);
    SetCtrlIndex(panel, ring, 3);
    EXPECT_EQ(VQ_SetIndexFromLabel(panel, ring, "purple"), 0);
    GetCtrlIndex(panel, ring, &idx);
    EXPECT_EQ(idx, 0);
    std::string longLabel(300, 'q');
    InsertListItem(panel, ring, -1, longLabel.c_str(), 0);
    EXPECT_EQ(VQ_GetIndexFromLabel(panel, ring, longLabel.c_str(), nullptr), 4);
}

TEST_F(ManipUi, TableHelpers) {
    int table = NewCtrl(panel, CTRL_TABLE, "", 0, 0);
    InsertTableColumns(panel, table, -1, 2, VAL_CELL_NUMERIC);
    InsertTableRows(panel, table, -1, 3, VAL_CELL_NUMERIC);
    SetTableCellVal(panel, table, MakePoint(1, 1), 1.5);
    SetTableCellVal(panel, table, MakePoint(2, 3), -7.25);
    EXPECT_EQ(VQ_Swap_double_TableCell(panel, table, 1, 1, 2, 3), 0);
    double a = 0, b = 0;
    GetTableCellVal(panel, table, MakePoint(1, 1), &a);
    GetTableCellVal(panel, table, MakePoint(2, 3), &b);
    EXPECT_EQ(a, -7.25);
    EXPECT_EQ(b, 1.5);

    SetTableCellAttribute(panel, table, MakePoint(1, 2), ATTR_CELL_TYPE, VAL_CELL_STRING);
    SetTableCellVal(panel, table, MakePoint(1, 2), "text");
    EXPECT_EQ(VQ_Swap_double_TableCell(panel, table, 1, 1, 1, 2), UIE_BadAttributeValue);
    GetTableCellVal(panel, table, MakePoint(1, 1), &a);
    EXPECT_EQ(a, -7.25);
    EXPECT_EQ(VQ_Swap_double_TableCell(panel, table, 1, 1, 5, 5), UIE_BadAttributeValue);

    VQ_HideBuiltInCtrlMenuItem_Table(panel, table);
    for (int item : {-4, -3, -2}) EXPECT_EQ(HL_BuiltInMenuItemHidden(panel, table, item), 1) << item;
    EXPECT_EQ(HL_BuiltInMenuItemHidden(panel, table, -1), 0);
}

// ---------------------------------------------------------------------------
// Text boxes and files

TEST_F(ManipUi, TextBoxesFromAndToFiles) {
    vqtest::TempDir dir;
    int box = NewCtrl(panel, CTRL_TEXT_BOX, "", 0, 0);
    SetCtrlVal(panel, box, "old text\n");
    std::string in = dir.write("in.txt", "first\r\nsecond\n" + std::string(1200, 'L') + "\nlast");

    EXPECT_EQ(VQ_Write_TextFile_to_TextBox(panel, box, in.c_str()), 1);
    std::string expected = "first\nsecond\n" + std::string(1200, 'L') + "\nlast";
    EXPECT_EQ(text(box), expected);
    EXPECT_EQ(visible(box), 1);

    std::string more = dir.write("more.txt", "\nappended\n");
    EXPECT_EQ(VQ_Append_TextFile_to_TextBox(panel, box, more.c_str()), 1);
    EXPECT_EQ(text(box), expected + "\nappended\n");

    std::string out = dir.file("out.txt");
    EXPECT_EQ(VQ_Write_TextBox_to_TextFile(panel, box, out.c_str()), 6);
    EXPECT_EQ(vqtest::readFile(out), expected + "\nappended\n") << "a last empty line keeps the line end";

    // Missing and unwritable files change nothing.
    SetCtrlAttribute(panel, box, ATTR_VISIBLE, 0);
    EXPECT_EQ(VQ_Write_TextFile_to_TextBox(panel, box, dir.file("missing.txt").c_str()), 0);
    EXPECT_EQ(VQ_Append_TextFile_to_TextBox(panel, box, nullptr), 0);
    EXPECT_EQ(text(box), expected + "\nappended\n");
    EXPECT_EQ(VQ_Write_TextBox_to_TextFile(panel, box, dir.file("no/such/dir.txt").c_str()), 0);
    EXPECT_EQ(VQ_Write_TextFile_to_TextBox(panel, box, in.c_str()), 1);
    EXPECT_EQ(visible(box), 0) << "a hidden text box stays hidden";

    ResetTextBox(panel, box, "");
    EXPECT_EQ(VQ_Write_TextBox_to_TextFile(panel, box, out.c_str()), 0);
    EXPECT_EQ(vqtest::readFile(out), "");
}

// ---------------------------------------------------------------------------
// Graphs and colours

class Graph : public ManipUi {
protected:
    void SetUp() override {
        ManipUi::SetUp();
        graph = NewCtrl(panel, CTRL_GRAPH, "", 0, 0);
        for (int i = 0; i < 100; ++i) {
            xs.push_back(i);
            ys.push_back(i * i);
            xf.push_back(static_cast<float>(i));
            yf.push_back(static_cast<float>(-i));
        }
    }
    std::vector<double> plotX(int handle) {
        std::vector<double> x(200), y(200);
        int n = HL_GetPlotPoints(panel, graph, handle, x.data(), y.data(), 200);
        x.resize(n);
        return x;
    }
    int plots() { return HL_GetGraphPlots(panel, graph, nullptr, 0); }
    int graph = 0;
    std::vector<double> xs, ys;
    std::vector<float> xf, yf;
};

TEST_F(Graph, WindowOfTheLastPoints) {
    struct Case {
        int total, window, first, count;
    };
    const Case cases[] = {{100, 20, 80, 20}, {100, 0, 0, 100}, {100, 200, 0, 100}, {100, 100, 0, 100}, {50, 20, 30, 20}};
    for (const Case &c : cases) {
        int h = VQ_PlotXY_Window_double(panel, graph, xs.data(), ys.data(), c.total, c.window, VAL_THIN_LINE,
                                        VAL_NO_POINT, VAL_SOLID, 1, VAL_RED);
        ASSERT_GT(h, 0);
        auto x = plotX(h);
        ASSERT_EQ(static_cast<int>(x.size()), c.count) << c.total << "/" << c.window;
        EXPECT_EQ(x.front(), c.first);
        EXPECT_EQ(x.back(), c.first + c.count - 1);
    }
    EXPECT_EQ(plots(), 5) << "plots add to those already there";

    int hf = VQ_PlotXY_Window_float(panel, graph, xf.data(), yf.data(), 100, 3, VAL_SCATTER, VAL_SOLID_CIRCLE,
                                    VAL_SOLID, 1, VAL_BLUE);
    std::vector<double> x(3), y(3);
    ASSERT_EQ(HL_GetPlotPoints(panel, graph, hf, x.data(), y.data(), 3), 3);
    EXPECT_EQ(x, (std::vector<double>{97, 98, 99}));
    EXPECT_EQ(y, (std::vector<double>{-97, -98, -99}));

    EXPECT_EQ(VQ_PlotXY_Window_double(panel, graph, xs.data(), ys.data(), 100, -1, 0, 0, 0, 1, 0), 0);
    EXPECT_EQ(plots(), 0);
    VQ_PlotXY_Window_float(panel, graph, xf.data(), yf.data(), 5, 2, 0, 0, 0, 1, 0);
    EXPECT_EQ(VQ_PlotXY_Window_float(panel, graph, xf.data(), yf.data(), 0, 10, 0, 0, 0, 1, 0), 0);
    EXPECT_EQ(plots(), 0) << "no points to plot clears the graph";
}

TEST_F(Graph, AxisRanges) {
    int mode = -1;
    double lo = 0, hi = 0;
    EXPECT_EQ(VQ_Refresh_Graph_XBound(panel, graph, 5, 5), 0);
    GetAxisScalingMode(panel, graph, VAL_XAXIS, &mode, &lo, &hi);
    EXPECT_EQ(mode, VAL_MANUAL);
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(hi, 6);
    EXPECT_EQ(VQ_Refresh_Graph_LeftYBound(panel, graph, -2, -3), 0);
    GetAxisScalingMode(panel, graph, VAL_LEFT_YAXIS, &mode, &lo, &hi);
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, -1);
    EXPECT_EQ(VQ_Refresh_Graph_LeftYBound(panel, graph, 0.5, 100), 0);
    GetAxisScalingMode(panel, graph, VAL_LEFT_YAXIS, &mode, &lo, &hi);
    EXPECT_EQ(hi, 100);
    GetAxisScalingMode(panel, graph, VAL_XAXIS, &mode, &lo, &hi);
    EXPECT_EQ(lo, 5) << "the other axis keeps its range";
    EXPECT_LT(VQ_Refresh_Graph_XBound(panel, 999, 0, 1), 0);
}

TEST_F(Graph, Colours) {
    EXPECT_EQ(VQ_SetGraphColor_PlotGrid(panel, graph, 0x102030, 0xFF8040), 1);
    int plot = 0, grid = 0;
    EXPECT_EQ(VQ_GetGraphColor_PlotGrid(panel, graph, &plot, &grid), 1);
    EXPECT_EQ(plot, 0x102030);
    EXPECT_EQ(grid, 0xFF8040);
    EXPECT_EQ(VQ_GetR(grid), 255);
    EXPECT_EQ(VQ_GetG(grid), 128);
    EXPECT_EQ(VQ_GetB(grid), 64);
    EXPECT_EQ(VQ_GetR(0x7F000000 | 0x00ABCDEF), 0xAB) << "bits above 23 are not red";
}

// ---------------------------------------------------------------------------
// Responsive delay

TEST_F(ManipUi, DelayStepsAndKeepsEventsFlowing) {
    static int ticks;
    ticks = 0;
    int timer = NewCtrl(panel, CTRL_TIMER, "", 0, 0);
    SetCtrlAttribute(panel, timer, ATTR_INTERVAL, 0.25);
    InstallCtrlCallback(panel, timer, [](int, int, int e, void *, int, int) {
        if (e == EVENT_TIMER_TICK) ++ticks;
        return 0;
    }, nullptr);

    double t0 = Timer();
    double rest = VQ_Delay(1.0, 0.1);
    double waited = Timer() - t0;
    EXPECT_NEAR(waited, 1.0, 0.0011);
    EXPECT_GE(rest, -0.0011);
    EXPECT_LT(rest, 0.1);
    EXPECT_GE(ticks, 3) << "the timer ran during the wait";

    t0 = Timer();
    rest = VQ_Delay(0.05, 0.1);
    EXPECT_NEAR(Timer() - t0, 0.1, 1e-9) << "one whole step even for a shorter wait";
    EXPECT_NEAR(rest, -0.051, 1e-9);
}

}  // namespace
