// Table: a row of column numbers, then one row of cells a line, each
// column as wide as its pixels map to (at least three cells). The focus
// cell is in reverse video. Arrows move it, and Enter or a click on a cell
// is the cell's EVENT_LEFT_CLICK (row, column), as a click on the desktop.
#include <curses.h>

#include <algorithm>
#include <cstdio>

#include "backends/terminal/term.hpp"
#include "core/module.hpp"
#include "core/widgets.hpp"

namespace rte::term {

namespace {

constexpr int kPixelsPerColumn = 12;

// Rounds to the nearest column: 80 pixels give (80 + 6) / 12 = 7 cells, while 20 pixels give 2 and
// are raised to 3.
int cellsOf(int pixels) { return std::max(3, (pixels + kPixelsPerColumn / 2) / kPixelsPerColumn); }

// Only string cells hold CP949 text. Numbers are formatted as plain ASCII, so the UTF-8 conversion
// fits them; %g keeps six significant digits.
std::wstring cellText(const Cell &cell) {
    if (cell.type == VAL_CELL_STRING) return wide(cell.value.as(VAL_STRING).s);
    char buf[64];
    if (cell.value.isFloating()) std::snprintf(buf, sizeof buf, "%g", cell.value.d);
    else std::snprintf(buf, sizeof buf, "%lld", cell.value.i);
    return wideUtf8(buf);
}

// draw() records the column edges, first row and scroll offset, and click() reads them back to
// find the cell, so a click is judged against the last drawing. Neither keys nor clicks change the
// table directly: both go through move().
class TableView : public View {
public:
    using View::View;
    void draw(const Control &cc, const Box &b, bool focused) override {
        auto &c = const_cast<Control &>(cc);
        TableData &t = tableOf(c);
        t.fixActive();
        int look = lookOf(c, false);
        int y = drawTitle(c, b, look);
        int rowLabel = t.rowLabelWidth > 0 ? 4 : 0;
        lefts_.clear();
        int x = b.left + rowLabel;
        for (int col = 1; col <= t.columns(); ++col) {
            lefts_.push_back(x);
            x += cellsOf(t.columnWidths[col - 1]) + 1;
        }
        // One edge more than there are columns, so the last column's width and click range come
        // from the same subtraction as the others.
        lefts_.push_back(x);
        if (t.columnLabelHeight > 0) {
            for (int col = 1; col <= t.columns(); ++col)
                put(y, lefts_[col - 1], std::to_wstring(col), lefts_[col] - lefts_[col - 1] - 1, look | A_UNDERLINE);
            ++y;
        }
        firstRow_ = y;
        int rows = b.top + b.height - y;
        // Scrolls just enough to show the active row: with 5 rows visible, offset 0 and active row
        // 7, the offset becomes 2 and rows 3 to 7 show.
        if (t.active.y - 1 < offset_) offset_ = std::max(0, t.active.y - 1);
        if (t.active.y - 1 >= offset_ + rows) offset_ = t.active.y - rows;
        for (int r = 0; r < rows && offset_ + r < t.rows(); ++r) {
            int row = offset_ + r + 1;
            if (rowLabel) put(y + r, b.left, std::to_wstring(row), rowLabel - 1, look | A_UNDERLINE);
            for (int col = 1; col <= t.columns(); ++col) {
                int w = lefts_[col] - lefts_[col - 1] - 1;
                bool active = t.active.x == col && t.active.y == row;
                int a = look | (active ? (focused ? A_REVERSE : A_UNDERLINE) : 0);
                const Cell &cell = t.at(Point{col, row});
                std::wstring s = cellText(cell);
                int pad = 0;
                int justify = cell.justify & 48;
                // Text wider than the cell gets no padding and is cut at the right. With w = 7 and
                // 4 columns of text, right justified pads 3, centred 1.
                if (justify == VAL_RIGHT_JUSTIFIED) pad = std::max(0, w - columns(s));
                else if (justify == VAL_CENTER_JUSTIFIED) pad = std::max(0, (w - columns(s)) / 2);
                // Blanked first, so the highlight covers the whole cell and not just its text.
                blank(y + r, lefts_[col - 1], w, a);
                put(y + r, lefts_[col - 1] + pad, s, w - pad, a);
            }
        }
    }
    bool key(const Control &cc, const Box &, const Key &k) override {
        auto &c = const_cast<Control &>(cc);
        TableData &t = tableOf(c);
        Point to = t.active;
        if (k.code == KEY_UP) --to.y;
        else if (k.code == KEY_DOWN) ++to.y;
        else if (k.code == KEY_LEFT) --to.x;
        else if (k.code == KEY_RIGHT) ++to.x;
        else if (isEnter(k)) return pick(t.active), true;
        else return false;
        // At the table's edge the arrow key is handed back to the panel.
        if (!t.valid(to)) return false;
        move(to, false);
        return true;
    }
    void click(const Control &cc, const Box &, int y, int x) override {
        auto &c = const_cast<Control &>(cc);
        TableData &t = tableOf(c);
        // Reverses draw()'s row placement: offset 2, first row at 5 and y = 7 give row 5.
        int row = offset_ + (y - firstRow_) + 1;
        for (int col = 1; col < static_cast<int>(lefts_.size()); ++col)
            if (x >= lefts_[col - 1] && x < lefts_[col] && t.valid(Point{col, row})) return pick(Point{col, row});
    }

private:
    void pick(Point cell) { move(cell, true); }
    void move(Point cell, bool clickEvent) {
        int p = panel(), id = control();
        module::engine().postOperator(p, id, [p, id, cell, clickEvent](Control &c) {
            TableData &t = tableOf(c);
            // Checked again because this runs later, when the table may have changed size.
            if (!t.valid(cell)) return;
            t.active = cell;
            BackendHost &e = module::engine();
            e.backend().controlChanged(*e.panel(p), c, ChangeValue);
            // Sent after the active cell is set, so a handler finds the new cell there.
            if (clickEvent) e.fireCtrl(p, id, EVENT_LEFT_CLICK, cell.y, cell.x);
        });
    }
    std::vector<int> lefts_;
    // offset_ outlives each drawing, so the view scrolls only when the active row leaves it.
    int firstRow_ = 0, offset_ = 0;
};

}  // namespace

std::unique_ptr<View> makeTableView(int panel, const Control &c) { return std::make_unique<TableView>(panel, c.id); }

}  // namespace rte::term
