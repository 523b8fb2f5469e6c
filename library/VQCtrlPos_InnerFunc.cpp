// Control-position object: the operations behind the slots.
#include "VQCtrlPos_InnerFunc.hpp"

#include "VQ_SlotObject.hpp"

#include <cstdlib>

// Keeps parallel arrays of controls, panels and rectangles, in which one index describes one
// control, and finds the control under a point. AddItem measures a control once, as it is
// appended, so later searches use the stored rectangle even if the control has moved since.
// FindControl asks FindControlIndex, which runs the linear hit test over the first count entries.
// Init provides the storage and Finish releases it.
VQCtrlPos_Rect VQCtrlPos_InnerMeasure(int panel, int control) {
    int top = 0, left = 0, height = 0, width = 0;
    if (GetCtrlBoundingRect(panel, control, &top, &left, &height, &width) < 0) return {0, 0, -1, -1};
    return {left, top, left + width, top + height};
}

int VQCtrlPos_InnerHitIndex(const int *panels, const VQCtrlPos_Rect *rects, int count, int panel,
                            int x, int y) {
    for (int i = 0; i < count; ++i) {
        const VQCtrlPos_Rect &r = rects[i];
        // The lowest index wins where rectangles overlap. With left 10 and width 50, right is 60,
        // so x from 10 through 60 hits.
        if (panels[i] == panel && r.left <= x && x <= r.right && r.top <= y && y <= r.bottom) return i;
    }
    return -1;
}

int VQCtrlPos_InnerFunc_Init(VQCtrlPos *obj, int capacity) {
    obj->Finish(obj);
    obj->controls = nullptr;
    obj->panels = nullptr;
    obj->rects = nullptr;
    if (capacity > 0) {
        // capacity + 1 entries: the last is the scratch entry of SwapItem.
        if (!VQCtrlPos_InnerAllocate(obj, static_cast<size_t>(capacity) + 1)) VQ_InnerFatalNoMemory(obj->language);
    }
    // Must be set before Reset runs, since Reset returns at once while capacity is 0.
    obj->capacity = capacity > 0 ? capacity : 0;
    obj->count = 0;
    obj->Reset(obj);
    return 1;
}

int VQCtrlPos_InnerFunc_Finish(VQCtrlPos *obj) {
    // At capacity 0 the pointers may never have been set, so they are not touched. Releasing
    // zeroes capacity, which makes a second Finish do nothing.
    if (obj->capacity > 0) VQCtrlPos_InnerRelease(obj);
    return 1;
}

void VQCtrlPos_InnerFunc_Reset(VQCtrlPos *obj) {
    if (obj->capacity <= 0) return;  // no storage, not even a scratch entry
    for (int i = 0; i <= obj->capacity; ++i) obj->ResetItem(obj, i);
}

void VQCtrlPos_InnerFunc_ResetItem(VQCtrlPos *obj, int index) {
    if (obj->capacity <= 0 || index < 0 || index > obj->capacity) return;
    obj->controls[index] = 0;
    obj->panels[index] = 0;
    obj->rects[index] = VQCtrlPos_Rect{0, 0, 0, 0};
}

void VQCtrlPos_InnerFunc_CopyItem(VQCtrlPos *obj, int dst, int src) {
    obj->controls[dst] = obj->controls[src];
    obj->panels[dst] = obj->panels[src];
    obj->rects[dst] = obj->rects[src];
}

void VQCtrlPos_InnerFunc_SwapItem(VQCtrlPos *obj, int a, int b) { VQ_InnerSwapThroughScratch(obj, a, b); }

void VQCtrlPos_InnerFunc_DeleteItem(VQCtrlPos *obj, int index) { VQ_InnerDeleteShiftingDown(obj, index); }

void VQCtrlPos_InnerFunc_AddItem(VQCtrlPos *obj, int panel, int control) {
    if (!VQCtrlPos_InnerAppend(obj, panel, control))
        MessagePopup("Information", "VQCtrlPos not added!");
}

int VQCtrlPos_InnerFunc_Copy(VQCtrlPos *obj, VQCtrlPos *source) {
    // Refused before anything is written. On success the rectangles are copied as stored, not
    // measured again, and obj keeps its own capacity.
    if (obj->capacity < source->count) return 0;
    for (int i = 0; i < source->count; ++i) {
        obj->controls[i] = source->controls[i];
        obj->panels[i] = source->panels[i];
        obj->rects[i] = source->rects[i];
    }
    obj->language = source->language;
    obj->count = source->count;
    return 1;
}

int VQCtrlPos_InnerFunc_FindControl(VQCtrlPos *obj, int panel, int x, int y) {
    int i = obj->FindControlIndex(obj, panel, x, y);
    return i < 0 ? -1 : obj->controls[i];
}

int VQCtrlPos_InnerFunc_FindControlIndex(VQCtrlPos *obj, int panel, int x, int y) {
    return VQCtrlPos_InnerHitIndex(obj->panels, obj->rects, obj->count, panel, x, y);
}
