// Screens, monitors, the mouse and the window decoration, as the running
// back end's window system reports them.
#include <algorithm>
#include <climits>

#include "core/engine.hpp"
#include "core/winsys.hpp"

using namespace rte;

namespace rte {

// Answers questions about monitors, the virtual desktop, window decoration and the mouse by asking
// the back end's window system each time; nothing is cached here. Monitor queries go through
// currentScreens, which guarantees at least one screen, and virtualScreen builds on it to get the
// rectangle around all of them. Monitor numbers are positions in that list plus one, so they hold
// only while the list stays the same.
WindowSystem &windowSystem() { return Engine::get().backend().windowSystem(); }

}  // namespace rte

namespace {

// Monitor identifiers are 1 .. number of screens, the primary one first.
std::vector<Screen> currentScreens() {
    E().backend();
    std::vector<Screen> s = windowSystem().screens();
    // The stand-by entry keeps the list from being empty: monitor 1 then exists, and virtualScreen
    // has something to replace its INT_MAX and INT_MIN starting values with.
    if (s.empty()) s.push_back(Screen{0, 0, 768, 1024});
    return s;
}

// Takes the smallest rectangle around all screens. With one 1920 wide at left 0 and one 1280 wide
// at left -1280, left is -1280, right is 1920 and the width 3200.
void virtualScreen(int &top, int &left, int &bottom, int &right) {
    auto s = currentScreens();
    top = left = INT_MAX;
    bottom = right = INT_MIN;
    for (auto &m : s) {
        top = std::min(top, m.top);
        left = std::min(left, m.left);
        bottom = std::max(bottom, m.top + m.height);
        right = std::max(right, m.left + m.width);
    }
}

}  // namespace

extern "C" {

int GetSystemAttribute(int attribute, void *value) noexcept {
    return guarded([&]() -> int {
        if (!value) return UIE_BadAttributeValue;
        int *v = static_cast<int *>(value);
        switch (attribute) {
        case ATTR_NUM_MONITORS: *v = static_cast<int>(currentScreens().size()); return 0;
        case ATTR_PRIMARY_MONITOR: *v = 1; return 0;
        default: return UIE_BadAttribute;
        }
    }, static_cast<int>(UIE_OutOfMemory));
}

int GetMonitorAttribute(int monitor, int attribute, void *value) noexcept {
    return guarded([&]() -> int {
        if (!value) return UIE_BadAttributeValue;
        auto s = currentScreens();
        // Must precede the lookup, since monitor - 1 is the index.
        if (monitor < 1 || monitor > static_cast<int>(s.size())) return UIE_BadAttributeValue;
        const Screen &m = s[monitor - 1];
        int *v = static_cast<int *>(value);
        switch (attribute) {
        case ATTR_TOP: *v = m.top; return 0;
        case ATTR_LEFT: *v = m.left; return 0;
        case ATTR_HEIGHT: *v = m.height; return 0;
        case ATTR_WIDTH: *v = m.width; return 0;
        case ATTR_MONITOR_IS_PRIMARY: *v = monitor == 1; return 0;
        // Zero ends the walk: with two monitors, 1 leads to 2 and 2 leads to 0.
        case ATTR_NEXT_MONITOR: *v = monitor < static_cast<int>(s.size()) ? monitor + 1 : 0; return 0;
        default: return UIE_BadAttribute;
        }
    }, static_cast<int>(UIE_OutOfMemory));
}

// There is no error status: an unknown index and a failure both give 0, which is also a valid
// coordinate. The virtual screen's left and top may be negative.
int GetSystemMetrics(int index) noexcept {
    return guarded([&]() -> int {
        int top, left, bottom, right, frame, caption;
        switch (index) {
        case SM_CXVIRTUALSCREEN: virtualScreen(top, left, bottom, right); return right - left;
        case SM_CYVIRTUALSCREEN: virtualScreen(top, left, bottom, right); return bottom - top;
        case SM_XVIRTUALSCREEN: virtualScreen(top, left, bottom, right); return left;
        case SM_YVIRTUALSCREEN: virtualScreen(top, left, bottom, right); return top;
        case SM_CXFRAME: E().backend(); windowSystem().decoration(frame, caption); return frame;
        case SM_CYCAPTION: E().backend(); windowSystem().decoration(frame, caption); return caption;
        default: return 0;
        }
    }, 0);
}

int GetGlobalMouseState(int *panel, int *x, int *y, int *leftDown, int *rightDown, int *keyModifiers) noexcept {
    return guarded([&]() -> int {
        int mx = 0, my = 0, buttons = 0;
        E().backend();
        windowSystem().mouse(mx, my, buttons);
        if (x) *x = mx;
        if (y) *y = my;
        if (leftDown) *leftDown = buttons & 1;
        // Bit 0 of buttons is the left button and bit 1 the right, so a value of 2 means only the
        // right one is down.
        if (rightDown) *rightDown = (buttons >> 1) & 1;
        if (keyModifiers) *keyModifiers = 0;
        if (panel) {
            // The newest visible top-level panel under the mouse.
            *panel = 0;
            // There is no break, so the last match in the map's order wins. Right and bottom edges
            // are exclusive: left 100 and width 50 cover 100 to 149.
            for (auto &[h, p] : E().panels())
                if (p->visible && p->parent == 0 && mx >= p->left && mx < p->left + p->width &&
                    my >= p->top && my < p->top + p->height)
                    *panel = h;
        }
        return 0;
    }, static_cast<int>(UIE_OutOfMemory));
}

}  // extern "C"
