/*
 * VQManip.h - the VQManip utility library.
 *
 * One header for every exported function and record. It compiles as C11
 * and as C++; every name has C linkage and no decoration.
 *
 * Rules of the whole interface:
 *  - Text is NUL-terminated bytes in the CP949 code page; Korean messages
 *    are CP949. Bytes of 128 and above are never whitespace, digits or
 *    letters to the text functions.
 *  - Results: functions that report success return 1, failure 0; a position
 *    or index that is not found is -1. File-rewriting functions return 1
 *    replaced, 0 nothing replaced, -1 source not opened, -2 destination not
 *    opened. Functions are documented where they differ.
 *  - Buffers: output buffers are supplied by the caller. Each function
 *    states the size it may write; the library never writes past that.
 *  - Ownership: records belong to the caller. Storage that an initialise
 *    function allocates belongs to the record until its finish function.
 *    The library keeps no pointer to a caller's buffer, except the settings
 *    object, the INI data list and the column descriptors, whose entries
 *    point at the caller's variables.
 *  - Not re-entrant: many functions keep working storage in static
 *    variables. Use the library from one thread (the user-interface
 *    thread of the program).
 *  - An allocation failure is fatal: a modal message, then the process ends
 *    with a non-zero status. Nothing else ends the process, and no C++
 *    exception leaves the library.
 *  - The user-interface helpers act on the panels of the run-time engine
 *    (rte.h) that the program itself uses.
 */
#ifndef VQMANIP_H
#define VQMANIP_H

#include <stddef.h>
#include <time.h>

#include "rte.h"

#if defined(VQ_BUILDING_LIBRARY)
#define VQ_API __attribute__((visibility("default")))
#else
#define VQ_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Language of an object's messages. */
#define VQ_LANGUAGE_KOREAN 0
#define VQ_LANGUAGE_ENGLISH 1

/* ======================================================================== */
/* Integer list object                                                       */
/* ======================================================================== */

/*
 * A fixed-capacity list of ints. The record holds its data, then ten
 * operation slots that VQIntObj_Initialize fills; call every operation
 * through its slot with the record as the first argument:
 *     list.AddItem(&list, 42);
 * `items` has capacity + 1 entries; the last one is the scratch entry that
 * SwapItem uses. Clients may read items[0 .. count-1] directly.
 */
typedef struct VQIntObj VQIntObj;
struct VQIntObj {
    int capacity;
    int count;
    int *items;
    int language;
    /* Releases any storage, allocates capacity + 1 zeroed entries. */
    int (*Init)(VQIntObj *obj, int capacity);
    /* Releases the storage when capacity > 0. */
    int (*Finish)(VQIntObj *obj);
    /* Zeroes all capacity + 1 entries; count is kept. */
    void (*Reset)(VQIntObj *obj);
    void (*ResetItem)(VQIntObj *obj, int index);
    /* Indices are not checked: pass 0 .. capacity. */
    void (*CopyItem)(VQIntObj *obj, int dst, int src);
    void (*SwapItem)(VQIntObj *obj, int a, int b);
    void (*DeleteItem)(VQIntObj *obj, int index);
    /* Ignored when the list is full. */
    void (*AddItem)(VQIntObj *obj, int value);
    /* Copies source's entries, language and count into obj; 0 when obj's
     * capacity is below source's count. */
    int (*Copy)(VQIntObj *obj, VQIntObj *source);
    /* Lowest index below count holding value, or -1. */
    int (*FindIndex)(VQIntObj *obj, int value);
};

/* Fills the slots, sets capacity and count to 0 and language to English.
 * Does not touch items. Returns 1. */
VQ_API int VQIntObj_Initialize(VQIntObj *obj);
/* VQIntObj_Initialize, then Init with the capacity. Returns 1. */
VQ_API int VQIntObj_Initialize2(VQIntObj *obj, int capacity);
/* The Finish operation. Returns 1. */
VQ_API int VQIntObj_Finish(VQIntObj *obj);

/* ======================================================================== */
/* INI-bound settings object                                                 */
/* ======================================================================== */

#include "inifile.h"

/* Type codes of INI-bound variables. */
#define VQINI_TYPE_INT 3     /* int */
#define VQINI_TYPE_DOUBLE 6  /* double */
#define VQINI_TYPE_STRING 7  /* char array of at least VQINI_STRING_SIZE bytes */
#define VQINI_TYPE_BOOLEAN 9 /* int, 0 or 1 */

/* Size of the section and key fields; longer names are cut to 99 bytes. */
#define VQINI_NAME_SIZE 100
/* Bytes the library writes at most into a string variable (text and NUL):
 * a longer value read from a file, or a longer default, is cut, never on
 * the middle of a double-byte character. */
