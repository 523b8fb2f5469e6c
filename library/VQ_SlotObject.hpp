// Entry moves and storage release shared by the record-with-slots objects.
// The moves go through the object's CopyItem slot, so a client that
// replaces that slot sees them.
#pragma once

#include <cstdlib>

// scratch <- a, a <- b, b <- scratch; the scratch entry is index capacity.
template <typename Obj>
void VQ_InnerSwapThroughScratch(Obj *obj, int a, int b) {
    int scratch = obj->capacity;
    obj->CopyItem(obj, scratch, a);
    obj->CopyItem(obj, a, b);
    obj->CopyItem(obj, b, scratch);
}

// Removes entry index (0 <= index < count; otherwise nothing) by moving
// each later entry down by one.
template <typename Obj>
void VQ_InnerDeleteShiftingDown(Obj *obj, int index) {
    if (obj->count <= 0 || index < 0 || index >= obj->count) return;
    --obj->count;
    for (int i = index; i < obj->count; ++i) obj->CopyItem(obj, i, i + 1);
}

// Frees the entries (scratch included) of an object that has storage and
// leaves it empty; an object made with no capacity keeps what it has.
template <typename Obj>
void VQ_InnerFreeSlots(Obj *obj) {
    if (obj->capacity <= 0) return;
    std::free(obj->items);
    obj->items = nullptr;
    obj->count = 0;
    obj->capacity = 0;
}
