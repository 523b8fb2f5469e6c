// INI-bound settings object: the operations behind the slots.
#include "VQINI_InnerFunc.hpp"

#include "VQ_SlotObject.hpp"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Binds program variables to INI keys and, optionally, to panel controls. An item holds a pointer
// to the caller's variable, so that variable must live as long as the item is in use. Init
// provides the table, the AddItem functions append to it and, except for plain AddItem, store a
// default. OpenINI and SaveINI pass the table to the load and save routines, and ApplyCtrl shows
// the variables in their controls. GeneralProc chains the start-up order: before_open, load,
// apply. Text is copied here without splitting a two-byte character at the cut.
void VQINI_InnerCopyText(char *dst, const char *src, size_t size) {
    if (size == 0) return;
    size_t len = src ? std::strlen(src) : 0, n = 0;
    while (n < len) {
        unsigned char c = static_cast<unsigned char>(src[n]);
        // A lead byte with a byte after it counts as a pair. With size 4, "ab" plus a two-byte
        // character stops at n = 2, because 2 + 2 exceeds the 3 bytes available, and gives "ab".
        size_t width = (c >= 0x81 && c <= 0xFE && n + 1 < len) ? 2 : 1;
        if (n + width > size - 1) break;
        n += width;
    }
    // memmove rather than memcpy, so source and destination may overlap.
    if (n) std::memmove(dst, src, n);
    dst[n] = '\0';
}

int VQINI_InnerPutVariable(IniText ini, const char *section, const char *key, int type,
                           const void *variable) {
    switch (type) {
    case VQINI_TYPE_INT: return Ini_PutInt(ini, section, key, *static_cast<const int *>(variable));
    case VQINI_TYPE_DOUBLE:
        return Ini_PutDouble(ini, section, key, *static_cast<const double *>(variable));
    case VQINI_TYPE_STRING:
        return Ini_PutString(ini, section, key, static_cast<const char *>(variable));
    case VQINI_TYPE_BOOLEAN:
        // A boolean variable is a whole int, both here and when it is read back.
        return Ini_PutBoolean(ini, section, key, *static_cast<const int *>(variable));
    default: return 0;
    }
}

void VQINI_InnerGetVariable(IniText ini, const char *section, const char *key, int type,
                            void *variable) {
    switch (type) {
    case VQINI_TYPE_INT: Ini_GetInt(ini, section, key, static_cast<int *>(variable)); break;
    case VQINI_TYPE_DOUBLE: Ini_GetDouble(ini, section, key, static_cast<double *>(variable)); break;
    case VQINI_TYPE_BOOLEAN: Ini_GetBoolean(ini, section, key, static_cast<int *>(variable)); break;
    case VQINI_TYPE_STRING: {
        // Starts as null so that a read which delivers no string leaves the variable's former text
        // in place. The copy is owned here and freed after use.
        char *copy = nullptr;
        Ini_GetStringCopy(ini, section, key, &copy);
        if (copy) {
            // The variable must have room for VQINI_STRING_SIZE bytes, since its real size is not
            // known here.
            VQINI_InnerCopyText(static_cast<char *>(variable), copy, VQINI_STRING_SIZE);
            std::free(copy);
        }
        break;
    }
    default: break;
    }
}

int VQINI_InnerFunc_Init(VQINI *obj, int capacity) {
    // Drops the former table, so settings have to be added again after a second Init. The Finish
    // slot and capacity must already be set by VQINI_Initialize.
    obj->Finish(obj);
    obj->items = nullptr;
    if (capacity > 0) {
        // capacity + 1 entries: the last is the scratch entry of SwapItem.
        void *mem = std::calloc(static_cast<size_t>(capacity) + 1, sizeof(VQINI_ITEM));
        if (!mem) VQ_InnerFatalNoMemory(VQ_LANGUAGE_KOREAN);
        obj->items = static_cast<VQINI_ITEM *>(mem);
    }
    obj->capacity = capacity > 0 ? capacity : 0;
    obj->count = 0;
    return 1;
}

int VQINI_InnerFunc_Finish(VQINI *obj) {
    VQ_InnerFreeSlots(obj);
    return 1;
}

// Forgets the bindings but keeps the table and its capacity for new items; the bound variables
// keep their values.
void VQINI_InnerFunc_Reset(VQINI *obj) { obj->count = 0; }

