// IME composition window placement: the caret of the focused string
// control, text box or table cell is found by measuring the text before (or
// after) it in a copy of the control's font.
#include <algorithm>
#include <cstring>
#include <string>

#include "vq_uitext.hpp"

// The placement state, one for the whole library.
struct VQIMMState {
    int panel = 0;
    // Handle of the panel's window; context is fetched from it again when core is given a
    // different panel, so the two change together.
    int window = 0;
    HIMC context = 0;
    int control = 0;
    int T = 0, L = 0, W = 0, H = 0;
    int style = 0;
    // Home of the tick timer. It is kept apart from panel because the timer moves on a focus
    // event, while core also takes panels from commits and key presses.
    int timerPanel = 0;
    int timerControl = 0;
    ImmCompositionForm form{};
    // Each measure call overwrites both, so code that needs the size of one text must measure that
    // text last.
    int h = 0, w = 0;                              // last measurement
    int lineIndex = 0, lineOffset = 0, firstLine = 0;
    bool cellActive = false;                       // tables: an active cell
    int Ct = 0, Cl = 0, Ch = 0, Cw = 0;            // its rectangle
    std::string line, after;                       // at most kMaxText bytes
};

namespace {

VQIMMState g_ime;

constexpr char kMetaFont[] = "VQMetaFontTemp";
constexpr size_t kMaxText = 1023;  // a placement needs no more of a text
constexpr double kImeInterval = 0.1;
constexpr int kCompositionHeight = 22;

// Drops the fraction towards zero, so 130.5 becomes 130 and -0.5 becomes 0.
int trunc(double v) { return static_cast<int>(v); }

// A control's text value, a cell's text and a text box line: their first
// kMaxText bytes.
std::string ctrlText(int panel, int control) {
    // The first callback asks for the length, the second fills the buffer. The cut comes after the
    // whole text is fetched, so a caret beyond byte 1023 is later taken as the end of the cut
    // text.
    return VQ_InnerSizedText([&](int *n) { return GetCtrlAttribute(panel, control, ATTR_STRING_TEXT_LENGTH, n); },
                             [&](char *buf) { return GetCtrlVal(panel, control, buf); })
        .substr(0, kMaxText);
}

std::string cellText(int panel, int control, Point cell) {
    return VQ_InnerSizedText(
               [&](int *n) { return GetTableCellAttribute(panel, control, cell, ATTR_STRING_TEXT_LENGTH, n); },
               [&](char *buf) { return GetTableCellVal(panel, control, cell, buf); })
        .substr(0, kMaxText);
}

std::string boxLine(int panel, int control, int index) {
    return VQ_InnerSizedText([&](int *n) { return GetTextBoxLineLength(panel, control, index, n); },
                             [&](char *buf) { return GetTextBoxLine(panel, control, index, buf); })
        .substr(0, kMaxText);
}

// Width of a text in the meta font; keeps the height and width measured.
int measure(VQIMMState &st, const std::string &text) {
    // Works only after core has created the meta font for the current control; widths from another
    // control's font would misplace the caret.
    GetTextDisplaySize(text.c_str(), kMetaFont, &st.h, &st.w);
    return st.w;
}

int ctrlInt(int panel, int control, int attr) {
    int v = 0;
    // An attribute that cannot be read leaves v at 0, so callers see 0 and not an error.
    GetCtrlAttribute(panel, control, attr, &v);
    return v;
}

// The caret as a position within a text of n bytes.
size_t caretIn(int caret, size_t n) { return caret < 0 ? 0 : std::min(static_cast<size_t>(caret), n); }

// Turns the caret into x from the edge the text hangs on, and returns false for an unknown
// justification so that the window stays where it was. Left justified with L = 100, S = 0 and 40
// pixels before the caret gives x = 143.
bool placeString(VQIMMState &st, int &x, int &y) {
    int p = st.panel, c = st.control;
    std::string text = ctrlText(p, c);
    int Wf = measure(st, text);
    int S = ctrlInt(p, c, ATTR_HSCROLL_OFFSET);
    int J = ctrlInt(p, c, ATTR_TEXT_JUSTIFY);
    size_t at = caretIn(ctrlInt(p, c, ATTR_TEXT_SELECTION_START), text.size());
    y = st.T;
    // Text that is scrolled or wider than the control is measured from the left edge whatever its
    // justification.
    if (J == VAL_LEFT_JUSTIFIED || S > 0 || st.W < Wf) {
        x = st.L + measure(st, text.substr(0, at)) + 3 - S;
    } else if (J == VAL_RIGHT_JUSTIFIED) {
        st.after = text.substr(at);
        // Measures what follows the caret back from the right edge: L = 100, W = 200 and 30 pixels
        // after the caret give 264.
        x = st.L + st.W - measure(st, st.after) - 6;
    } else if (J == VAL_CENTER_JUSTIFIED) {
        // The centred text starts at the control's middle less half its width: L = 100, W = 200,
        // Wf = 60 and 20 pixels before the caret give 170 + 20 - 2 = 188.
        x = trunc(st.L + st.W / 2.0 - Wf / 2.0) + measure(st, text.substr(0, at)) - 2;
    } else {
        return false;
    }
    return true;
}

bool placeTextBox(VQIMMState &st, int &x, int &y) {
    int p = st.panel, c = st.control;
    int n = 0;
    GetNumTextBoxLines(p, c, &n);
    int caret = ctrlInt(p, c, ATTR_TEXT_SELECTION_START);
    st.line.clear();
    if (n > 0) {
        // A negative caret is looked up as offset 0, the first line.
        GetTextBoxLineIndexFromOffset(p, c, std::max(caret, 0), &st.lineIndex);
        GetTextBoxLineOffset(p, c, st.lineIndex, &st.lineOffset);
        st.line = boxLine(p, c, st.lineIndex);
    } else {
        st.lineIndex = st.lineOffset = 0;
    }
    int Wf = measure(st, st.line);
    int S = ctrlInt(p, c, ATTR_HSCROLL_OFFSET);
    int J = ctrlInt(p, c, ATTR_TEXT_JUSTIFY);
    int M = 0;
    // Only a right-justified line that overflows the box needs the widest line, so the loop over
    // the whole text is spared in other cases.
    if (J == VAL_RIGHT_JUSTIFIED && st.W < Wf) {
        for (int i = 0; i < n; ++i) M = std::max(M, measure(st, boxLine(p, c, i)));
        measure(st, st.line);  // h and w of the caret's line again
    }
    st.firstLine = ctrlInt(p, c, ATTR_FIRST_VISIBLE_LINE);
    // The caret counts from the start of the text, so the line's own offset is taken off: caret 25
    // in a line that starts at 20 is position 5.
    size_t at = caretIn(caret - st.lineOffset, st.line.size());
    std::string before = st.line.substr(0, at);
    st.after = st.line.substr(at);
    if (J == VAL_LEFT_JUSTIFIED || (J != VAL_CENTER_JUSTIFIED && st.W < Wf)) {
        x = st.L + measure(st, before) + 3 - S;
        // The widest line sets the right edge here, so a shorter line starts further right by the
        // difference: M = 300 and Wf = 250 add 50.
        if (J == VAL_RIGHT_JUSTIFIED && (S >= 1 || M != 0)) x += M - Wf;
    } else if (J == VAL_RIGHT_JUSTIFIED) {
        x = st.L + st.W - measure(st, st.after) - 6;
    } else if (J == VAL_CENTER_JUSTIFIED && S == 0) {
        x = trunc(st.L + st.W / 2.0 - Wf / 2.0) + measure(st, before) - 2;
    } else if (J == VAL_CENTER_JUSTIFIED) {
        x = st.L;
    } else {
        return false;
    }
    y = st.T + st.lineIndex * st.h - st.firstLine * st.h;
    return true;
}

// These codes and the three of isRight, each 16 higher, are the ones placeTable tells apart; it
// treats any other value as centred.
bool isLeft(int j) { return j == 0 || j == 64 || j == 128; }
bool isRight(int j) { return j == 16 || j == 80 || j == 144; }

bool placeTable(VQIMMState &st, int &x, int &y) {
    int p = st.panel, c = st.control;
    Point cell{0, 0};
    GetActiveTableCell(p, c, &cell);
    st.cellActive = false;
    // Rows and columns count from 1, so a smaller value means no active cell. The window then goes
    // to the table's corner, and cellActive stays false so that no cell rectangle limits it.
    if (cell.x < 1 || cell.y < 1) {
        x = st.L;
        y = st.T;
        return true;
    }
    // Preset to a type that is refused below, so a failed query places nothing.
    int type = VAL_CELL_NUMERIC;
    GetTableCellAttribute(p, c, cell, ATTR_CELL_TYPE, &type);
    if (type != VAL_CELL_STRING) return false;
    Rect r{0, 0, 0, 0};
    // The rectangle takes row before column, while a Point holds the column in x and the row in y.
    GetTableCellRangeRect(p, c, MakeRect(cell.y, cell.x, 1, 1), &r);
    st.Ct = r.top;
    st.Cl = r.left;
    st.Ch = r.height;
    st.Cw = r.width;
    st.cellActive = true;
    std::string text = cellText(p, c, cell);
    int Wf = measure(st, text);
    int Wc = 0;
    GetTableColumnAttribute(p, c, cell.x, ATTR_COLUMN_WIDTH, &Wc);
    int J = 0;
    GetTableCellAttribute(p, c, cell, ATTR_CELL_JUSTIFY, &J);
    size_t at = caretIn(ctrlInt(p, c, ATTR_TEXT_SELECTION_START), text.size());
    std::string before = text.substr(0, at);
    st.after = text.substr(at);
    int Wb = measure(st, before);
    if (isLeft(J)) {
        // With Cl = 200 and Wc = 80, a caret 30 pixels into the text gives 230. At 90 pixels it
        // gives 293, which Proc_SetIMEWindowPosition pulls back to the cell's right edge.
        x = Wb < Wc ? st.Cl + Wb : st.Cl + Wb + 3;
    } else if (isRight(J)) {
        x = Wf < Wc ? st.Cl + st.Cw - measure(st, st.after) - 3 : st.Cl + Wb + 3;
    } else {
        x = Wf < Wc ? trunc(st.Cl + st.Cw / 2.0 - Wf / 2.0) + Wb - 2 : st.Cl + Wb + 3;
    }
    y = st.Ct;
    return true;
}

}  // namespace

