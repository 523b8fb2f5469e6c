// Picture ring: the control's label (a node number) and one glyph for the
// value of the current item (0 to 5):
//
//   0 off     ○        3 off, marked     ◎      a marked node also shows
//   1 on      ●        4 on, marked      ◉      its number in reverse
//   2 third   ▲        5 third, marked   ◭      video
//
// A control given ATTR_VALUE_UNKNOWN (a node never heard from) shows a
// dotted circle instead, ◌, or ◍ while marked: its value says nothing yet.
// The glyph tells the state and the mark apart without colour; colour
// (green on, yellow third) only helps. A value outside 0 to 5 shows the
// item's label instead. A control given ATTR_ATTENTION shows a '?' before
// its glyph, or in the glyph's place when the box has no cell to spare (its
// mark still shows in its number). Space, Enter or a click is the
// operator's click (EVENT_LEFT_CLICK); with the focus, the number is
// underlined and the cursor stands on the glyph.
#include <curses.h>

#include "backends/terminal/term.hpp"

namespace rte::term {

namespace {

const wchar_t kGlyphs[] = L"○●▲◎◉◭";
const wchar_t kUnknownGlyphs[] = L"◌◍";  // not marked, marked

class PictureRingView : public View {
public:
    using View::View;
    void draw(const Control &c, const Box &b, bool focused) override {
        int value = -1;
        const Item *item = nullptr;
        if (c.index >= 0 && c.index < static_cast<int>(c.items.size())) {
            item = &c.items[c.index];
            long long v = item->value.as(VAL_INTEGER).i;
            if (v >= 0 && v <= 5) value = static_cast<int>(v);
        }
        int look = c.dimmed ? A_DIM : 0;
        bool marked = value >= 3;
        int number = look | (marked ? A_REVERSE | A_BOLD : 0) | (focused ? A_UNDERLINE | A_BOLD : 0);
        // Each cell is drawn once: the text, then blanks up to what follows.
        if (value < 0) {
            int n = item ? put(b.top, b.left, wide(item->label), b.width, number) : 0;
            blank(b.top, b.left + n, b.width - n, look);
            return;
        }
        std::wstring label = wide(c.label);
        bool roomForBoth = static_cast<int>(label.size()) + 2 <= b.width;
        int tail = c.attention && roomForBoth ? 2 : 1;  // the '?' and the glyph
        int n = put(b.top, b.left, label, b.width - tail, number);
        blank(b.top, b.left + n, b.width - tail - n, look);
        const long long *unknownAttr = c.intAttr(ATTR_VALUE_UNKNOWN);
        bool unknown = unknownAttr && *unknownAttr != 0;
        int state = unknown ? 0 : value % 3;
        int glyph = look | (state == 1 ? colour(PairOn) | A_BOLD : state == 2 ? colour(PairThird) | A_BOLD : 0);
        int last = b.left + b.width - 1;
        if (c.attention && put(b.top, b.left + b.width - tail, L"?", 1, look | A_BOLD) == 0)
            blank(b.top, b.left + b.width - tail, 1, look);
        if (!c.attention || roomForBoth) {
            wchar_t one[2] = {unknown ? kUnknownGlyphs[marked ? 1 : 0] : kGlyphs[value], 0};
            if (put(b.top, last, one, 1, glyph) == 0) blank(b.top, last, 1, look);
        }
    }
    bool key(const Control &, const Box &, const Key &k) override {
        if (!isEnter(k) && !k.is(L' ')) return false;
        operatorClick();
        return true;
    }
    bool caret(const Control &, const Box &b, int &y, int &x) const override {
        y = b.top;
        x = b.left + b.width - 1;
        return true;
    }
};

}  // namespace

std::unique_ptr<View> makePictureRingView(int panel, const Control &c) {
    return std::make_unique<PictureRingView>(panel, c.id);
}

}  // namespace rte::term
