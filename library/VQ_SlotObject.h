// Entry moves shared by the record-with-slots objects: both go through the
// object's CopyItem slot, so a client that replaces that slot sees them.
#pragma once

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
