// IME composition window placement with a known text metric: every byte is
// 10 pixels wide and a line 16 pixels high.
#include <gtest/gtest.h>

#include <string>

#include "VQManip.h"
#include "rte_test.h"

namespace {

// Puts a control on a panel, lets the placement code position the composition window for its caret
// and reads the point back through HL_GetCompositionWindow. The fixture supplies the panel, a
// manual clock and the fixed metric; its helpers build a control and return the placed point,
// which tables compare with sums such as 100 + 40 + 3. Where nothing may be placed, tests compare
// the number of placements, since an unchanged position would not reveal a repeated one. The focus
// test alone goes through the event entry and its timer.
struct Spot {
    int x, y;
    bool operator==(const Spot &o) const { return x == o.x && y == o.y; }
};
std::ostream &operator<<(std::ostream &os, const Spot &s) { return os << "(" << s.x << ", " << s.y << ")"; }

// The corner of each control built here. It differs in x and y and is not zero, so a swapped or
// forgotten offset shows in the result.
constexpr int T = 50, L = 100;

class Ime : public ::testing::Test {
protected:
    void SetUp() override {
        HL_Reset();
        HL_UseManualClock(1);
        HL_SetTextMetric(10, 16);
        panel = NewPanel(0, "ime", 0, 0, 400, 600);
        DisplayPanel(panel);
        GetPanelAttribute(panel, ATTR_SYSTEM_WINDOW_HANDLE, &window);
    }
    // Hands the next test a 7 by 16 metric in place of this fixture's 10 by 16.
    void TearDown() override {
        HL_SetTextMetric(7, 16);
        HL_Reset();
    }

    int control(int style, int width, int height, int justify = VAL_LEFT_JUSTIFIED) {
        int c = NewCtrl(panel, style, "", T, L);
        SetCtrlAttribute(panel, c, ATTR_WIDTH, width);
        SetCtrlAttribute(panel, c, ATTR_HEIGHT, height);
        SetCtrlAttribute(panel, c, ATTR_TEXT_JUSTIFY, justify);
        return c;
    }
    // Sets the text before the caret, so the caret is an offset into this text. The default height
    // of 22 equals the window height used in the vertical sums, which leaves y at T.
    int stringCtrl(const char *text, int caret, int width = 200, int height = 22,
                   int justify = VAL_LEFT_JUSTIFIED) {
        int c = control(CTRL_STRING, width, height, justify);
        SetCtrlVal(panel, c, text);
        SetCtrlAttribute(panel, c, ATTR_TEXT_SELECTION_START, caret);
        return c;
    }
    // A null form asks for the count alone. Comparing it before and after a call shows whether the
    // window was placed again.
    int sets() { return HL_GetCompositionWindow(window, nullptr); }
    // The count covers the whole test, so after the first placement in a loop the check for more
    // than 0 passes anyway; from then on the returned point carries the test.
    Spot place(int c) {
        VQIMM_AdjustIMMPosition_core(panel, c);
        ImmCompositionForm f{};
        EXPECT_GT(HL_GetCompositionWindow(window, &f), 0) << "the window was never placed";
        EXPECT_EQ(f.style, static_cast<unsigned>(IME_CFS_POINT));
        return Spot{f.current.x, f.current.y};
    }

