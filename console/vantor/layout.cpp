#include "layout.hpp"

#include <map>

#include "Vantor_uir.h"

namespace vantor::layout {

namespace {

struct Box {
    int top, left, width, height;
};

// Where each control stands in the resource file's layout, and the panel's
// size there. The size is taken when the panel becomes sizable; the places
// when it is first sized, before anything has moved (nothing but panelSized
// moves these controls), so that a start that is never resized does not
// read them all.
std::map<int, Box> g_original;
std::vector<int> g_nodes;
int g_width0 = 0, g_height0 = 0;
bool g_sizable = false;

// The bottom of the node grid in the resource file's layout.
constexpr int kGridBottom = 450;

enum class Grows { Down, DownAndWide, DownAndRight, DownAndScaled, Tall };

Grows growthOf(int control) {
    switch (control) {
    case MAINPANEL_STATUS: case MAINPANEL_STATUS2: return Grows::DownAndWide;
    case MAINPANEL_LOG: return Grows::Tall;
    case MAINPANEL_CONFIG: case MAINPANEL_QUIT: case MAINPANEL_RETRY: return Grows::DownAndRight;
    case MAINPANEL_SENT: case MAINPANEL_RECEIVED: return Grows::DownAndScaled;
    default: return Grows::Down;
    }
}

Box boxOf(int panel, int control) {
    Box b{};
    GetCtrlAttribute(panel, control, ATTR_TOP, &b.top);
    GetCtrlAttribute(panel, control, ATTR_LEFT, &b.left);
    GetCtrlAttribute(panel, control, ATTR_WIDTH, &b.width);
    GetCtrlAttribute(panel, control, ATTR_HEIGHT, &b.height);
    return b;
}

void place(int panel, int control, const Box &b) {
    SetCtrlAttribute(panel, control, ATTR_TOP, b.top);
    SetCtrlAttribute(panel, control, ATTR_LEFT, b.left);
    SetCtrlAttribute(panel, control, ATTR_WIDTH, b.width);
    SetCtrlAttribute(panel, control, ATTR_HEIGHT, b.height);
}

const int kBelowGrid[] = {MAINPANEL_MODE,     MAINPANEL_ON,       MAINPANEL_OFF,    MAINPANEL_SELECT,
                          MAINPANEL_RESET,    MAINPANEL_RULE,     MAINPANEL_REPLY,  MAINPANEL_READ,
                          MAINPANEL_SENT,     MAINPANEL_RECEIVED, MAINPANEL_CONFIG, MAINPANEL_QUIT,
                          MAINPANEL_REPLYPOPUPS, MAINPANEL_STATUS, MAINPANEL_STATUS2, MAINPANEL_LOG,
                          MAINPANEL_NODES,    MAINPANEL_RETRY};

}  // namespace

void makeSizable(int panel, const std::vector<int> &nodes) {
    g_original.clear();
    g_nodes = nodes;
    GetPanelAttribute(panel, ATTR_WIDTH, &g_width0);
    GetPanelAttribute(panel, ATTR_HEIGHT, &g_height0);
    g_sizable = true;
    SetPanelAttribute(panel, ATTR_SIZABLE, 1);
}

void panelSized(int panel) {
    if (!g_sizable) return;
    if (g_original.empty()) {
        for (int control : g_nodes) g_original[control] = boxOf(panel, control);
        for (int c : kBelowGrid) g_original[c] = boxOf(panel, c);
    }
    int width = g_width0, height = g_height0;
    GetPanelAttribute(panel, ATTR_WIDTH, &width);
    GetPanelAttribute(panel, ATTR_HEIGHT, &height);
    int dw = width - g_width0, dh = height - g_height0;
    // The traffic pane takes the new height (the window starts small enough
    // for a laptop's screen, the pane as short as it may be); the grid and
    // the displays take the new width.
    int gridGrows = 0, paneGrows = dh;
    double sx = static_cast<double>(g_width0 - 20 + dw) / (g_width0 - 20);
    double sy = static_cast<double>(kGridBottom - 10 + gridGrows) / (kGridBottom - 10);
    for (int control : g_nodes) {
        const Box &o = g_original[control];
        place(panel, control,
              {10 + static_cast<int>((o.top - 10) * sy), 10 + static_cast<int>((o.left - 10) * sx),
               static_cast<int>(o.width * sx), static_cast<int>(o.height * sy)});
    }
    for (int c : kBelowGrid) {
        Box b = g_original[c];
        b.top += gridGrows;
        switch (growthOf(c)) {
        case Grows::DownAndWide: b.width += dw; break;
        case Grows::Tall: b.width += dw; b.height += paneGrows; break;
        case Grows::DownAndRight: b.left += dw; break;
        case Grows::DownAndScaled:
            b.left = 10 + static_cast<int>((b.left - 10) * sx);
            b.width = static_cast<int>(b.width * sx);
            break;
        case Grows::Down: break;
        }
        place(panel, c, b);
    }
}

}  // namespace vantor::layout
