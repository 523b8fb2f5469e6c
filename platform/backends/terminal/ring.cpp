// Ring: "Label [Current item  v]". Enter, space, Down or a click opens the
// drop-down list of its items; picking one is the operator's new index.
#include <curses.h>

#include "backends/terminal/term.hpp"
#include "core/module.hpp"

namespace rte::term {

namespace {

class RingView : public View {
public:
    using View::View;
    void draw(const Control &c, const Box &b, bool focused) override {
        int look = lookOf(c, false);
        blank(b.top, b.left, b.width, look);
        int x = b.left + drawLabel(c, b, look);
        int w = b.left + b.width - x;
        if (w < 3) return;
        std::wstring current;
        if (c.index >= 0 && c.index < static_cast<int>(c.items.size())) current = wide(c.items[c.index].label);
        int field = lookOf(c, focused) | (focused ? 0 : A_UNDERLINE);
        blank(b.top, x, w, field);
        put(b.top, x, current, w - 2, field);
        put(b.top, x + w - 1, L"v", 1, field);
        field_ = Box{b.top, x, w, 1};
    }
    bool key(const Control &c, const Box &b, const Key &k) override {
        if (!isEnter(k) && !k.is(L' ') && k.code != KEY_DOWN) return false;
        open(c, b);
        return true;
    }
    void click(const Control &c, const Box &b, int, int) override { open(c, b); }

private:
    void open(const Control &c, const Box &b) {
        std::vector<std::wstring> items;
        for (auto &it : c.items) items.push_back(wide(it.label));
        Box anchor = field_.width > 0 ? field_ : b;
        // The list outlives nothing: it names the control, not this view.
        int p = panel(), id = control();
        host().openMenu(anchor, std::move(items), c.index, [p, id](int i) {
            module::engine().postOperatorValue(p, id, Value::ofInt(i), true);
        });
    }
    Box field_;
};

}  // namespace

std::unique_ptr<View> makeRingView(int panel, const Control &c) { return std::make_unique<RingView>(panel, c.id); }

}  // namespace rte::term
