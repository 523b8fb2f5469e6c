// Operations of the INI-bound settings object, reached through its slots,
// and the INI value transfer that the INI data list shares with it.
#pragma once

#include "vq_internal.hpp"

int VQINI_InnerFunc_Init(VQINI *obj, int capacity);
int VQINI_InnerFunc_Finish(VQINI *obj);
void VQINI_InnerFunc_Reset(VQINI *obj);
void VQINI_InnerFunc_ApplyCtrl(VQINI *obj);
int VQINI_InnerFunc_SaveINI(VQINI *obj, const char *path);
int VQINI_InnerFunc_OpenINI(VQINI *obj, const char *path);
void VQINI_InnerFunc_CopyItem(VQINI *obj, int dst, int src);
void VQINI_InnerFunc_SwapItem(VQINI *obj, int a, int b);
void VQINI_InnerFunc_DeleteItem(VQINI *obj, int index);
void VQINI_InnerFunc_AddItem(VQINI *obj, void *variable, const char *section, const char *key,
                             int type);
void VQINI_InnerFunc_AddItemString(VQINI *obj, char *variable, const char *section,
                                   const char *key, int type, const char *def, int panel,
                                   int control);
void VQINI_InnerFunc_AddItemInt(VQINI *obj, int *variable, const char *section, const char *key,
                                int type, int def, int panel, int control);
void VQINI_InnerFunc_AddItemDouble(VQINI *obj, double *variable, const char *section,
                                   const char *key, int type, double def, int panel, int control);
void VQINI_InnerFunc_AddItemBoolean(VQINI *obj, int *variable, const char *section,
                                    const char *key, int type, int def, int panel, int control);
int VQINI_InnerFunc_Copy(VQINI *obj, VQINI *source);
void VQINI_InnerFunc_GeneralProc(VQINI *obj);

// Copies text into a field of `size` bytes, cut so that no double-byte
// character is split; a null text gives "".
void VQINI_InnerCopyText(char *dst, const char *src, size_t size);
// Stores the variable of an entry in the document by its type code (other
// codes store nothing). Returns the document's result, 0 when nothing was
// stored.
int VQINI_InnerPutVariable(IniText ini, const char *section, const char *key, int type,
                           const void *variable);
// Reads an entry's variable from the document by its type code; a missing
// item or an unreadable value leaves the variable as it was.
void VQINI_InnerGetVariable(IniText ini, const char *section, const char *key, int type,
                            void *variable);

// Writes entries 0 .. count - 1 to the file through a new sorted document,
// kept in *handle while this runs; with skipUnnamed, entries with an empty
// section or key are left out. 1, or 0 when the document cannot be made or
// the file cannot be written (the old file then stays).
template <typename Entry>
int VQINI_InnerSave(IniText *handle, const char *path, const Entry *items, int count,
                    bool skipUnnamed) {
    *handle = Ini_New(1);
    if (!*handle) return 0;
    for (int i = 0; i < count; ++i) {
        const Entry &it = items[i];
        if (skipUnnamed && (!it.section[0] || !it.key[0])) continue;
        VQINI_InnerPutVariable(*handle, it.section, it.key, it.type, it.variable);
    }
    int rc = Ini_WriteToFile(*handle, path);
    Ini_Dispose(*handle);
    *handle = nullptr;
    return rc == 0 ? 1 : 0;
}

// Reads the file into the variables of entries 0 .. count - 1 through a
// document kept in *handle while this runs. 1, or 0 when the document
// cannot be made or the file cannot be read (no variable changes).
template <typename Entry>
int VQINI_InnerLoad(IniText *handle, const char *path, const Entry *items, int count) {
    *handle = Ini_New(1);
    if (!*handle) return 0;
    int ok = Ini_ReadFromFile(*handle, path) == 0;
    for (int i = 0; ok && i < count; ++i) {
        const Entry &it = items[i];
        VQINI_InnerGetVariable(*handle, it.section, it.key, it.type, it.variable);
    }
    Ini_Dispose(*handle);
    *handle = nullptr;
    return ok ? 1 : 0;
}
