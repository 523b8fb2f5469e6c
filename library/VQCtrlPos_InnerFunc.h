// Operations of the control-position object, reached through its slots,
// and the measuring and hit test that the control position table shares.
#pragma once

#include "vq_internal.h"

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