extern "C" {

// Uses the library's own state when none is passed. The incoming x and y are caret coordinates;
// they are adjusted here by control style before the window is moved.
void Proc_SetIMEWindowPosition(VQIMMState *state, int x, int y) noexcept {
    VQIMMState &st = state ? *state : g_ime;
    // The current form is read first so that the fields not set below keep their values.
    ImmGetCompositionWindow(st.context, &st.form);
    int e = 0;
    bool text = true;
    switch (st.style) {
    // A string control is a single line and is centred by its full height, a text box by the
    // height of one line. A string 40 high leaves e = 18 and moves y down by 9.
    case CTRL_STRING: case CTRL_STRING_LS: e = st.H - kCompositionHeight; break;
    case CTRL_TEXT_BOX: case CTRL_TEXT_BOX_LS: e = st.h - kCompositionHeight; break;
    default: text = false; break;
    }
    if (text) {
        // A composition window centred on a line taller than itself.
        if (e > 0) y = trunc(y + e / 2.0);
        if (x > st.L + st.W) x = st.L + st.W;
    } else if (st.cellActive) {
        if (x > st.Cl + st.Cw) x = st.Cl + st.Cw;
        if (x < st.Cl) x = st.Cl;
    }
    st.form.current.x = x;
    st.form.current.y = y;
    st.form.style = IME_CFS_POINT;
    ImmSetCompositionWindow(st.context, &st.form);
}

// A panel or control of 0 means the one used last, which is how the timer repeats a placement.
// Position, size and style are read when the control or panel changes; font, text and caret are
// read on each call.
void VQIMM_AdjustIMMPosition_core(int panel, int control) noexcept {
    VQ_InnerGuarded([&] {
        VQIMMState &st = g_ime;
        bool panelChanged = false;
        if (panel && panel != st.panel) {
            st.panel = panel;
            st.window = 0;
            GetPanelAttribute(panel, ATTR_SYSTEM_WINDOW_HANDLE, &st.window);
            st.context = ImmGetContext(st.window);
            panelChanged = true;
        }
        // A control of the same number on another panel is another control.
        if (control && (control != st.control || panelChanged)) {
            st.control = control;
            st.T = ctrlInt(st.panel, control, ATTR_TOP);
            st.L = ctrlInt(st.panel, control, ATTR_LEFT);
            st.W = ctrlInt(st.panel, control, ATTR_WIDTH);
            st.H = ctrlInt(st.panel, control, ATTR_HEIGHT);
            st.style = ctrlInt(st.panel, control, ATTR_CTRL_STYLE);
        }
        // Nothing to place before some control has been given.
        if (!st.panel || !st.control) return;

        char font[256] = "";
        GetCtrlAttribute(st.panel, st.control, ATTR_TEXT_FONT, font);
        // Rebuilt on each call, so a font changed since the last placement is measured correctly.
        CreateMetaFont(kMetaFont, font, ctrlInt(st.panel, st.control, ATTR_TEXT_POINT_SIZE),
                       ctrlInt(st.panel, st.control, ATTR_TEXT_BOLD), ctrlInt(st.panel, st.control, ATTR_TEXT_ITALIC),
                       ctrlInt(st.panel, st.control, ATTR_TEXT_UNDERLINE),
                       ctrlInt(st.panel, st.control, ATTR_TEXT_STRIKEOUT));
        // Clears the results of the previous control before a new placement uses them.
        st.h = st.w = 0;
        st.lineIndex = st.firstLine = 0;
        st.cellActive = false;

        int x = 0, y = 0;
        bool placed = false;
        switch (st.style) {
        case CTRL_STRING: case CTRL_STRING_LS: placed = placeString(st, x, y); break;
        case CTRL_TEXT_BOX: case CTRL_TEXT_BOX_LS: placed = placeTextBox(st, x, y); break;
        case CTRL_TABLE: case CTRL_TABLE_LS: placed = placeTable(st, x, y); break;
        default: break;
        }
        if (placed) Proc_SetIMEWindowPosition(&st, x, y);
    });
}

void VQIMM_AdjustIMMPosition(int panel, int control, int event) noexcept {
    VQIMMState &st = g_ime;
    switch (event) {
    case EVENT_GOT_FOCUS:
        // The timer follows the focus to another panel and must be there before it is enabled.
        if (panel != st.timerPanel) VQ_InnerMoveTimer(st.timerPanel, st.timerControl, panel, TimerIMECB, kImeInterval);
        if (st.timerControl > 0) SetCtrlAttribute(st.timerPanel, st.timerControl, ATTR_ENABLED, 1);
        VQIMM_AdjustIMMPosition_core(panel, control);
        break;
    case EVENT_COMMIT:
    case EVENT_KEYPRESS:
        VQIMM_AdjustIMMPosition_core(panel, control);
        break;
    case EVENT_LOST_FOCUS:
        if (st.timerControl > 0) SetCtrlAttribute(st.timerPanel, st.timerControl, ATTR_ENABLED, 0);
        break;
    default:
        break;
    }
}

int TimerIMECB(int, int, int event, void *, int, int) noexcept {
    // Repeats the placement for the last control, so caret moves that raise neither a commit nor a
    // key press are followed too.
    if (event == EVENT_TIMER_TICK) VQIMM_AdjustIMMPosition(0, 0, EVENT_COMMIT);
    return 0;
}

}  // extern "C"
