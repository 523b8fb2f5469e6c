// Control-position object: the exported set-up and release functions.
#include "VQCtrlPos_InnerFunc.hpp"

extern "C" {

// Fills in the object's function slots and zeroes its capacity, which must happen before a slot is
// called: Init begins with Finish, and Finish frees the array pointers whenever capacity is
// positive.
int VQCtrlPos_Initialize(VQCtrlPos *obj) noexcept {
    obj->capacity = 0;
    obj->count = 0;
    obj->language = VQ_LANGUAGE_ENGLISH;
    obj->Init = VQCtrlPos_InnerFunc_Init;
    obj->Finish = VQCtrlPos_InnerFunc_Finish;
    obj->Reset = VQCtrlPos_InnerFunc_Reset;
    obj->ResetItem = VQCtrlPos_InnerFunc_ResetItem;
    obj->CopyItem = VQCtrlPos_InnerFunc_CopyItem;
    obj->SwapItem = VQCtrlPos_InnerFunc_SwapItem;
    obj->DeleteItem = VQCtrlPos_InnerFunc_DeleteItem;
    obj->AddItem = VQCtrlPos_InnerFunc_AddItem;
    obj->Copy = VQCtrlPos_InnerFunc_Copy;
    obj->FindControl = VQCtrlPos_InnerFunc_FindControl;
    obj->FindControlIndex = VQCtrlPos_InnerFunc_FindControlIndex;
    return 1;
}

int VQCtrlPos_Initialize2(VQCtrlPos *obj, int capacity) noexcept {
    VQCtrlPos_Initialize(obj);
    // A capacity of zero or less leaves the object without storage, so AddItem then stores
    // nothing.
    obj->Init(obj, capacity);
    return 1;
}

int VQCtrlPos_Finish(VQCtrlPos *obj) noexcept {
    obj->Finish(obj);
    return 1;
}

}  // extern "C"
