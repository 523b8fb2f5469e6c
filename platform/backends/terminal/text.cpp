// Text message: one line of text set by the program, its label as a
// caption at the left. Control characters are shown by name (<CR>).
#include <curses.h>

#include "backends/terminal/term.hpp"

namespace rte::term {

namespace {

class TextView : public View {
public:
    using View::View;
    bool focusable(const Control &) const override { return false; }
    void draw(const Control &c, const Box &b, bool) override {
        int look = lookOf(c, false);
        blank(b.top, b.left, b.width, look);
        int x = b.left + drawLabel(c, b, look);
        put(b.top, x, wide(c.value.as(VAL_STRING).s, true), b.left + b.width - x, look);
    }
};

}  // namespace

std::unique_ptr<View> makeTextView(int panel, const Control &c) { return std::make_unique<TextView>(panel, c.id); }

}  // namespace rte::term
