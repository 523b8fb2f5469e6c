// Operations of the control-position object, reached through its slots,
// and the measuring and hit test that the control position table shares.
#pragma once

#include <cstdlib>

#include "vq_internal.hpp"

int VQCtrlPos_InnerFunc_Init(VQCtrlPos *obj, int capacity);
int VQCtrlPos_InnerFunc_Finish(VQCtrlPos *obj);
void VQCtrlPos_InnerFunc_Reset(VQCtrlPos *obj);
void VQCtrlPos_InnerFunc_ResetItem(VQCtrlPos *obj, int index);
void VQCtrlPos_InnerFunc_CopyItem(VQCtrlPos *obj, int dst, int src);
void VQCtrlPos_InnerFunc_SwapItem(VQCtrlPos *obj, int a, int b);
void VQCtrlPos_InnerFunc_DeleteItem(VQCtrlPos *obj, int index);
void VQCtrlPos_InnerFunc_AddItem(VQCtrlPos *obj, int panel, int control);
int VQCtrlPos_InnerFunc_Copy(VQCtrlPos *obj, VQCtrlPos *source);
int VQCtrlPos_InnerFunc_FindControl(VQCtrlPos *obj, int panel, int x, int y);
int VQCtrlPos_InnerFunc_FindControlIndex(VQCtrlPos *obj, int panel, int x, int y);

// The control's bounding rectangle as it is now; a control that cannot be
// measured gets a rectangle that holds no point.
VQCtrlPos_Rect VQCtrlPos_InnerMeasure(int panel, int control);
// Index of the first of `count` entries on the panel whose rectangle holds
// the point (edges inclusive), or -1.
int VQCtrlPos_InnerHitIndex(const int *panels, const VQCtrlPos_Rect *rects, int count, int panel,
                            int x, int y);
// The object and the plain table share their first five fields (capacity,
// count, controls, panels, rects); these work on either.

// Allocates n zeroed elements for each array; false when one failed.
template <typename Table>
bool VQCtrlPos_InnerAllocate(Table *t, size_t n) {
    t->controls = static_cast<int *>(std::calloc(n, sizeof(int)));
    t->panels = static_cast<int *>(std::calloc(n, sizeof(int)));
    t->rects = static_cast<VQCtrlPos_Rect *>(std::calloc(n, sizeof(VQCtrlPos_Rect)));
    return t->controls && t->panels && t->rects;
}

// Releases the arrays; capacity and count become 0.
template <typename Table>
void VQCtrlPos_InnerRelease(Table *t) {
    std::free(t->controls);
    std::free(t->panels);
    std::free(t->rects);
    t->controls = nullptr;
    t->panels = nullptr;
    t->rects = nullptr;
    t->count = 0;
    t->capacity = 0;
}

// Measures the control and appends it; false (nothing stored) when full.
template <typename Table>
bool VQCtrlPos_InnerAppend(Table *t, int panel, int control) {
    if (t->count >= t->capacity) return false;
    int i = t->count++;
    t->controls[i] = control;
    t->panels[i] = panel;
    t->rects[i] = VQCtrlPos_InnerMeasure(panel, control);
    return true;
}
