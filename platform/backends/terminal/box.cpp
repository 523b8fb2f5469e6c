// Kinds this back end shows only as their label: decorations (a line with
// the label in it) and pictures ("[label]").
#include <curses.h>

#include "backends/terminal/term.hpp"

namespace rte::term {

namespace {

class BoxView : public View {
public:
    using View::View;
    bool focusable(const Control &) const override { return false; }
    void draw(const Control &c, const Box &b, bool) override {
        int look = lookOf(c, false);
        if (c.kind == Kind::Decoration) {
            if (b.height >= 2) {
                put(b.top, b.left, std::wstring(static_cast<size_t>(b.width > 0 ? b.width : 0), L'\u2500'), b.width, look);
                put(b.top, b.left + 1, wide(c.label), b.width - 2, look | A_BOLD);
            }
            return;
        }
        put(b.top, b.left, L"[" + wide(c.label) + L"]", b.width, look);
    }
    void click(const Control &, const Box &, int, int) override {}
};

}  // namespace

std::unique_ptr<View> makeBoxView(int panel, const Control &c) { return std::make_unique<BoxView>(panel, c.id); }

}  // namespace rte::term
