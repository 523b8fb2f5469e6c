// Panel dragging: a timer control follows the global mouse while the left
// button is held down on a panel.
#include "vq_uitext.hpp"

namespace {

// One drag at a time, for the whole library.
struct DragState {
    int panel = 0;
    int timer = 0;
    int top = 0, left = 0;
    int mouseX = 0, mouseY = 0;
    int leftDown = 0;
};

DragState g_drag;

constexpr double kDragInterval = 0.01;

void moveTimerTo(int panel) {
    VQ_InnerMoveTimer(g_drag.panel, g_drag.timer, panel, TimerDragPanelCB, kDragInterval);
    // Idle until a drag starts: no ticks while nothing moves.
    if (g_drag.timer > 0) SetCtrlAttribute(panel, g_drag.timer, ATTR_ENABLED, 0);
}

}  // namespace

extern "C" {

void VQ_DragPanel(int panel, int event) noexcept {
    switch (event) {
    case EVENT_LEFT_CLICK:
        if (panel != g_drag.panel) moveTimerTo(panel);
        GetGlobalMouseState(nullptr, &g_drag.mouseX, &g_drag.mouseY, &g_drag.leftDown, nullptr, nullptr);
        if (g_drag.leftDown) {
            GetPanelAttribute(panel, ATTR_TOP, &g_drag.top);
            GetPanelAttribute(panel, ATTR_LEFT, &g_drag.left);
            SetCtrlAttribute(g_drag.panel, g_drag.timer, ATTR_ENABLED, 1);
        }
        break;
    case EVENT_LOST_FOCUS:
        // The timer lives on the dragged panel, whichever panel tells us.
        if (g_drag.timer > 0) SetCtrlAttribute(g_drag.panel, g_drag.timer, ATTR_ENABLED, 0);
        break;
    default:
        break;
    }
}

int TimerDragPanelCB(int, int, int event, void *, int, int) noexcept {
    if (event != EVENT_TIMER_TICK || !g_drag.leftDown) return 0;
    int x = g_drag.mouseX, y = g_drag.mouseY, down = 0;
    GetGlobalMouseState(nullptr, &x, &y, &down, nullptr, nullptr);
    g_drag.leftDown = down;
    if (!down) {
        SetCtrlAttribute(g_drag.panel, g_drag.timer, ATTR_ENABLED, 0);
        return 0;
    }
    if (x == g_drag.mouseX && y == g_drag.mouseY) return 0;
    g_drag.top += y - g_drag.mouseY;
    g_drag.left += x - g_drag.mouseX;
    g_drag.mouseX = x;
    g_drag.mouseY = y;
    SetPanelPos(g_drag.panel, g_drag.top, g_drag.left);
    return 0;
}

}  // extern "C"
