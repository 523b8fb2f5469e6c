// The window system as the terminal back end sees it, in character cells:
// one screen of the terminal's size, a frame of one cell and no caption,
// text measured in columns (Hangul two each), the mouse where the terminal
// last reported it, and the caret of an entry being edited.
#include <curses.h>

#include "backends/terminal/term.hpp"
#include "core/winsys.hpp"

namespace rte::term {

namespace {

class TerminalWindowSystem : public WindowSystem {
public:
    std::vector<Screen> screens() override { return {Screen{0, 0, LINES, COLS}}; }
    void decoration(int &frame, int &caption) override {
        frame = 1;
        caption = 0;
    }
    void mouse(int &x, int &y, int &buttons) override {
        x = lastMouse().x;
        y = lastMouse().y;
        buttons = lastMouse().buttons;
    }
    void textSize(const FontDesc &, const std::string &text, int &height, int &width) override {
        height = 1;
        width = columns(wide(text));
    }
    // The terminal's input method composes at the cursor, which stands at
    // the caret of the entry with the focus.
    void imeSpot(Panel &, int, int) override {}
    bool liveCtrlAttr(Panel &, Control &c, int attr, long long &value) override {
        if (attr != ATTR_TEXT_SELECTION_START || !c.view) return false;
        return static_cast<View *>(c.view)->liveCaret(value);
    }
};

}  // namespace

WindowSystem &windowSystem() {
    static TerminalWindowSystem ws;
    return ws;
}

}  // namespace rte::term