#define VQINI_STRING_SIZE 260

typedef struct VQINI_ITEM {
    void *variable;
    char section[VQINI_NAME_SIZE];
    char key[VQINI_NAME_SIZE];
    int type;
    int panel;   /* 0 or less: no control */
    int control; /* 0 or less: no control */
} VQINI_ITEM;

/*
 * Settings bound to program variables, an INI file and panel controls.
 * VQINI_Initialize fills the slots; call each operation through its slot
 * with the record first:  ini.AddItemInt(&ini, &port, "Serial", "Port",
 * VQINI_TYPE_INT, 1, panel, PANEL_PORT);
 * Entries point at the caller's variables, which must outlive the object.
 * `items` has capacity + 1 entries; the last is SwapItem's scratch entry.
 * `handle` is valid only while SaveINI or OpenINI runs.
 */
typedef struct VQINI VQINI;
struct VQINI {
    int capacity;
    int count;
    VQINI_ITEM *items;
    IniText handle;
    char project_dir[MAX_PATHNAME_LEN];
    char ini_path[MAX_PATHNAME_LEN];
    char fallback_ini_path[MAX_PATHNAME_LEN];
    /* Releases any table, allocates capacity + 1 zeroed entries (none for a
     * capacity of 0 or less); count 0. Returns 1. */
    int (*Init)(VQINI *obj, int capacity);
    /* Releases the table when capacity > 0. Returns 1. */
    int (*Finish)(VQINI *obj);
    /* count becomes 0; the entries stay as they are. */
    void (*Reset)(VQINI *obj);
    /* Shows each bound variable in its control (entries with panel and
     * control both > 0), then calls after_apply. A numeric variable is
     * converted to the control's numeric type; a string variable and a
     * numeric control (or the reverse) are not paired. */
    void (*ApplyCtrl)(VQINI *obj);
    /* Writes every entry with a non-empty section and key to the file
     * (atomically). Returns 1, or 0 when the file could not be written:
     * the old file then stays as it was. */
    int (*SaveINI)(VQINI *obj, const char *path);
    /* Reads the file into the variables; items the file lacks, or whose
     * text is no value of the entry's type, leave their variable alone.
     * Returns 1, or 0 when the file cannot be read (nothing changes). */
    int (*OpenINI)(VQINI *obj, const char *path);
    /* Indices are not checked: pass 0 .. capacity. */
    void (*CopyItem)(VQINI *obj, int dst, int src);
    void (*SwapItem)(VQINI *obj, int a, int b);
    /* Ignored unless 0 <= index < count. */
    void (*DeleteItem)(VQINI *obj, int index);
    /* The registering operations append an entry; on a full table they
     * only show the message "Exceed maximum ini space!". A null section or
     * key is stored as "". AddItem binds no control and stores no default;
     * the others store the default in the variable. */
    void (*AddItem)(VQINI *obj, void *variable, const char *section, const char *key, int type);
    void (*AddItemString)(VQINI *obj, char *variable, const char *section, const char *key,
                          int type, const char *def, int panel, int control);
    void (*AddItemInt)(VQINI *obj, int *variable, const char *section, const char *key, int type,
                       int def, int panel, int control);
    void (*AddItemDouble)(VQINI *obj, double *variable, const char *section, const char *key,
                          int type, double def, int panel, int control);
    void (*AddItemBoolean)(VQINI *obj, int *variable, const char *section, const char *key,
                           int type, int def, int panel, int control);
    /* Copies source's entries and count into obj; 0 (obj unchanged) when
     * obj's capacity is below source's count. */
    int (*Copy)(VQINI *obj, VQINI *source);
    /* before_open, OpenINI(ini_path) or else OpenINI(fallback_ini_path),
     * then ApplyCtrl. */
    void (*GeneralProc)(VQINI *obj);
    void (*before_open)(void); /* may be NULL */
    void (*after_apply)(void); /* may be NULL */
};

/* Sets capacity and count to 0, fills project_dir with the program's
 * directory and ini_path / fallback_ini_path with it joined to the two
 * file names, fills the slots and stores the two procedures. Allocates
 * nothing: call Init next. Returns 1. */
VQ_API int VQINI_Initialize(VQINI *obj, void (*before_open)(void), void (*after_apply)(void),
                            const char *file_name, const char *fallback_file_name);
/* The Finish operation. Returns 1. */
VQ_API int VQINI_Finish(VQINI *obj);