namespace {

bool isStringType(int dataType) { return dataType == VAL_STRING; }

// A double for an integer control: truncated, NaN as 0, held within int.
int toControlInt(double v) {
    // The range checks come before the cast because converting NaN or an out-of-range double to
    // int is undefined. So 2.9 gives 2, -2.9 gives -2 and 1e12 gives INT_MAX.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// Shows one variable in its control, in the form the control holds.
void showInControl(const VQINI_ITEM &it) {
    int dataType = -1;
    if (GetCtrlAttribute(it.panel, it.control, ATTR_DATA_TYPE, &dataType) < 0) return;
    bool numericControl = !isStringType(dataType);
    bool floating = dataType == VAL_FLOAT || dataType == VAL_DOUBLE;
    switch (it.type) {
    case VQINI_TYPE_INT:
    case VQINI_TYPE_BOOLEAN: {
        int v = *static_cast<const int *>(it.variable);
        if (!numericControl) return;
        // SetCtrlAttribute takes its value as a variadic argument, so the compiler converts
        // nothing to the control's type. An int 3 has to be passed as 3.0 to a floating control.
        if (floating)
            SetCtrlAttribute(it.panel, it.control, ATTR_CTRL_VAL, static_cast<double>(v));
        else
            SetCtrlAttribute(it.panel, it.control, ATTR_CTRL_VAL, v);
        break;
    }
    case VQINI_TYPE_DOUBLE: {
        double v = *static_cast<const double *>(it.variable);
        if (!numericControl) return;
        if (floating)
            SetCtrlAttribute(it.panel, it.control, ATTR_CTRL_VAL, v);
        else
            SetCtrlAttribute(it.panel, it.control, ATTR_CTRL_VAL, toControlInt(v));
        break;
    }
    case VQINI_TYPE_STRING:
        // Text is shown only in string controls and numbers only in the others; a mismatched pair
        // is skipped silently.
        if (numericControl) return;
        SetCtrlAttribute(it.panel, it.control, ATTR_CTRL_VAL, static_cast<const char *>(it.variable));
        break;
    default: break;
    }
}

// Whether a registering operation may append; shows the message if not.
bool roomForOneMore(VQINI *obj) {
    // Stops at capacity, although the table has one entry more, so the scratch entry is never
    // handed out.
    if (obj->count < obj->capacity) return true;
    MessagePopup("INI Error", "Exceed maximum ini space!");
    return false;
}

// The caller must have checked for room first. Section and key are copied and cut to their fields,
// while the variable is kept by address only.
VQINI_ITEM &append(VQINI *obj, void *variable, const char *section, const char *key, int type,
                   int panel, int control) {
    VQINI_ITEM &it = obj->items[obj->count++];
    it.variable = variable;
    VQINI_InnerCopyText(it.section, section, sizeof it.section);
    VQINI_InnerCopyText(it.key, key, sizeof it.key);
    it.type = type;
    it.panel = panel;
    it.control = control;
    return it;
}

}  // namespace

void VQINI_InnerFunc_ApplyCtrl(VQINI *obj) {
    for (int i = 0; i < obj->count; ++i) {
        const VQINI_ITEM &it = obj->items[i];
        // Items added with panel or control 0 have no control and are skipped; after_apply still
        // runs once at the end.
        if (it.panel > 0 && it.control > 0) showInControl(it);
    }
    if (obj->after_apply) obj->after_apply();
}

int VQINI_InnerFunc_SaveINI(VQINI *obj, const char *path) {
    return VQINI_InnerSave(&obj->handle, path, obj->items, obj->count, true);
}

int VQINI_InnerFunc_OpenINI(VQINI *obj, const char *path) {
    return VQINI_InnerLoad(&obj->handle, path, obj->items, obj->count);
}

// Copies the binding, not the value: afterwards both entries point at the same variable. The
// indexes are not checked here.
void VQINI_InnerFunc_CopyItem(VQINI *obj, int dst, int src) { obj->items[dst] = obj->items[src]; }

void VQINI_InnerFunc_SwapItem(VQINI *obj, int a, int b) { VQ_InnerSwapThroughScratch(obj, a, b); }

void VQINI_InnerFunc_DeleteItem(VQINI *obj, int index) { VQ_InnerDeleteShiftingDown(obj, index); }

void VQINI_InnerFunc_AddItem(VQINI *obj, void *variable, const char *section, const char *key,
                             int type) {
    // No control is bound and no default is stored, so the variable keeps the value the caller
    // gave it.
    if (roomForOneMore(obj)) append(obj, variable, section, key, type, 0, 0);
}

void VQINI_InnerFunc_AddItemString(VQINI *obj, char *variable, const char *section,
                                   const char *key, int type, const char *def, int panel,
                                   int control) {
    // When the table is full the default is not stored either, and the variable stays as it was.
    if (!roomForOneMore(obj)) return;
    append(obj, variable, section, key, type, panel, control);
    VQINI_InnerCopyText(variable, def, VQINI_STRING_SIZE);
}

void VQINI_InnerFunc_AddItemInt(VQINI *obj, int *variable, const char *section, const char *key,
                                int type, int def, int panel, int control) {
    if (!roomForOneMore(obj)) return;
    append(obj, variable, section, key, type, panel, control);
    *variable = def;
}

void VQINI_InnerFunc_AddItemDouble(VQINI *obj, double *variable, const char *section,
                                   const char *key, int type, double def, int panel, int control) {
    if (!roomForOneMore(obj)) return;
    append(obj, variable, section, key, type, panel, control);
    *variable = def;
}

void VQINI_InnerFunc_AddItemBoolean(VQINI *obj, int *variable, const char *section,
                                    const char *key, int type, int def, int panel, int control) {
    // Only the type passed on tells a boolean item from an int item.
    VQINI_InnerFunc_AddItemInt(obj, variable, section, key, type, def, panel, control);
}

// Both objects then refer to the same variables, so a load through either changes what the other
// sees. Paths, callbacks and handle are not copied.
int VQINI_InnerFunc_Copy(VQINI *obj, VQINI *source) {
    if (obj->capacity < source->count) return 0;
    for (int i = 0; i < source->count; ++i) obj->items[i] = source->items[i];
    obj->count = source->count;
    return 1;
}

void VQINI_InnerFunc_GeneralProc(VQINI *obj) {
    if (obj->before_open) obj->before_open();
    // The fallback file is read only when the first open returns 0. If both fail, ApplyCtrl still
    // runs and shows the values the variables already hold, such as their defaults.
    if (!obj->OpenINI(obj, obj->ini_path)) obj->OpenINI(obj, obj->fallback_ini_path);
    obj->ApplyCtrl(obj);
}
