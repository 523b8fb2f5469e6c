// Control position table: the control-position object's entries and hit
// test as a plain table of exactly `capacity` entries.
#include <cstdlib>

#include "VQCtrlPos_InnerFunc.h"

extern "C" {

void VQ_ControlPosition_Initialize(VQ_ControlPosition *table, int capacity) {
    table->capacity = 0;
    table->count = 0;
    table->controls = nullptr;
    table->panels = nullptr;
    table->rects = nullptr;
    if (capacity <= 0) return;
    size_t n = static_cast<size_t>(capacity);
    table->controls = static_cast<int *>(std::calloc(n, sizeof(int)));
    table->panels = static_cast<int *>(std::calloc(n, sizeof(int)));
    table->rects = static_cast<VQCtrlPos_Rect *>(std::calloc(n, sizeof(VQCtrlPos_Rect)));
    if (!table->controls || !table->panels || !table->rects)
        VQ_InnerFatalMessage("Memory Allocation Error",
                             "VQ_ControlPosition Memory not allocated!\nProgram will exit");
    table->capacity = capacity;
}

void VQ_ControlPosition_Finish(VQ_ControlPosition *table) {
    if (table->capacity == 0) return;
    std::free(table->controls);
    std::free(table->panels);
    std::free(table->rects);
    table->controls = nullptr;
    table->panels = nullptr;
    table->rects = nullptr;
    table->capacity = 0;
    table->count = 0;
}

void VQ_ControlPosition_AddControl(VQ_ControlPosition *table, int panel, int control) {
    if (table->count >= table->capacity) {
        MessagePopup("Information", "VQ_ControlPosition not added!");
        return;
    }
    int i = table->count++;
    table->controls[i] = control;
    table->panels[i] = panel;
    table->rects[i] = VQCtrlPos_InnerMeasure(panel, control);
}

int VQ_ControlPosition_FindControlIndex(VQ_ControlPosition *table, int panel, int x, int y) {
    return VQCtrlPos_InnerHitIndex(table->panels, table->rects, table->count, panel, x, y);
}

int VQ_ControlPosition_FindControl(VQ_ControlPosition *table, int panel, int x, int y) {
    int i = VQ_ControlPosition_FindControlIndex(table, panel, x, y);
    return i < 0 ? -1 : table->controls[i];
}

}  // extern "C"
