// Operations of the integer list object, reached through its slots.
#pragma once

#include "vq_internal.hpp"

// Declares the operations that VQIntObj_Initialize stores in the record's slots. Each takes the
// record first, and signatures must match the slot types in VQManip.h, or the assignments there no
// longer compile.
int VQIntObj_InnerFunc_Init(VQIntObj *obj, int capacity);
int VQIntObj_InnerFunc_Finish(VQIntObj *obj);
void VQIntObj_InnerFunc_Reset(VQIntObj *obj);
void VQIntObj_InnerFunc_ResetItem(VQIntObj *obj, int index);
void VQIntObj_InnerFunc_CopyItem(VQIntObj *obj, int dst, int src);
void VQIntObj_InnerFunc_SwapItem(VQIntObj *obj, int a, int b);
void VQIntObj_InnerFunc_DeleteItem(VQIntObj *obj, int index);
void VQIntObj_InnerFunc_AddItem(VQIntObj *obj, int value);
int VQIntObj_InnerFunc_Copy(VQIntObj *obj, VQIntObj *source);
int VQIntObj_InnerFunc_FindIndex(VQIntObj *obj, int value);
