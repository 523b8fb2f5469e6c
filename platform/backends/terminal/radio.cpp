// Radio group: the label on the first row, then "(*) Option" for the
// marked option and "( ) Option" for the others. Up and Down move the mark,
// as does a click on an option; each is the operator's new index.
#include <curses.h>

#include "backends/terminal/term.hpp"

namespace rte::term {

namespace {

class RadioView : public View {
public:
    using View::View;
    void draw(const Control &c, const Box &b, bool focused) override {
        int look = lookOf(c, false);
        first_ = drawTitle(c, b, look);
        for (size_t i = 0; i < c.items.size() && first_ + static_cast<int>(i) < b.top + b.height; ++i) {
            bool marked = static_cast<int>(i) == c.index;
            int y = first_ + static_cast<int>(i);
            put(y, b.left, marked ? L"(*)" : L"( )", 3, look | (focused && (marked || (c.index < 0 && i == 0)) ? A_REVERSE : 0));
            put(y, b.left + 4, wide(c.items[i].label), b.width - 4, look);
        }
    }
    bool key(const Control &c, const Box &, const Key &k) override {
        int n = static_cast<int>(c.items.size());
        if (k.code == KEY_UP && c.index > 0) setIndex(c.index - 1);
        else if (k.code == KEY_DOWN && c.index + 1 < n) setIndex(c.index + 1);
        else if ((k.is(L' ') || isEnter(k)) && c.index < 0 && n > 0) setIndex(0);
        else return false;
        return true;
    }
    void click(const Control &c, const Box &, int y, int) override {
        int i = y - first_;
        if (i >= 0 && i < static_cast<int>(c.items.size())) setIndex(i);
    }

private:
    int first_ = 0;
};

}  // namespace

std::unique_ptr<View> makeRadioView(int panel, const Control &c) { return std::make_unique<RadioView>(panel, c.id); }

}  // namespace rte::term
