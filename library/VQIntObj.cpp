// Integer list object: the exported set-up and release functions.
#include "VQIntObj_InnerFunc.hpp"

extern "C" {

// Binds a caller-owned record to the list operations by filling its slots. Capacity 0 stands for
// no storage and items is not set, so finish a record that holds a table before initialising it
// again.
int VQIntObj_Initialize(VQIntObj *obj) noexcept {
    obj->capacity = 0;
    obj->count = 0;
    obj->language = VQ_LANGUAGE_ENGLISH;
    obj->Init = VQIntObj_InnerFunc_Init;
    obj->Finish = VQIntObj_InnerFunc_Finish;
    obj->Reset = VQIntObj_InnerFunc_Reset;
    obj->ResetItem = VQIntObj_InnerFunc_ResetItem;
    obj->CopyItem = VQIntObj_InnerFunc_CopyItem;
    obj->SwapItem = VQIntObj_InnerFunc_SwapItem;
    obj->DeleteItem = VQIntObj_InnerFunc_DeleteItem;
    obj->AddItem = VQIntObj_InnerFunc_AddItem;
    obj->Copy = VQIntObj_InnerFunc_Copy;
    obj->FindIndex = VQIntObj_InnerFunc_FindIndex;
    return 1;
}

int VQIntObj_Initialize2(VQIntObj *obj, int capacity) noexcept {
    VQIntObj_Initialize(obj);
    // Init goes through the Finish slot first, so slots and capacity must already be set.
    obj->Init(obj, capacity);
    return 1;
}

int VQIntObj_Finish(VQIntObj *obj) noexcept {
    obj->Finish(obj);
    return 1;
}

}  // extern "C"
