// The main window grows: from its size in the resource file upward, the
// node grid, the displays and the traffic pane grow with it.
#pragma once

#include <vector>

namespace vantor::layout {

// Lets the operator make the main panel larger; `nodes` are the node
// pictures, laid out as a grid.
void makeSizable(int panel, const std::vector<int> &nodes);
// Lays the main panel out for its new size (EVENT_PANEL_SIZE).
void panelSized(int panel);

}  // namespace vantor::layout