    int panel = 0, window = 0;
};

TEST_F(Ime, StringControlsByJustification) {
    struct Case {
        const char *name;
        const char *text;
        int caret, width, justify, scroll;
        Spot expected;
    };
    // Left adds the width before the caret plus 3, less the scroll, and stops at the right edge:
    // 100 + 120 + 3 = 223 becomes 200. Right subtracts the width after the caret plus 6: 300 - 30
    // - 6 = 264; scrolled or overflowing text is counted from the left instead. Centre takes each
    // half separately, truncated: for width 201 and 30 pixels of text, 100 + 100 - 15 = 185, then
    // 2 less.
    const Case cases[] = {
        {"left: 100 + 40 + 3", "abcdefgh", 4, 200, VAL_LEFT_JUSTIFIED, 0, {143, T}},
        {"left, scrolled", "abcdefgh", 4, 200, VAL_LEFT_JUSTIFIED, 5, {138, T}},
        {"left past the right edge", "abcdefghijkl", 12, 100, VAL_LEFT_JUSTIFIED, 0, {L + 100, T}},
        {"right: text from the caret", "abcd", 1, 200, VAL_RIGHT_JUSTIFIED, 0, {L + 200 - 30 - 6, T}},
        {"right, wider than the control", "abcdefghijkl", 2, 100, VAL_RIGHT_JUSTIFIED, 0, {L + 20 + 3, T}},
        {"right, scrolled", "abcd", 1, 200, VAL_RIGHT_JUSTIFIED, 4, {L + 10 + 3 - 4, T}},
        {"centre", "abcd", 2, 200, VAL_CENTER_JUSTIFIED, 0, {L + 100 - 20 + 20 - 2, T}},
        {"centre, odd halves", "abc", 0, 201, VAL_CENTER_JUSTIFIED, 0, {185 - 2, T}},
        {"caret past the end", "ab", 99, 200, VAL_LEFT_JUSTIFIED, 0, {L + 20 + 3, T}},
    };
    for (const Case &c : cases) {
        int id = stringCtrl(c.text, c.caret, c.width, 22, c.justify);
        SetCtrlAttribute(panel, id, ATTR_HSCROLL_OFFSET, c.scroll);
        EXPECT_EQ(place(id), c.expected) << c.name;
    }
}

// Half of the height beyond 22 moves the window down: (30 - 22) / 2 = 4. A control of 20 is lower
// than the window, and the offset stays 0 rather than going negative.
TEST_F(Ime, TallLinesCentreTheWindow) {
    EXPECT_EQ(place(stringCtrl("ab", 1, 200, 30)), (Spot{L + 13, T + 4}));
    EXPECT_EQ(place(stringCtrl("ab", 1, 200, 20)), (Spot{L + 13, T}));
    EXPECT_EQ(place(stringCtrl("ab", 1, 200, 31)), (Spot{L + 13, T + 4})) << "half of 9 truncates";
}

TEST_F(Ime, UnknownStylesAndJustificationsSetNothing) {
    int before = sets();
    VQIMM_AdjustIMMPosition_core(panel, control(CTRL_NUMERIC, 100, 22));
    // 48 is none of the three justifications, so even a string control, a style that is otherwise
    // handled, places nothing.
    VQIMM_AdjustIMMPosition_core(panel, stringCtrl("ab", 1, 200, 22, 48));
    EXPECT_EQ(sets(), before);
}

TEST_F(Ime, TextBoxLines) {
    // Lines at offsets 0, 4 and 9; the caret after the first 'c'.
    int box = control(CTRL_TEXT_BOX, 200, 100);
    SetCtrlVal(panel, box, "aaa\nbbbb\ncc");
    SetCtrlAttribute(panel, box, ATTR_TEXT_SELECTION_START, 10);
    SetCtrlAttribute(panel, box, ATTR_FIRST_VISIBLE_LINE, 1);
    EXPECT_EQ(place(box), (Spot{L + 10 + 3, T + 2 * 16 - 16}));

    // A line 30 high centres the 22-pixel window: 4 down.
    HL_SetTextMetric(10, 30);
    int tall = control(CTRL_TEXT_BOX, 200, 100);
    SetCtrlVal(panel, tall, "aaa\nbbbb");
    SetCtrlAttribute(panel, tall, ATTR_TEXT_SELECTION_START, 6);
    EXPECT_EQ(place(tall), (Spot{L + 20 + 3, T + 30 + 4}));
}

TEST_F(Ime, TextBoxJustifications) {
    struct Case {
        const char *name;
        const char *text;
        int caret, width, justify, scroll;
        Spot expected;
    };
    // Second line "bbbbbbbbbbbbbbb" (150 px) starts at offset 26.
    const char *lines = "aaaaaaaaaaaaaaaaaaaaaaaaa\nbbbbbbbbbbbbbbb";
    const Case cases[] = {
        {"empty box", "", 0, 200, VAL_LEFT_JUSTIFIED, 0, {L + 3, T}},
        {"right", "abcd\nef", 6, 200, VAL_RIGHT_JUSTIFIED, 0, {L + 200 - 10 - 6, T + 16}},
        {"right, wider: widest line counts", lines, 26, 120, VAL_RIGHT_JUSTIFIED, 0, {L + 3 + 250 - 150, T + 16}},
        {"centre", "abcd\nef", 6, 200, VAL_CENTER_JUSTIFIED, 0, {L + 100 - 10 + 10 - 2, T + 16}},
        {"centre, scrolled", "abcd\nef", 6, 200, VAL_CENTER_JUSTIFIED, 3, {L, T + 16}},
        {"centre, wider", lines, 27, 100, VAL_CENTER_JUSTIFIED, 0, {L + 50 - 75 + 10 - 2, T + 16}},
    };
    for (const Case &c : cases) {
        int id = control(CTRL_TEXT_BOX, c.width, 100, c.justify);
        SetCtrlVal(panel, id, c.text);
        SetCtrlAttribute(panel, id, ATTR_TEXT_SELECTION_START, c.caret);
        SetCtrlAttribute(panel, id, ATTR_HSCROLL_OFFSET, c.scroll);
        EXPECT_EQ(place(id), c.expected) << c.name;
    }
}

class ImeTable : public Ime {
protected:
    // Two string columns of 80 and two rows of 20 under 20 of column labels:
    // cell (2, 2) is at (L + 80, T + 40), 80 wide.
    int table(const char *text, int caret, int justify) {
        int t = control(CTRL_TABLE, 300, 150);
        InsertTableColumns(panel, t, -1, 2, VAL_CELL_STRING);
        InsertTableRows(panel, t, -1, 2, VAL_CELL_STRING);
        // Points are column then row, counted from 1, so (2, 2) is the last cell of this table.
        SetActiveTableCell(panel, t, MakePoint(2, 2));
        SetTableCellVal(panel, t, MakePoint(2, 2), text);
        SetTableCellAttribute(panel, t, MakePoint(2, 2), ATTR_CELL_JUSTIFY, justify);
        SetCtrlAttribute(panel, t, ATTR_TEXT_SELECTION_START, caret);
        return t;
    }
};

TEST_F(ImeTable, ActiveCellByJustification) {
    const int Cl = L + 80, Ct = T + 40;
    struct Case {
        const char *name;
        const char *text;
        int caret, justify;
        Spot expected;
    };
    // Unlike a string control, a left cell adds no 3: 180 + 20 = 200. Overflow stops at the cell's
    // right edge, not the table's: 100 pixels before the caret become 80. Right and centre cells
    // whose 90 pixels exceed the 80 of the column are counted from the left, and there the 3 is
    // added.
    const Case cases[] = {
        {"left", "abc", 2, 64, {Cl + 20, Ct}},
        {"left, top", "abc", 2, 0, {Cl + 20, Ct}},
        {"left, overflowing: kept in the cell", "abcdefghijk", 10, 128, {Cl + 80, Ct}},
        {"right", "abc", 2, 80, {Cl + 80 - 10 - 3, Ct}},
        {"right, wider than the column", "abcdefghi", 2, 16, {Cl + 20 + 3, Ct}},
        {"centre", "abc", 2, 96, {Cl + 40 - 15 + 20 - 2, Ct}},
        {"centre, wider", "abcdefghi", 1, 32, {Cl + 10 + 3, Ct}},
    };
    for (const Case &c : cases) EXPECT_EQ(place(table(c.text, c.caret, c.justify)), c.expected) << c.name;
}

// A table without rows or columns still places the window, at the control's own corner.
TEST_F(ImeTable, NoActiveCellGivesTheCorner) {
    int t = control(CTRL_TABLE, 300, 150);
    EXPECT_EQ(place(t), (Spot{L, T}));
}

// The cell is placed as a string first, so the check covers both the count and the old position
// after its type turns numeric.
TEST_F(ImeTable, NumericCellLeavesTheWindow) {
    int t = table("abc", 1, 64);
    Spot before = place(t);
    int n = sets();
    SetTableCellAttribute(panel, t, MakePoint(2, 2), ATTR_CELL_TYPE, VAL_CELL_NUMERIC);
    VQIMM_AdjustIMMPosition_core(panel, t);
    EXPECT_EQ(sets(), n);
    ImmCompositionForm f{};
    HL_GetCompositionWindow(window, &f);
    EXPECT_EQ((Spot{f.current.x, f.current.y}), before);
}

// Got focus places the window at once and starts the timer; lost focus stops it. The manual clock
// makes the ticks happen without waiting.
TEST_F(Ime, FocusFollowsTheCaretOnTheTimerUntilLostFocus) {
    int c = stringCtrl("abcdefgh", 1);
    VQIMM_AdjustIMMPosition(panel, c, EVENT_GOT_FOCUS);
    ImmCompositionForm f{};
    HL_GetCompositionWindow(window, &f);
    EXPECT_EQ(f.current.x, L + 13);

    // The caret moves by the mouse: the next tick follows it.
    SetCtrlAttribute(panel, c, ATTR_TEXT_SELECTION_START, 5);
    // Advancing the clock is not enough by itself: the tick is delivered when ProcessSystemEvents
    // runs.
    HL_AdvanceClock(0.101);
    ProcessSystemEvents();
    HL_GetCompositionWindow(window, &f);
    EXPECT_EQ(f.current.x, L + 53);

    // Keys move the caret: the key event places it at once.
    SetCtrlAttribute(panel, c, ATTR_TEXT_SELECTION_START, 6);
    // No clock step comes before this read, so x = 100 + 60 + 3 can only come from the key event.
    VQIMM_AdjustIMMPosition(panel, c, EVENT_KEYPRESS);
    HL_GetCompositionWindow(window, &f);
    EXPECT_EQ(f.current.x, L + 63);

    VQIMM_AdjustIMMPosition(panel, c, EVENT_LOST_FOCUS);
    int n = sets();
    SetCtrlAttribute(panel, c, ATTR_TEXT_SELECTION_START, 2);
    // A full second, about ten times the step that produced a tick above, passes without another
    // placement.
    HL_AdvanceClock(1.0);
    ProcessSystemEvents();
    EXPECT_EQ(sets(), n);
}

TEST_F(Ime, MetaFontCopiesTheControlsFont) {
    int c = stringCtrl("ab", 1);
    SetCtrlAttribute(panel, c, ATTR_TEXT_FONT, "Serif");
    SetCtrlAttribute(panel, c, ATTR_TEXT_POINT_SIZE, 17);
    VQIMM_AdjustIMMPosition_core(panel, c);
    char font[256] = "";
    GetCtrlAttribute(panel, c, ATTR_TEXT_FONT, font);
    EXPECT_STREQ(font, "Serif");
    int h = 0, w = 0;
    // The core call leaves a meta font under this name, usable afterwards: three bytes measure 30
    // by 16.
    EXPECT_EQ(GetTextDisplaySize("abc", "VQMetaFontTemp", &h, &w), 0);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 16);
}

}  // namespace
