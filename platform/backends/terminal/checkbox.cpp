// Check box: "[x] Label". Space, Enter or a click is the operator's click:
// the engine toggles the value and commits.
#include <curses.h>

#include "backends/terminal/term.hpp"

namespace rte::term {

namespace {

class CheckBoxView : public View {
public:
    using View::View;
    void draw(const Control &c, const Box &b, bool focused) override {
        int look = lookOf(c, false);
        bool on = c.value.as(VAL_INTEGER).i != 0;
        blank(b.top, b.left, b.width, look);
        put(b.top, b.left, on ? L"[x]" : L"[ ]", 3, look | (focused ? A_REVERSE : 0));
        put(b.top, b.left + 4, wide(c.label), b.width - 4, look);
    }
    bool key(const Control &, const Box &, const Key &k) override {
        if (!isEnter(k) && !k.is(L' ')) return false;
        operatorClick();
        return true;
    }
};

}  // namespace

std::unique_ptr<View> makeCheckBoxView(int panel, const Control &c) {
    return std::make_unique<CheckBoxView>(panel, c.id);
}

}  // namespace rte::term