/* ======================================================================== */
/* Control-position object, control position table and control array       */
/* ======================================================================== */

/* A control's bounding rectangle (label included) in panel pixels:
 * right = left + width, bottom = top + height. */
typedef struct VQCtrlPos_Rect {
    int left;
    int top;
    int right;
    int bottom;
} VQCtrlPos_Rect;

/*
 * Controls and where they sit, for hit tests in panel coordinates. The
 * three arrays are parallel and hold capacity + 1 entries; the last is
 * SwapItem's scratch entry. Slots are filled by VQCtrlPos_Initialize.
 * The hit test: the first entry (in the order added) on the given panel
 * whose rectangle holds the point, all four edges inclusive.
 */
typedef struct VQCtrlPos VQCtrlPos;
struct VQCtrlPos {
    int capacity;
    int count;
    int *controls;
    int *panels;
    VQCtrlPos_Rect *rects;
    int language;
    /* Releases any storage, allocates capacity + 1 zeroed entries (none for
     * a capacity of 0 or less), count 0. Returns 1. */
    int (*Init)(VQCtrlPos *obj, int capacity);
    /* Releases the storage when capacity > 0. Returns 1. */
    int (*Finish)(VQCtrlPos *obj);
    /* Zeroes entries 0 .. capacity; count is kept. */
    void (*Reset)(VQCtrlPos *obj);
    void (*ResetItem)(VQCtrlPos *obj, int index);
    /* Indices are not checked: pass 0 .. capacity. */
    void (*CopyItem)(VQCtrlPos *obj, int dst, int src);
    void (*SwapItem)(VQCtrlPos *obj, int a, int b);
    /* Ignored unless 0 <= index < count. */
    void (*DeleteItem)(VQCtrlPos *obj, int index);
    /* Measures the control now and appends it; on a full object shows
     * "VQCtrlPos not added!". A control that cannot be measured gets an
     * empty rectangle that no point hits. */
    void (*AddItem)(VQCtrlPos *obj, int panel, int control);
    /* Copies source's entries, language and count into obj; 0 (obj
     * unchanged) when obj's capacity is below source's count. */
    int (*Copy)(VQCtrlPos *obj, VQCtrlPos *source);
    /* The control identifier under the point, or -1. */
    int (*FindControl)(VQCtrlPos *obj, int panel, int x, int y);
    /* The entry's index, or -1. */
    int (*FindControlIndex)(VQCtrlPos *obj, int panel, int x, int y);
};

/* Fills the slots, capacity and count 0, language English; touches no
 * storage. Returns 1. */
VQ_API int VQCtrlPos_Initialize(VQCtrlPos *obj);
/* VQCtrlPos_Initialize, then Init(capacity). Returns 1. */
VQ_API int VQCtrlPos_Initialize2(VQCtrlPos *obj, int capacity);
/* The Finish operation. Returns 1. */
VQ_API int VQCtrlPos_Finish(VQCtrlPos *obj);

/* The same entries and hit test as VQCtrlPos, as a plain table: arrays of
 * exactly capacity entries, no scratch entry. */
typedef struct VQ_ControlPosition {
    int capacity;
    int count;
    int *controls;
    int *panels;
    VQCtrlPos_Rect *rects;
} VQ_ControlPosition;

/* Allocates the arrays (none for a capacity of 0 or less); storage held
 * before is not released: finish the table first. */
VQ_API void VQ_ControlPosition_Initialize(VQ_ControlPosition *table, int capacity);
/* Releases the arrays when capacity is not 0. */
VQ_API void VQ_ControlPosition_Finish(VQ_ControlPosition *table);
/* Measures the control and appends it; a full table shows
 * "VQ_ControlPosition not added!". */
VQ_API void VQ_ControlPosition_AddControl(VQ_ControlPosition *table, int panel, int control);
/* The control identifier under the point, or -1. */
VQ_API int VQ_ControlPosition_FindControl(VQ_ControlPosition *table, int panel, int x, int y);
/* The entry's index, or -1. */
VQ_API int VQ_ControlPosition_FindControlIndex(VQ_ControlPosition *table, int panel, int x,
                                               int y);

/* A fixed-capacity array of control identifiers. */
typedef struct VQ_ControlArray {
    int capacity;
    int count;
    int *items;
} VQ_ControlArray;

VQ_API void VQ_Initialize_ControlArray(VQ_ControlArray *array, int capacity);
/* Releases items when capacity is not 0. */
VQ_API void VQ_Free_ControlArray(VQ_ControlArray *array);
/* Appends the value; a full array ignores it silently. */
VQ_API void VQ_Add_ControlArray(VQ_ControlArray *array, int value);
/* Lowest index below count holding value, or -1. */
VQ_API int VQ_FindIndex_ControlArray(VQ_ControlArray *array, int value);

