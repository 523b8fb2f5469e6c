// Control array: a fixed-capacity list of control identifiers.
#include <cstdlib>

#include "vq_internal.hpp"

extern "C" {

// Keeps ints in one heap block sized at set-up that never grows: count marks the filled front
// part, which adding extends and searching scans, while a capacity of 0 marks a list without a
// block.
void VQ_Initialize_ControlArray(VQ_ControlArray *array, int capacity) noexcept {
    array->capacity = 0;
    array->count = 0;
    array->items = nullptr;
    if (capacity <= 0) return;
    array->items = static_cast<int *>(std::calloc(static_cast<size_t>(capacity), sizeof(int)));
    if (!array->items) VQ_InnerFatalMessage("Memory Allocation Error", "Memory not allocated!\nProgram will exit");
    array->capacity = capacity;
}

void VQ_Free_ControlArray(VQ_ControlArray *array) noexcept {
    if (array->capacity == 0) return;
    std::free(array->items);
    array->items = nullptr;
    array->capacity = 0;
    array->count = 0;
}

void VQ_Add_ControlArray(VQ_ControlArray *array, int value) noexcept {
    // A full list drops the value silently: with capacity 2, a third add changes nothing. An empty
    // set-up has null items, and 0 < 0 keeps it from being written.
    if (array->count < array->capacity) array->items[array->count++] = value;
}

int VQ_FindIndex_ControlArray(VQ_ControlArray *array, int value) noexcept {
    for (int i = 0; i < array->count; ++i)
        if (array->items[i] == value) return i;
    return -1;
}

}  // extern "C"
