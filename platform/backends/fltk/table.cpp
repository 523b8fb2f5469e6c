// Table: column and row labels, cells drawn with their justification, and
// the focus cell framed. A click on a cell makes it the focus cell.
#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>

#include "text/codepage.hpp"
#include "backends/fltk/drawn.hpp"
#include "core/widgets.hpp"

namespace rte::desktop {

namespace {

// Paints a table straight from the model and turns a press into a new focus cell. draw looks the
// control up through model(), leaves just the empty box when there is none, and gets its cell
// rectangles from rangeRect. handle changes nothing itself: it posts a function through
// postOperator, which searches the same rectangles for the pressed point, updates t.active, tells
// the back end and fires the event. alignOf and cellText turn a cell's justification and value
// into what fl_draw takes.
Fl_Align alignOf(int justify) {
    Fl_Align a = FL_ALIGN_INSIDE | FL_ALIGN_CLIP;
    switch (justify & 48) {
    case VAL_RIGHT_JUSTIFIED: a |= FL_ALIGN_RIGHT; break;
    case VAL_CENTER_JUSTIFIED: break;
    default: a |= FL_ALIGN_LEFT; break;
    }
    // The horizontal choice sits in bits 16 and 32, the vertical one in 64 and 128, so the two are
    // decoded apart. An axis given no flag is centred by FLTK.
    switch (justify & 192) {
    case VAL_JUSTIFY_TOP: a |= FL_ALIGN_TOP; break;
    case VAL_JUSTIFY_BOTTOM: a |= FL_ALIGN_BOTTOM; break;
    default: break;
    }
    return a;
}

std::string cellText(const Cell &cell) {
    if (cell.type == VAL_CELL_STRING) return toUtf8(cell.value.as(VAL_STRING).s);
    char buf[64];
    // %g keeps six significant digits, so 1234567.0 reads 1.23457e+06. Either format fits well
    // within the 64 bytes.
    if (cell.value.isFloating()) std::snprintf(buf, sizeof buf, "%g", cell.value.d);
    else std::snprintf(buf, sizeof buf, "%lld", cell.value.i);
    return buf;
}

class TableWidget : public ModelWidget {
public:
    using ModelWidget::ModelWidget;

    void draw() override {
        fl_draw_box(FL_DOWN_BOX, x(), y(), w(), h(), FL_WHITE);
        Control *c = model();
        if (!c) return;
        TableData &t = tableOf(*c);
        fl_push_clip(x() + 1, y() + 1, w() - 2, h() - 2);
        fl_font(FL_HELVETICA, kTextSize);
        // Cell rectangles come from the model, as GetTableCellRangeRect
        // gives them, so what is drawn is where the program thinks it is.
        for (int col = 1; col <= t.columns() && t.columnLabelHeight > 0; ++col) {
            // The Rect passed in counts cells (row, column, rows, columns), while the one returned
            // is in pixels. Labels go above row 1: with its top at 60 and a label height of 20,
            // they start at 40.
            Rect r = t.rangeRect(*c, Rect{1, col, 1, 1});
            int top = r.top - t.columnLabelHeight;
            fl_draw_box(FL_THIN_UP_BOX, r.left, top, r.width, t.columnLabelHeight, FL_BACKGROUND_COLOR);
            fl_color(FL_FOREGROUND_COLOR);
            fl_draw(std::to_string(col).c_str(), r.left, top, r.width, t.columnLabelHeight, FL_ALIGN_CENTER);
        }
        for (int row = 1; row <= t.rows() && t.rowLabelWidth > 0; ++row) {
            Rect r = t.rangeRect(*c, Rect{row, 1, 1, 1});
            int left = r.left - t.rowLabelWidth;
            fl_draw_box(FL_THIN_UP_BOX, left, r.top, t.rowLabelWidth, r.height, FL_BACKGROUND_COLOR);
            fl_color(FL_FOREGROUND_COLOR);
            fl_draw(std::to_string(row).c_str(), left, r.top, t.rowLabelWidth, r.height, FL_ALIGN_CENTER);
        }
        // Runs before the cells are drawn, since the focus frame below depends on t.active.
        t.fixActive();
        for (int row = 1; row <= t.rows(); ++row)
            for (int col = 1; col <= t.columns(); ++col) {
                Rect r = t.rangeRect(*c, Rect{row, col, 1, 1});
                fl_color(FL_LIGHT2);
                fl_rect(r.left, r.top, r.width, r.height);
                const Cell &cell = t.at(Point{col, row});
                // active_r() asks whether the widget is enabled; it has nothing to do with
                // t.active, the focus cell.
                fl_color(active_r() ? FL_FOREGROUND_COLOR : FL_INACTIVE_COLOR);
                // The inset of 3 on both sides keeps the text clear of the two-pixel focus frame;
                // a cell 80 wide leaves 74 for text.
                fl_draw(cellText(cell).c_str(), r.left + 3, r.top, r.width - 6, r.height, alignOf(cell.justify));
                if (t.active.x == col && t.active.y == row) {
                    fl_color(FL_SELECTION_COLOR);
                    fl_rect(r.left, r.top, r.width, r.height);
                    fl_rect(r.left + 1, r.top + 1, r.width - 2, r.height - 2);
                }
            }
        fl_pop_clip();
    }

    int handle(int event) override {
        if (event != FL_PUSH) return Fl_Widget::handle(event);
        // The pointer position belongs to the event now being handled, so it is read here and
        // copied into the posted function. The ids are copied as well, so that function does not
        // need this widget.
        int mx = Fl::event_x(), my = Fl::event_y();
        int p = panel_, id = control_;
        module::engine().postOperator(p, id, [p, id, mx, my](Control &c) {
            TableData &t = tableOf(c);
            for (int row = 1; row <= t.rows(); ++row)
                for (int col = 1; col <= t.columns(); ++col) {
                    Rect r = t.rangeRect(c, Rect{row, col, 1, 1});
                    // The right and bottom edges are excluded: a cell at left 100 with width 50
                    // takes 100 to 149. A press on a label or outside the cells matches nothing
                    // and fires no event.
                    if (mx >= r.left && mx < r.left + r.width && my >= r.top && my < r.top + r.height) {
                        t.active = Point{col, row};
                        BackendHost &e = module::engine();
                        // t.active is already set, so both the back end and the program's callback
                        // find the new focus cell in the model.
                        e.backend().controlChanged(*e.panel(p), c, ChangeValue);
                        e.fireCtrl(p, id, EVENT_LEFT_CLICK, row, col);
                        return;
                    }
                }
        });
        return 1;
    }

};

}  // namespace

std::unique_ptr<ControlView> makeTableView(int panel, const Control &c) {
    return std::make_unique<DrawnView<TableWidget>>(panel, c);
}

}  // namespace rte::desktop
