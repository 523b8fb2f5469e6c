// Integer list object: the operations behind the slots.
#include "VQIntObj_InnerFunc.hpp"

#include <cstdlib>

#include "VQ_SlotObject.hpp"

// Keeps a fixed-capacity int list in one calloc block, with count marking the used front part.
// Init must come before the operations that touch items. Init and Reset call other operations
// through the slots, so a replaced slot takes effect there too.
int VQIntObj_InnerFunc_Init(VQIntObj *obj, int capacity) {
    obj->Finish(obj);
    // capacity + 1 entries: the last is the scratch entry of SwapItem.
    long long entries = static_cast<long long>(capacity) + 1;
    // Capacity 0 still gets the scratch entry; -1 or less gives no entries and takes the fatal
    // path.
    void *mem = entries > 0 ? std::calloc(static_cast<size_t>(entries), sizeof(int)) : nullptr;
    if (!mem) VQ_InnerFatalNoMemory(obj->language);
    obj->items = static_cast<int *>(mem);
    obj->capacity = capacity;
    obj->count = 0;
    obj->Reset(obj);
    return 1;
}

int VQIntObj_InnerFunc_Finish(VQIntObj *obj) {
    VQ_InnerFreeSlots(obj);
    return 1;
}

void VQIntObj_InnerFunc_Reset(VQIntObj *obj) {
    for (int i = 0; i <= obj->capacity; ++i) obj->ResetItem(obj, i);
}

void VQIntObj_InnerFunc_ResetItem(VQIntObj *obj, int index) {
    if (index >= 0 && index <= obj->capacity) obj->items[index] = 0;
}

void VQIntObj_InnerFunc_CopyItem(VQIntObj *obj, int dst, int src) { obj->items[dst] = obj->items[src]; }

void VQIntObj_InnerFunc_SwapItem(VQIntObj *obj, int a, int b) { VQ_InnerSwapThroughScratch(obj, a, b); }

void VQIntObj_InnerFunc_DeleteItem(VQIntObj *obj, int index) { VQ_InnerDeleteShiftingDown(obj, index); }

void VQIntObj_InnerFunc_AddItem(VQIntObj *obj, int value) {
    // With capacity 3 and count 2, the value lands in items[2] and the next call is ignored.
    if (obj->count < obj->capacity) obj->items[obj->count++] = value;
}

int VQIntObj_InnerFunc_Copy(VQIntObj *obj, VQIntObj *source) {
    // Compared with the source's count, not its capacity: 3 values from a list of capacity 10 fit
    // a capacity of 3.
    if (obj->capacity < source->count) return 0;
    for (int i = 0; i < source->count; ++i) obj->items[i] = source->items[i];
    obj->language = source->language;
    obj->count = source->count;
    return 1;
}

int VQIntObj_InnerFunc_FindIndex(VQIntObj *obj, int value) {
    for (int i = 0; i < obj->count; ++i)
        if (obj->items[i] == value) return i;
    return -1;
}
