// Control position table: the control-position object's entries and hit
// test as a plain table of exactly `capacity` entries.
#include "VQCtrlPos_InnerFunc.hpp"

extern "C" {

// Keeps panel, control and rectangle entries in parallel arrays, where one index names the same
// entry in each. Set-up must come first, because the other calls read the count, capacity and
// pointers it gives the table. Entries are then appended, and a hit test turns a panel and a point
// into an index or a control.
void VQ_ControlPosition_Initialize(VQ_ControlPosition *table, int capacity) noexcept {
    table->capacity = 0;
    table->count = 0;
    table->controls = nullptr;
    table->panels = nullptr;
    table->rects = nullptr;
    if (capacity <= 0) return;
    if (!VQCtrlPos_InnerAllocate(table, static_cast<size_t>(capacity)))
        VQ_InnerFatalMessage("Memory Allocation Error",
                             "VQ_ControlPosition Memory not allocated!\nProgram will exit");
    table->capacity = capacity;
}

void VQ_ControlPosition_Finish(VQ_ControlPosition *table) noexcept {
    if (table->capacity != 0) VQCtrlPos_InnerRelease(table);
}

void VQ_ControlPosition_AddControl(VQ_ControlPosition *table, int panel, int control) noexcept {
    // A refused append is only shown to the user; the caller gets no result.
    if (!VQCtrlPos_InnerAppend(table, panel, control))
        MessagePopup("Information", "VQ_ControlPosition not added!");
}

int VQ_ControlPosition_FindControlIndex(VQ_ControlPosition *table, int panel, int x, int y) noexcept {
    return VQCtrlPos_InnerHitIndex(table->panels, table->rects, table->count, panel, x, y);
}

int VQ_ControlPosition_FindControl(VQ_ControlPosition *table, int panel, int x, int y) noexcept {
    int i = VQ_ControlPosition_FindControlIndex(table, panel, x, y);
    // The negative index is caught before controls is read.
    return i < 0 ? -1 : table->controls[i];
}

}  // extern "C"
