// List box and tree (shown flat): the label on the first row, then the
// item labels, one a row, the current item in reverse video. Up and Down
// (and a click on a row) are the operator's new index.
#include <curses.h>

#include <algorithm>

#include "backends/terminal/term.hpp"

namespace rte::term {

namespace {

class ListView : public View {
public:
    using View::View;
    void draw(const Control &c, const Box &b, bool focused) override {
        int look = lookOf(c, false);
        first_ = drawTitle(c, b, look);
        rows_ = b.top + b.height - first_;
        int n = static_cast<int>(c.items.size());
        if (c.index >= 0) {
            if (c.index < offset_) offset_ = c.index;
            if (c.index >= offset_ + rows_) offset_ = c.index - rows_ + 1;
        }
        offset_ = std::clamp(offset_, 0, std::max(0, n - rows_));
        for (int r = 0; r < rows_ && offset_ + r < n; ++r) {
            int i = offset_ + r;
            int a = look | (i == c.index ? A_REVERSE : 0) | (i == c.index && focused ? A_BOLD : 0);
            blank(first_ + r, b.left, b.width, i == c.index ? a : look);
            put(first_ + r, b.left + 1, wide(c.items[i].label), b.width - 1, a);
        }
    }
    bool key(const Control &c, const Box &, const Key &k) override {
        int n = static_cast<int>(c.items.size());
        if (k.code == KEY_UP && c.index > 0) setIndex(c.index - 1);
        else if (k.code == KEY_DOWN && c.index + 1 < n) setIndex(c.index + 1);
        else return false;
        return true;
    }
    void click(const Control &c, const Box &, int y, int) override {
        int i = offset_ + (y - first_);
        if (y >= first_ && i >= 0 && i < static_cast<int>(c.items.size())) setIndex(i);
    }

private:
    int first_ = 0, rows_ = 0, offset_ = 0;
};

}  // namespace

std::unique_ptr<View> makeListView(int panel, const Control &c) { return std::make_unique<ListView>(panel, c.id); }

}  // namespace rte::term
