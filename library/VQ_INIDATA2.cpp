// INI data list: variables bound to INI sections and keys, filled by index
// and saved or read as a whole. Values go through the same transfer as the
// settings object.
#include <algorithm>
#include <cstdlib>

#include "VQINI_InnerFunc.hpp"

namespace {

// Entries the list really has: below count and within the storage.
int entriesInUse(const VQ_INIDATA2_LIST *list) {
    return list->items ? std::clamp(list->count, 0, std::max(list->capacity, 0)) : 0;
}

int VQ_INIDATA2_LIST_Write_IniInfo(const char *path, VQ_INIDATA2_LIST *list) {
    return VQINI_InnerSave(&list->handle, path, list->items, entriesInUse(list), false);
}

int VQ_INIDATA2_LIST_Read_IniInfo(const char *path, VQ_INIDATA2_LIST *list) {
    return VQINI_InnerLoad(&list->handle, path, list->items, entriesInUse(list));
}

}  // namespace

extern "C" {

void VQ_INIDATA2_Add(VQ_INIDATA2 *items, int index, void *variable, const char *section,
                     const char *key, int type) noexcept {
    VQ_INIDATA2 &it = items[index];
    it.variable = variable;
    VQINI_InnerCopyText(it.section, section, sizeof it.section);
    VQINI_InnerCopyText(it.key, key, sizeof it.key);
    it.type = type;
}

void VQ_INIDATA2_LIST_Initialize(VQ_INIDATA2_LIST *list, int capacity) noexcept {
    list->capacity = 0;
    list->count = 0;
    list->items = nullptr;
    list->handle = nullptr;
    if (capacity <= 0) return;
    list->items = static_cast<VQ_INIDATA2 *>(std::calloc(static_cast<size_t>(capacity), sizeof(VQ_INIDATA2)));
    if (!list->items) VQ_InnerFatalMessage("Eorror", "Memory not allocated!\nProgram will exit");
    list->capacity = capacity;
}

void VQ_INIDATA2_LIST_Finish(VQ_INIDATA2_LIST *list) noexcept {
    if (!list->items) return;
    list->capacity = 0;
    list->count = 0;
    std::free(list->items);
    list->items = nullptr;
}

int VQ_INIDATA2_LIST_Open(const char *path, VQ_INIDATA2_LIST *list) noexcept {
    return VQ_INIDATA2_LIST_Read_IniInfo(path, list);
}

int VQ_INIDATA2_LIST_Save(const char *path, VQ_INIDATA2_LIST *list) noexcept {
    return VQ_INIDATA2_LIST_Write_IniInfo(path, list);
}

}  // extern "C"
