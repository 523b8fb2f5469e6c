// Command button: "[ Label ]", its shortcut letter underlined. Enter or
// space while it has the focus commits; a click is the operator's click
// (EVENT_LEFT_CLICK, then EVENT_COMMIT), as is its shortcut letter.
#include <curses.h>

#include <cwctype>

#include "backends/terminal/term.hpp"

namespace rte::term {

namespace {

class ButtonView : public View {
public:
    using View::View;
    void draw(const Control &c, const Box &b, bool focused) override {
        int look = lookOf(c, focused) | A_BOLD;
        std::wstring label = wide(c.label);
        int inner = b.width - 2;
        int pad = std::max(0, (inner - columns(label)) / 2);
        blank(b.top, b.left, b.width, look);
        put(b.top, b.left, L"[", 1, look);
        int x = b.left + 1 + pad;
        bool underlined = false;
        for (wchar_t ch : label) {
            int a = look;
            if (!underlined && shortcut && static_cast<wchar_t>(std::towlower(ch)) == shortcut) {
                a |= A_UNDERLINE;
                underlined = true;
            }
            x += put(b.top, x, std::wstring(1, ch), b.left + b.width - 1 - x, a);
        }
        put(b.top, b.left + b.width - 1, L"]", 1, look);
    }
    bool key(const Control &, const Box &, const Key &k) override {
        if (!isEnter(k) && !k.is(L' ')) return false;
        commit();
        return true;
    }
};

}  // namespace

std::unique_ptr<View> makeButtonView(int panel, const Control &c) { return std::make_unique<ButtonView>(panel, c.id); }

}  // namespace rte::term