/* ======================================================================== */
/* INI data list                                                             */
/* ======================================================================== */

/* An INI-bound variable without control or default; type codes and limits
 * are those of the settings object (VQINI_TYPE_..., VQINI_NAME_SIZE,
 * VQINI_STRING_SIZE). */
typedef struct VQ_INIDATA2 {
    void *variable;
    char section[VQINI_NAME_SIZE];
    char key[VQINI_NAME_SIZE];
    int type;
} VQ_INIDATA2;

/* The client fills items by index with VQ_INIDATA2_Add and sets count.
 * Only entries below both count and capacity are read and written. */
typedef struct VQ_INIDATA2_LIST {
    int capacity;
    int count;
    VQ_INIDATA2 *items;
    IniText handle; /* valid only during an open or save */
} VQ_INIDATA2_LIST;

/* Fills items[index]; checks no bound and changes no count. A null section
 * or key is stored as "". */
VQ_API void VQ_INIDATA2_Add(VQ_INIDATA2 *items, int index, void *variable, const char *section,
                            const char *key, int type);
/* count 0, capacity zeroed entries (items NULL for a capacity of 0 or
 * less). */
VQ_API void VQ_INIDATA2_LIST_Initialize(VQ_INIDATA2_LIST *list, int capacity);
/* Releases the entries when items is not NULL; harmless twice. */
VQ_API void VQ_INIDATA2_LIST_Finish(VQ_INIDATA2_LIST *list);
/* Reads the file into the variables. 1, or 0 when the file cannot be read
 * (nothing changes). */
VQ_API int VQ_INIDATA2_LIST_Open(const char *path, VQ_INIDATA2_LIST *list);
/* Writes every entry (empty section and key included) atomically. 1, or 0
 * when the file could not be written: the old file stays as it was. */
VQ_API int VQ_INIDATA2_LIST_Save(const char *path, VQ_INIDATA2_LIST *list);

/* ======================================================================== */
/* Date-time records                                                         */
/* ======================================================================== */

#include <stdint.h>
#include <stdio.h>

typedef struct VQ_DATETIME {
    uint16_t year;   /* full year */
    int8_t month;    /* 1 .. 12 */
    int8_t day;      /* 1 .. 31 */
    int8_t hour;     /* 0 .. 23 */
    int8_t minute;   /* 0 .. 59 */
    int8_t second;   /* 0 .. 60 */
    time_t time;     /* set only by the two _Current functions; never stored in files */
} VQ_DATETIME;

typedef struct VQ_DATETIME2 {
    uint16_t year;
    int8_t month;
    int8_t day;
    int8_t hour;
    int8_t minute;
    int8_t second;
    int8_t weekday; /* 0 Sunday .. 6 Saturday */
    int16_t yday;   /* 0 for 1 January */
    int8_t isdst;   /* > 0, 0, or < 0 when not known */
} VQ_DATETIME2;

/* Buffer size for VQ_DATETIME_Generate_String: every kind fits; kind 30
 * cuts its result to VQ_DATETIME_TEXT_SIZE - 1 bytes. */
#define VQ_DATETIME_TEXT_SIZE 100

VQ_API void VQ_DATETIME_Get(VQ_DATETIME *dt, time_t t);    /* local time */
VQ_API void VQ_DATETIME_GetUTC(VQ_DATETIME *dt, time_t t); /* UTC */
VQ_API void VQ_DATETIME_Get_Current(VQ_DATETIME *dt);
VQ_API void VQ_DATETIME_GetUTC_Current(VQ_DATETIME *dt);
/* Zeroes the date and time fields; `time` is kept. */
VQ_API void VQ_DATETIME_Reset(VQ_DATETIME *dt);
VQ_API void VQ_DATETIME2_Get(VQ_DATETIME2 *dt, time_t t); /* local time */
VQ_API void VQ_DATETIME2_Reset(VQ_DATETIME2 *dt);
/*
 * Formats the record into text (VQ_DATETIME_TEXT_SIZE bytes) by kind:
 *  0 "2024-01-05"   1 "2024년 1월 5일" (CP949)   10 "09:07:03"
 *  20 "2024-01-05 09:07:03"   21 "2024년 1월 5일 09:07:03"
 *  30 the text on entry (at most 99 bytes are used) is the format, given
 *     year, month, day, hour, minute and second as ints: it may hold up to
 *     six int conversions (d i o u x X c, with flags, width, precision)
 *     and %%; any other conversion leaves text unchanged.
 * Any other kind leaves text unchanged.
 */
