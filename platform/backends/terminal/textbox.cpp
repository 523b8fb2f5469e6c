// Text box (a log pane, for one): the label on its first row, then the
// text wrapped to the width, scrolled to its end as the program adds to it.
// With the focus, Up, Down, Page Up and Page Down scroll, End goes back to
// the end; at either end the arrows move on to the next control.
#include <curses.h>

#include <algorithm>

#include "backends/terminal/term.hpp"

namespace rte::term {

namespace {

class TextBoxView : public View {
public:
    using View::View;
    void draw(const Control &c, const Box &b, bool focused) override {
        int look = lookOf(c, false);
        int top = drawTitle(c, b, look), rows = b.top + b.height - top;
        if (focused && top > b.top) put(b.top, b.left, wide(c.label), b.width, look | A_BOLD | A_REVERSE);
        lines_ = wrap(wide(c.value.as(VAL_STRING).s), std::max(1, b.width - 1));
        while (!lines_.empty() && lines_.back().empty()) lines_.pop_back();
        rows_ = std::max(0, rows);
        int most = std::max(0, static_cast<int>(lines_.size()) - rows_);
        scroll_ = std::clamp(scroll_, 0, most);
        int first = most - scroll_;
        for (int r = 0; r < rows_ && first + r < static_cast<int>(lines_.size()); ++r)
            put(top + r, b.left, lines_[first + r], b.width - 1, look);
        // A mark at the right tells the text goes on.
        if (rows_ > 0 && first > 0) put(top, b.left + b.width - 1, L"^", 1, look);
        if (rows_ > 0 && scroll_ > 0) put(top + rows_ - 1, b.left + b.width - 1, L"v", 1, look);
    }
    bool key(const Control &, const Box &, const Key &k) override {
        int most = std::max(0, static_cast<int>(lines_.size()) - rows_);
        int before = scroll_;
        switch (k.code) {
        case KEY_UP: scroll_ = std::min(most, scroll_ + 1); break;
        case KEY_DOWN: scroll_ = std::max(0, scroll_ - 1); break;
        case KEY_PPAGE: scroll_ = std::min(most, scroll_ + std::max(1, rows_ - 1)); return true;
        case KEY_NPAGE: scroll_ = std::max(0, scroll_ - std::max(1, rows_ - 1)); return true;
        case KEY_END: scroll_ = 0; return true;
        default: return false;
        }
        return scroll_ != before;
    }
    void click(const Control &, const Box &, int, int) override {}

private:
    std::vector<std::wstring> lines_;
    int rows_ = 0;
    int scroll_ = 0;  // lines above the end
};

}  // namespace

std::unique_ptr<View> makeTextBoxView(int panel, const Control &c) {
    return std::make_unique<TextBoxView>(panel, c.id);
}

}  // namespace rte::term