VQ_API void VQ_DATETIME_Generate_String(VQ_DATETIME *dt, char *text, int kind);
/* Packed little-endian records back to back: 7 bytes (year, month, day,
 * hour, minute, second) and 11 bytes (those, weekday, yday, isdst). They
 * return n when all n records went through, n - 1 when not (the records
 * before the failing one are done). */
VQ_API int fwrite_VQ_DATETIME(VQ_DATETIME *records, int n, FILE *file);
VQ_API int fread_VQ_DATETIME(VQ_DATETIME *records, int n, FILE *file);
VQ_API int fwrite_VQ_DATETIME2(VQ_DATETIME2 *records, int n, FILE *file);
VQ_API int fread_VQ_DATETIME2(VQ_DATETIME2 *records, int n, FILE *file);
/* 0 Sunday .. 6 Saturday; days and months out of range roll over. */
VQ_API int VQ_GetWeekday(int year, int month, int day);
/* year * 10000 + month * 100 + day, and back. */
VQ_API int VQ_Calc_Integrated_YMD(int year, int month, int day);
VQ_API void VQ_Extract_YMD_from_Integrated_YMD(int value, int *year, int *month, int *day);

/* ======================================================================== */
/* Column data sets                                                          */
/* ======================================================================== */

/* One column of a data set: where the client's pointer to the column's
 * array lives, the element type code and the element size in bytes. */
typedef struct VQ_DATA_IFC {
    void **array;
    int type;
    int size;
} VQ_DATA_IFC;

/* Fills table[index]; size from the type code: 1 -> 1, 2 -> 2, 3 4 5 8 ->
 * 4, 6 -> 8 bytes; other codes leave size as it was. */
VQ_API void VQ_Proc_DataDESetting(VQ_DATA_IFC *table, int index, void **array, int type);
/* Frees every column's array; the client's pointers are left as they are. */
VQ_API void VQ_IFC_Free_and_NULL(VQ_DATA_IFC *table, int n);
/* Allocates rows zeroed elements for each column into the client's
 * pointers; an allocation failure ends the program (see below). Returns n. */
VQ_API int VQ_Data_IFC_IsAllocError_then_stop(VQ_DATA_IFC *table, int n, int rows,
                                              void (*cleanup)(void));
/* When pointer is NULL: calls cleanup (when given), shows "Memory not
 * allocated!" and ends the program with a failure status. */
VQ_API void VQ_Data_IsAllocError_then_stop(void *pointer, void (*cleanup)(void));
/* When *allocated is non-zero: frees every column and sets it to 0. */
VQ_API void VQ_Data_IFC_Free_Data(int *allocated, VQ_DATA_IFC *table, int n);
/* Write or read rows elements of each column in table order, as raw
 * little-endian bytes without header. The results of the single writes and
 * reads are not checked; a short file leaves the rest of the columns as
 * they were. Return n. */
VQ_API int VQ_Data_IFC_fwrite_in_Save_Data(VQ_DATA_IFC *table, int n, int rows, FILE *file);
VQ_API int VQ_Data_IFC_fread_in_Open_Data(VQ_DATA_IFC *table, int n, int rows, FILE *file);

/* ======================================================================== */
/* Panel dragging and monitors                                               */
/* ======================================================================== */

/* ======================================================================== */
/* IME composition window                                                    */
/* ======================================================================== */

/* ======================================================================== */
/* Radio group over check boxes                                              */
/* ======================================================================== */

/* ======================================================================== */
/* Panel, control, graph and message helpers                                 */
/* ======================================================================== */

/* ======================================================================== */
/* String utilities, marker replacement, text items and date texts          */
/* ======================================================================== */

/* ======================================================================== */
/* Word-list parser and type names                                           */
/* ======================================================================== */

/* ======================================================================== */
/* Base-560 syllable numerals                                                */
/* ======================================================================== */

/* ======================================================================== */
/* Network adapter identity and single instance                              */
/* ======================================================================== */

/* ======================================================================== */
/* Wide-character text files                                                 */
/* ======================================================================== */

/* ======================================================================== */
/* Older item and trim helpers                                               */
/* ======================================================================== */

/* ======================================================================== */
/* Sorting and index tables                                                  */
/* ======================================================================== */

/* ======================================================================== */
/* Interpolation, units and numeric helpers                                  */
/* ======================================================================== */

/* ======================================================================== */
/* File, directory and item-file helpers                                     */
/* ======================================================================== */

#ifdef __cplusplus
}
#endif

#endif
