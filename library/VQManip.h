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
 *    with a non-zero status. Nothing else ends the process (except
 *    VQ_Check_DualAppInstance, whose purpose that is), and no C++
 *    exception leaves the library.
 *  - The user-interface helpers act on the panels of the run-time engine
 *    (rte.h) that the program itself uses.
 */
#ifndef VQMANIP_H
#define VQMANIP_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include "inifile.h"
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
VQ_API int VQIntObj_Initialize(VQIntObj *obj) RTE_NOEXCEPT;
/* VQIntObj_Initialize, then Init with the capacity. Returns 1. */
VQ_API int VQIntObj_Initialize2(VQIntObj *obj, int capacity) RTE_NOEXCEPT;
/* The Finish operation. Returns 1. */
VQ_API int VQIntObj_Finish(VQIntObj *obj) RTE_NOEXCEPT;

/* ======================================================================== */
/* INI-bound settings object                                                 */
/* ======================================================================== */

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
 * nothing: call Init next. Returns 1; 0 when the directory is not known or
 * a path does not fit MAX_PATHNAME_LEN: that path is then "" and a save to
 * it fails (the object is usable otherwise). */
VQ_API int VQINI_Initialize(VQINI *obj, void (*before_open)(void), void (*after_apply)(void),
                            const char *file_name, const char *fallback_file_name) RTE_NOEXCEPT;
/* The Finish operation. Returns 1. */
VQ_API int VQINI_Finish(VQINI *obj) RTE_NOEXCEPT;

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
VQ_API int VQCtrlPos_Initialize(VQCtrlPos *obj) RTE_NOEXCEPT;
/* VQCtrlPos_Initialize, then Init(capacity). Returns 1. */
VQ_API int VQCtrlPos_Initialize2(VQCtrlPos *obj, int capacity) RTE_NOEXCEPT;
/* The Finish operation. Returns 1. */
VQ_API int VQCtrlPos_Finish(VQCtrlPos *obj) RTE_NOEXCEPT;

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
VQ_API void VQ_ControlPosition_Initialize(VQ_ControlPosition *table, int capacity) RTE_NOEXCEPT;
/* Releases the arrays when capacity is not 0. */
VQ_API void VQ_ControlPosition_Finish(VQ_ControlPosition *table) RTE_NOEXCEPT;
/* Measures the control and appends it; a full table shows
 * "VQ_ControlPosition not added!". */
VQ_API void VQ_ControlPosition_AddControl(VQ_ControlPosition *table, int panel, int control) RTE_NOEXCEPT;
/* The control identifier under the point, or -1. */
VQ_API int VQ_ControlPosition_FindControl(VQ_ControlPosition *table, int panel, int x, int y) RTE_NOEXCEPT;
/* The entry's index, or -1. */
VQ_API int VQ_ControlPosition_FindControlIndex(VQ_ControlPosition *table, int panel, int x,
                                               int y) RTE_NOEXCEPT;

/* A fixed-capacity array of control identifiers. */
typedef struct VQ_ControlArray {
    int capacity;
    int count;
    int *items;
} VQ_ControlArray;

VQ_API void VQ_Initialize_ControlArray(VQ_ControlArray *array, int capacity) RTE_NOEXCEPT;
/* Releases items when capacity is not 0. */
VQ_API void VQ_Free_ControlArray(VQ_ControlArray *array) RTE_NOEXCEPT;
/* Appends the value; a full array ignores it silently. */
VQ_API void VQ_Add_ControlArray(VQ_ControlArray *array, int value) RTE_NOEXCEPT;
/* Lowest index below count holding value, or -1. */
VQ_API int VQ_FindIndex_ControlArray(VQ_ControlArray *array, int value) RTE_NOEXCEPT;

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
                            const char *key, int type) RTE_NOEXCEPT;
/* count 0, capacity zeroed entries (items NULL for a capacity of 0 or
 * less). */
VQ_API void VQ_INIDATA2_LIST_Initialize(VQ_INIDATA2_LIST *list, int capacity) RTE_NOEXCEPT;
/* Releases the entries when items is not NULL; harmless twice. */
VQ_API void VQ_INIDATA2_LIST_Finish(VQ_INIDATA2_LIST *list) RTE_NOEXCEPT;
/* Reads the file into the variables. 1, or 0 when the file cannot be read
 * (nothing changes). */
VQ_API int VQ_INIDATA2_LIST_Open(const char *path, VQ_INIDATA2_LIST *list) RTE_NOEXCEPT;
/* Writes every entry (empty section and key included) atomically. 1, or 0
 * when the file could not be written: the old file stays as it was. */
VQ_API int VQ_INIDATA2_LIST_Save(const char *path, VQ_INIDATA2_LIST *list) RTE_NOEXCEPT;

/* ======================================================================== */
/* Date-time records                                                         */
/* ======================================================================== */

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

VQ_API void VQ_DATETIME_Get(VQ_DATETIME *dt, time_t t) RTE_NOEXCEPT;    /* local time */
VQ_API void VQ_DATETIME_GetUTC(VQ_DATETIME *dt, time_t t) RTE_NOEXCEPT; /* UTC */
VQ_API void VQ_DATETIME_Get_Current(VQ_DATETIME *dt) RTE_NOEXCEPT;
VQ_API void VQ_DATETIME_GetUTC_Current(VQ_DATETIME *dt) RTE_NOEXCEPT;
/* Zeroes the date and time fields; `time` is kept. */
VQ_API void VQ_DATETIME_Reset(VQ_DATETIME *dt) RTE_NOEXCEPT;
VQ_API void VQ_DATETIME2_Get(VQ_DATETIME2 *dt, time_t t) RTE_NOEXCEPT; /* local time */
VQ_API void VQ_DATETIME2_Reset(VQ_DATETIME2 *dt) RTE_NOEXCEPT;
/*
 * Formats the record into text (VQ_DATETIME_TEXT_SIZE bytes) by kind:
 *  0 "2024-01-05"   1 "2024년 1월 5일" (CP949)   10 "09:07:03"
 *  20 "2024-01-05 09:07:03"   21 "2024년 1월 5일 09:07:03"
 *  30 the text on entry (at most 99 bytes are used) is the format, given
 *     year, month, day, hour, minute and second as ints: it may hold up to
 *     six int conversions (d i o u x X c, with flags, and a width and a
 *     precision of at most VQ_DATETIME_TEXT_SIZE - 1) and %%; any other
 *     conversion, or a wider field, leaves text unchanged.
 * Any other kind leaves text unchanged.
 */
VQ_API void VQ_DATETIME_Generate_String(VQ_DATETIME *dt, char *text, int kind) RTE_NOEXCEPT;
/* Packed little-endian records back to back: 7 bytes (year, month, day,
 * hour, minute, second) and 11 bytes (those, weekday, yday, isdst). They
 * return n when all n records went through, n - 1 when not (the records
 * before the failing one are done). */
VQ_API int fwrite_VQ_DATETIME(VQ_DATETIME *records, int n, FILE *file) RTE_NOEXCEPT;
VQ_API int fread_VQ_DATETIME(VQ_DATETIME *records, int n, FILE *file) RTE_NOEXCEPT;
VQ_API int fwrite_VQ_DATETIME2(VQ_DATETIME2 *records, int n, FILE *file) RTE_NOEXCEPT;
VQ_API int fread_VQ_DATETIME2(VQ_DATETIME2 *records, int n, FILE *file) RTE_NOEXCEPT;
/* 0 Sunday .. 6 Saturday; days and months out of range roll over. */
VQ_API int VQ_GetWeekday(int year, int month, int day) RTE_NOEXCEPT;
/* year * 10000 + month * 100 + day, and back. */
VQ_API int VQ_Calc_Integrated_YMD(int year, int month, int day) RTE_NOEXCEPT;
VQ_API void VQ_Extract_YMD_from_Integrated_YMD(int value, int *year, int *month, int *day) RTE_NOEXCEPT;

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
VQ_API void VQ_Proc_DataDESetting(VQ_DATA_IFC *table, int index, void **array, int type) RTE_NOEXCEPT;
/* Frees every column's array; the client's pointers are left as they are. */
VQ_API void VQ_IFC_Free_and_NULL(VQ_DATA_IFC *table, int n) RTE_NOEXCEPT;
/* Allocates rows zeroed elements for each column into the client's
 * pointers; an allocation failure ends the program (see below). Returns n. */
VQ_API int VQ_Data_IFC_IsAllocError_then_stop(VQ_DATA_IFC *table, int n, int rows,
                                              void (*cleanup)(void)) RTE_NOEXCEPT;
/* When pointer is NULL: calls cleanup (when given), shows "Memory not
 * allocated!" and ends the program with a failure status. */
VQ_API void VQ_Data_IsAllocError_then_stop(void *pointer, void (*cleanup)(void)) RTE_NOEXCEPT;
/* When *allocated is non-zero: frees every column and sets it to 0. */
VQ_API void VQ_Data_IFC_Free_Data(int *allocated, VQ_DATA_IFC *table, int n) RTE_NOEXCEPT;
/* Write or read rows elements of each column in table order, as raw
 * little-endian bytes without header. The results of the single writes and
 * reads are not checked; a short file leaves the rest of the columns as
 * they were. Return n. */
VQ_API int VQ_Data_IFC_fwrite_in_Save_Data(VQ_DATA_IFC *table, int n, int rows, FILE *file) RTE_NOEXCEPT;
VQ_API int VQ_Data_IFC_fread_in_Open_Data(VQ_DATA_IFC *table, int n, int rows, FILE *file) RTE_NOEXCEPT;

/* ======================================================================== */
/* Panel dragging and monitors                                               */
/* ======================================================================== */

/*
 * Dragging: forward a panel's events (or those of its controls) to
 * VQ_DragPanel. A left click with the left button down starts a 10 ms timer
 * control on that panel that moves the panel with the mouse until the
 * button is released or the panel loses the focus. One panel is dragged at
 * a time; a click on another panel moves the timer there.
 */
VQ_API void VQ_DragPanel(int panel, int event) RTE_NOEXCEPT;
/* The timer's callback (installed by VQ_DragPanel). Returns 0. */
VQ_API int TimerDragPanelCB(int panel, int control, int event, void *callbackData, int eventData1,
                            int eventData2) RTE_NOEXCEPT;

/* One monitor, in virtual-screen pixels. attr1800 is ATTR_MONITOR_IS_PRIMARY. */
typedef struct VQMonitorEntry {
    int id;
    int attr1800;
    int height;
    int width;
    int top;
    int left;
} VQMonitorEntry;

/* Monitors and the rectangle around them (which always holds (0, 0)).
 * `monitors` has capacity + 1 entries: the one after the last recorded
 * monitor receives the identifier of the next. */
typedef struct VQMonitor {
    int capacity;
    int count;
    int index;
    VQMonitorEntry *monitors;
    int top;
    int left;
    int bottom;
    int right;
} VQMonitor;

/* Allocates capacity + 1 zeroed entries (a negative capacity counts as 0). */
VQ_API void VQMonitor_Initialize(VQMonitor *monitor, int capacity) RTE_NOEXCEPT;
/* Releases the entries when held; capacity and count become 0. */
VQ_API void VQMonitor_Finish(VQMonitor *monitor) RTE_NOEXCEPT;
/* Records up to capacity monitors and the desktop rectangle. A record
 * without entries records nothing (count 0). */
VQ_API void VQMonitor_GetAllMonitorInfo(VQMonitor *monitor) RTE_NOEXCEPT;

/* ======================================================================== */
/* IME composition window                                                    */
/* ======================================================================== */

/*
 * Keeps the input method's composition window at the caret of a string
 * control, text box or table cell. Forward the control's EVENT_GOT_FOCUS,
 * EVENT_LOST_FOCUS, EVENT_COMMIT and EVENT_KEYPRESS; while it has the focus
 * a 0.1 s timer control on its panel repeats the placement. One control at
 * a time; a panel or control of 0 means the one last seen.
 */
VQ_API void VQIMM_AdjustIMMPosition(int panel, int control, int event) RTE_NOEXCEPT;
VQ_API void VQIMM_AdjustIMMPosition_core(int panel, int control) RTE_NOEXCEPT;
/* The timer's callback (installed by VQIMM_AdjustIMMPosition). Returns 0. */
VQ_API int TimerIMECB(int panel, int control, int event, void *callbackData, int eventData1,
                      int eventData2) RTE_NOEXCEPT;
/* The library's placement state; pass NULL for the library's own. */
typedef struct VQIMMState VQIMMState;
/* Adjusts (x, y) to the control (centred on a tall line, kept inside the
 * control or the cell) and sets the composition window there. */
VQ_API void Proc_SetIMEWindowPosition(VQIMMState *state, int x, int y) RTE_NOEXCEPT;

/* ======================================================================== */
/* Radio group over check boxes                                              */
/* ======================================================================== */

/*
 * A set of two-state controls on one panel (check boxes, toggle buttons,
 * LEDs) that behaves as one radio group: the marked option shows 1, every
 * other 0. Call VQRadioGroup_SetMarkedOption_control from each option's
 * EVENT_COMMIT. Information messages are in Korean.
 */
typedef struct VQRadioGroup {
    int capacity;
    int count;
    int panel;
    int *controls; /* capacity identifiers, in registration order */
    int marked;
} VQRadioGroup;

/* Allocates capacity zeroed identifiers (a negative capacity counts as 0). */
VQ_API void VQRadioGroup_Initialize(VQRadioGroup *group, int capacity, int panel) RTE_NOEXCEPT;
VQ_API void VQRadioGroup_Finish(VQRadioGroup *group) RTE_NOEXCEPT;
/* Sets every option's value: 1 for the marked one, 0 for the others.
 * Returns count. */
VQ_API int VQRadioGroup_Refresh(VQRadioGroup *group) RTE_NOEXCEPT;
/* Refused with a message when full or already registered; no refresh. */
VQ_API void VQRadioGroup_Add(VQRadioGroup *group, int control) RTE_NOEXCEPT;
/* Removes the control (later options move down); `marked` is kept. */
VQ_API void VQRadioGroup_Delete(VQRadioGroup *group, int control) RTE_NOEXCEPT;
/* Stores `marked` in *index (may be NULL) and returns it. */
VQ_API int VQRadioGroup_GetMarkedOption(VQRadioGroup *group, int *index) RTE_NOEXCEPT;
/* Marks option `index` and refreshes; out of range: a message, no change.
 * Returns `marked`. */
VQ_API int VQRadioGroup_SetMarkedOption_index(VQRadioGroup *group, int index) RTE_NOEXCEPT;
/* Marks a registered control and refreshes; others change nothing. */
VQ_API int VQRadioGroup_SetMarkedOption_control(VQRadioGroup *group, int control) RTE_NOEXCEPT;
/* An integer attribute of the first option (a message when there is none).
 * Returns the value read (0 when nothing was read). */
VQ_API int VQRadioGroup_GetAttribute(VQRadioGroup *group, int attribute, int *value) RTE_NOEXCEPT;
/* Sets an integer attribute on every option. Returns value. */
VQ_API int VQRadioGroup_SetAttribute(VQRadioGroup *group, int attribute, int value) RTE_NOEXCEPT;
/* Copies the marked option's label into `label` (room for the label and
 * its NUL). Returns the engine's status; without a marked option among the
 * registered ones, UIE_IndexOutOfRange and nothing is copied. */
VQ_API int VQRadio_GetSelectedLabel(VQRadioGroup *group, char *label) RTE_NOEXCEPT;

/* ======================================================================== */
/* Panel, control, graph and message helpers                                 */
/* ======================================================================== */

/* Panels and messages. */
/* Displays the panel when show is non-zero, else hides it. */
VQ_API void VQ_ViewLogo(int panel, int show) RTE_NOEXCEPT;
/* Displays the panel for the given seconds, then hides it. */
VQ_API void VQ_ViewLogo_delay(int panel, double seconds) RTE_NOEXCEPT;
/* show non-zero: puts the text into the control and displays the panel;
 * zero: hides the panel. */
VQ_API void VQ_ViewMessage(int panel, int control, int show, const char *text) RTE_NOEXCEPT;
VQ_API void VQ_ViewMessage_delay(int panel, int control, const char *text, double seconds) RTE_NOEXCEPT;
/* Puts the product's name before the panel's title: "NAME - title"
 * (at most 511 bytes). */
VQ_API void CalibrationMainPanel(int panel) RTE_NOEXCEPT;
/* Centres the panel over its parent, kept on the virtual screen; parent 0
 * centres it on the screen. Returns 0. */
VQ_API int VQ_MovePanelCenter(int parent, int panel) RTE_NOEXCEPT;
/* Places a sub-panel at offsets from the parent's corner; a negative
 * offset centres it over the parent on that axis. */
VQ_API void VQ_SetSubPanelPos(int parent, int sub, int leftOffset, int topOffset) RTE_NOEXCEPT;
/* mode 0: sets the value, centres the panel and displays it; 1: sets the
 * value; 2: sets the value and hides the panel; others: nothing. */
VQ_API void VQ_SetProgressBar(int parent, int panel, int control, double value, int mode) RTE_NOEXCEPT;
/* Creates, displays, hides and discards an empty panel. */
VQ_API void VQ_NoErrorProc(void) RTE_NOEXCEPT;

/* String controls showing numbers. The setters hide a visible control while
 * they change it and restore its visibility; they return the engine's
 * status of the change (UIE_BadAttributeValue for a control that does not
 * hold text). `format` takes one double (one long for the _long forms);
 * NULL or "" means "%lg" ("%ld"). */
VQ_API int VQ_SetStringVal(int panel, int control, double value, const char *format) RTE_NOEXCEPT;
VQ_API int VQ_SetStringVal_long(int panel, int control, long value, const char *format) RTE_NOEXCEPT;
/* The text as a number (0.0 on an error); also stored in *value when given. */
VQ_API double VQ_GetStringVal(int panel, int control, double *value) RTE_NOEXCEPT;
/* The text scanned with the format into *value (0 on an error or when
 * nothing is scanned); returns the value stored. */
VQ_API long VQ_GetStringVal_long(int panel, int control, long *value, const char *format) RTE_NOEXCEPT;
/* "value unit" with a unit prefix (VQ_Adj_val_unit; mode non-zero puts the
 * unit in brackets). The _2 form prints `digits` significant digits when
 * digits > 2. */
VQ_API int VQ_SetStringVal_AdjValUnit(int panel, int control, double value, const char *unit,
                                      int mode) RTE_NOEXCEPT;
VQ_API int VQ_SetStringVal_AdjValUnit2(int panel, int control, double value, const char *unit,
                                       int digits, int mode) RTE_NOEXCEPT;
VQ_API int VQ_StartTimer(int panel, int timer) RTE_NOEXCEPT;
VQ_API int VQ_StopTimer(int panel, int timer) RTE_NOEXCEPT;
/* Selects the first list item whose label equals `label`, else item 0;
 * returns the index selected. */
VQ_API int VQ_SetIndexFromLabel(int panel, int control, const char *label) RTE_NOEXCEPT;
/* The first matching index (also in *index), or -1 (*index untouched). */
VQ_API int VQ_GetIndexFromLabel(int panel, int control, const char *label, int *index) RTE_NOEXCEPT;
VQ_API void VQ_HideBuiltInCtrlMenuItem_Table(int panel, int table) RTE_NOEXCEPT;
/* Swaps the values of two numeric double cells; returns the status of the
 * last change (UIE_BadAttributeValue, nothing changed, for other cells). */
VQ_API int VQ_Swap_double_TableCell(int panel, int table, int column1, int row1, int column2,
                                    int row2) RTE_NOEXCEPT;

/* Text boxes and text files. A line end of "\r\n" in a file reads as "\n". */
/* Replaces the text box's text with the file's. 1, or 0 when the file
 * cannot be opened. */
VQ_API int VQ_Write_TextFile_to_TextBox(int panel, int textBox, const char *path) RTE_NOEXCEPT;
VQ_API int VQ_Append_TextFile_to_TextBox(int panel, int textBox, const char *path) RTE_NOEXCEPT;
/* Writes the lines joined by "\n" (none after the last). Returns the number
 * of lines, 0 when the file cannot be opened. */
VQ_API int VQ_Write_TextBox_to_TextFile(int panel, int textBox, const char *path) RTE_NOEXCEPT;

/* Graphs and colours. */
/* Plots the last `window` of `total` points (all when window is 0 or not
 * below total; a negative window deletes every plot and returns 0). Returns
 * the plot handle, or the engine's negative status. */
VQ_API int VQ_PlotXY_Window_double(int panel, int graph, const double *x, const double *y,
                                   int total, int window, int plotStyle, int pointStyle,
                                   int lineStyle, int pointFrequency, int color) RTE_NOEXCEPT;
VQ_API int VQ_PlotXY_Window_float(int panel, int graph, const float *x, const float *y,
                                  int total, int window, int plotStyle, int pointStyle,
                                  int lineStyle, int pointFrequency, int color) RTE_NOEXCEPT;
/* Manual range of the left Y (X) axis; a maximum not above the minimum
 * becomes minimum + 1. */
VQ_API int VQ_Refresh_Graph_LeftYBound(int panel, int graph, double minimum, double maximum) RTE_NOEXCEPT;
VQ_API int VQ_Refresh_Graph_XBound(int panel, int graph, double minimum, double maximum) RTE_NOEXCEPT;
/* Plot-area colour (ATTR_PLOT_BGCOLOR) and grid colour. Return 1. */
VQ_API int VQ_GetGraphColor_PlotGrid(int panel, int graph, int *plotColor, int *gridColor) RTE_NOEXCEPT;
VQ_API int VQ_SetGraphColor_PlotGrid(int panel, int graph, int plotColor, int gridColor) RTE_NOEXCEPT;
/* Red, green and blue parts of a 0xRRGGBB colour. */
VQ_API int VQ_GetR(int color) RTE_NOEXCEPT;
VQ_API int VQ_GetG(int color) RTE_NOEXCEPT;
VQ_API int VQ_GetB(int color) RTE_NOEXCEPT;

/* Waits about `seconds` in steps of `step` seconds (at least one step),
 * handling events between steps. Returns the last wait's length (negative
 * when none was left). */
VQ_API double VQ_Delay(double seconds, double step) RTE_NOEXCEPT;

/* ======================================================================== */
/* String utilities, marker replacement, text items and date texts          */
/* ======================================================================== */

/*
 * Byte-string functions. src is the input text, dst the caller's output
 * buffer; no function takes a buffer size, so dst must hold the longest
 * possible result (stated where it is not the length of src). Unless a
 * function says otherwise dst may be the same buffer as src. Whitespace is
 * the bytes 9 to 13 and 32; CP949 bytes (128 and above) pass unchanged.
 * Paths accept both '\\' and '/' as separators.
 */

/* dst = src without leading whitespace. */
VQ_API void VQ_LTrim(const char *src, char *dst) RTE_NOEXCEPT;
/* dst = src without trailing whitespace. */
VQ_API void VQ_RTrim(const char *src, char *dst) RTE_NOEXCEPT;
/* Both of the above. */
VQ_API void VQ_Trim(const char *src, char *dst) RTE_NOEXCEPT;
/* Bytes 9 to 13 become spaces. */
VQ_API void VQ_WS_to_space(const char *src, char *dst) RTE_NOEXCEPT;
/* Every run of consecutive whitespace keeps only its first n bytes,
 * unchanged; n = 0 removes all whitespace. */
VQ_API void VQ_Limit_ContWS(const char *src, char *dst, int n) RTE_NOEXCEPT;

/* 1 if ch occurs in src, else 0. */
VQ_API int VQ_str_SrchChar(const char *src, char ch) RTE_NOEXCEPT;
/* Number of occurrences of ch in src. */
VQ_API int VQStr_CountChar(const char *src, char ch) RTE_NOEXCEPT;
/* Number of ':' in src. */
VQ_API int VQ_Search_colon(const char *src) RTE_NOEXCEPT;
/* dst = src with every from replaced by to; returns the number replaced. */
VQ_API int VQStr_ReplaceChar(const char *src, char *dst, char from, char to) RTE_NOEXCEPT;
/* dst = src without any ch; returns the new length. */
VQ_API int VQStr_DelChar_in_String(const char *src, char *dst, char ch) RTE_NOEXCEPT;
/* Index of the n-th occurrence of ch (n <= 1: the first), or the length of
 * src when there are fewer. */
VQ_API int VQStr_strnchr(const char *src, char ch, int n) RTE_NOEXCEPT;
/* dst = src up to (not including) the n-th ch, or all of src; returns the
 * length of dst. */
VQ_API int VQStr_GetString_to_strnchr(const char *src, char *dst, char ch, int n) RTE_NOEXCEPT;
/* ASCII letters changed; every other byte copied. */
VQ_API void VQStr_Uppercase(const char *src, char *dst) RTE_NOEXCEPT;
VQ_API void VQStr_Lowercase(const char *src, char *dst) RTE_NOEXCEPT;
/* 1 if every byte is a decimal digit (also for ""), else 0. */
VQ_API int VQStr_isdigit(const char *src) RTE_NOEXCEPT;

/* Indices count bytes from 0; to is exclusive. Ranges are clipped to the
 * text: nothing is read or written outside src's bytes. */
/* dst = src with the bytes from..to-1 set to ch. */
VQ_API void VQStr_FillChar_for_IndexRange(const char *src, char *dst, char ch, int from, int to) RTE_NOEXCEPT;
/* dst = the bytes from..to-1 of src. */
VQ_API void VQStr_GetString_for_IndexRange(const char *src, char *dst, int from, int to) RTE_NOEXCEPT;
/* dst = src with insert placed before the byte at pos (0 <= pos < length of
 * src; otherwise src is copied unchanged). The result is cut at 1023 bytes;
 * dst must hold 1024. */
VQ_API void VQStr_InsertString(const char *src, char *dst, const char *insert, int pos) RTE_NOEXCEPT;
/* In place: ch becomes the first byte, the text moves right by one (str
 * needs room for one more byte). Returns str. */
VQ_API char *VQ_InsertChar_before_String(char *str, char ch) RTE_NOEXCEPT;

/* Everything before the last separator, or the whole path. */
VQ_API void VQ_Get_Path(const char *path, char *dst) RTE_NOEXCEPT;
/* Everything up to and including the last separator, or "". */
VQ_API void VQ_GetDirectoryName_Only(const char *path, char *dst) RTE_NOEXCEPT;
/* As VQ_GetDirectoryName_Only; with keep 0 a trailing separator is removed,
 * and a second one directly before it too. */
VQ_API void VQ_GetDirectoryName_Only2(const char *path, char *dst, int keep) RTE_NOEXCEPT;
/* Everything after the last separator, or the whole path. Returns dst. */
VQ_API char *VQ_Extract_Filename_only(const char *path, char *dst) RTE_NOEXCEPT;
/* Shortened display form: the first three bytes, "...", then the last bytes
 * of the path, max(width, length of the file name + 6) bytes in all (a path
 * shorter than that still gets "..." in bytes 3 to 5). Paths shorter than
 * six bytes are copied unchanged. dst may not be path. */
VQ_API void VQ_Reduce_Pathname(const char *path, int width, char *dst) RTE_NOEXCEPT;
/* A path longer than width becomes its first seven bytes, "..." and its
 * last width - 10 bytes; width below 10 counts as 10. Shorter paths are
 * copied. dst may not be path. */
VQ_API void VQ_Reduce_Pathname2(const char *path, int width, char *dst) RTE_NOEXCEPT;

/* Line feed -> "<LF>", carriage return -> "<CR>" (dst: up to 4 times the
 * length of src). Returns dst. */
VQ_API char *VQ_Conv_String_to_ASCII_Symbol(const char *src, char *dst) RTE_NOEXCEPT;
/* Every carriage return dropped. Returns dst. */
VQ_API char *VQ_Conv_CRLF_to_LF(const char *src, char *dst) RTE_NOEXCEPT;
/* In place. mode 2: a final line feed is removed (1 if one was); mode 1: the
 * last line feed anywhere is removed (1 if one was); mode 0: every line feed
 * is removed (returns how many); other modes: nothing, 0. */
VQ_API int VQ_Del_nl(char *str, int mode) RTE_NOEXCEPT;
/* One line of src: at most n - 1 bytes (n = -1: no limit), ending after the
 * first line feed, which is kept. Returns dst. */
VQ_API char *VQ_sgets(char *dst, int n, const char *src) RTE_NOEXCEPT;
/* HTML form of src (line feed "<BR>", repeated spaces "&nbsp;", quotes,
 * ampersands, apostrophes and angle brackets as entities; with allow_tags
 * not 0 whole tags "<...>" are kept). dst: up to 6 times the length of src.
 * Returns 1. */
VQ_API int VQPHP_htmlentities(int allow_tags, const char *src, char *dst) RTE_NOEXCEPT;

/*
 * Marker replacement. The text from a start marker up to and including the
 * next end marker behind it is replaced; with an empty end marker the start
 * marker alone is. flags bit 1: the end marker is written behind the
 * replacement; bit 2: the start marker before it. An empty start marker is
 * never found; a start marker whose end marker never comes is dropped with
 * the rest of the text (not counted).
 */
/* Every pair of src is replaced; out holds capacity + 1 bytes, a piece (a
 * byte, a marker or the replacement) that does not fit in the room left is
 * skipped. out is terminated; out may be src. Returns the replacements. */
VQ_API int VQ_ReplaceString_in_String(const char *src, const char *start, const char *end, const char *repl,
                                      char *out, int capacity, unsigned int flags) RTE_NOEXCEPT;
/* Every occurrence of find becomes repl; as above with no end marker and
 * flags 0. */
VQ_API int VQ_ReplaceString_in_String2(const char *src, const char *find, const char *repl, int capacity,
                                       char *out) RTE_NOEXCEPT;
/* Copies the file srcPath to dstPath with its first pair replaced. Returns
 * 1 replaced, 0 nothing replaced (an exact copy), -1 source not opened or
 * not read, -2 destination not opened or not written. */
VQ_API int VQ_ReplaceString_in_File(const char *srcPath, const char *start, const char *end, const char *repl,
                                    const char *dstPath, unsigned int flags) RTE_NOEXCEPT;

/* Index just behind the first occurrence of pattern in text, or -1 (also
 * for an empty pattern). */
VQ_API int VQ_Move_String_Index_next_string(const char *text, const char *pattern) RTE_NOEXCEPT;
/* dst = the rest of the line behind the first occurrence of key, without its
 * line feed; dst untouched when key does not occur. Returns dst. */
VQ_API char *VQ_GetStringItem_from_String(const char *text, const char *key, char *dst) RTE_NOEXCEPT;
/* That item (cut at 255 bytes) as a decimal number, or deflt when it is
 * missing or empty. */
VQ_API long VQ_GetStringItem_long_from_String(const char *text, const char *key, int deflt) RTE_NOEXCEPT;
VQ_API double VQ_GetStringItem_double_from_String(const char *text, const char *key, double deflt) RTE_NOEXCEPT;
/* Offsets of the whitespace-separated words of text, the first max of them
 * stored; returns the number of words. */
VQ_API int VQStr_GetNumItem_in_String(const char *text, int max, int *offsets) RTE_NOEXCEPT;
/* dst = word n (from 0) without whitespace; 1, or dst "" and 0 when there is
 * no word n. With count > 0 and offsets given, those are the words'
 * offsets; otherwise they are found here. */
VQ_API int VQStr_GetStr_in_String(const char *text, int n, char *dst, int count, const int *offsets) RTE_NOEXCEPT;
/* The first run of digits (last 0) or the last one (last not 0), at most 19
 * digits read; its first and last index go to *first_index, *last_index.
 * Returns 0 and leaves the indices alone when there is no digit. */
VQ_API long VQStr_Extract_IntNumber_in_String(const char *text, int last, int *first_index, int *last_index) RTE_NOEXCEPT;
/* dst = src with the bytes from..to (both included) replaced by value in
 * decimal; from = -1 copies src. dst may be src. */
VQ_API void VQStr_Append_IntNumber_in_String(char *dst, const char *src, int from, int to, int value) RTE_NOEXCEPT;
/* Year, month and day in Korean words followed by the name of the weekday
 * (CP949) of a broken-down time. */
VQ_API void VQ_Generate_Date_string(const struct tm *t, char *dst) RTE_NOEXCEPT;
/* "hh:mm:ss". */
VQ_API void VQ_Generate_Time_string(const struct tm *t, char *dst) RTE_NOEXCEPT;
/* sprintf with the caller's format: mode 0 gets year, month, day; 1 hour,
 * minute, second; 2 all six; other modes leave dst alone. Returns dst. */
VQ_API char *VQ_GenString_by_DateTime(char *dst, const char *format, int mode, int year, int month, int day,
                                      int hour, int minute, int second) RTE_NOEXCEPT;
/* The same with the local date and time now. Returns dst. */
VQ_API char *VQ_GenString_by_CurrDateTime(char *dst, const char *format, int mode) RTE_NOEXCEPT;
/* Duration text of seconds, beginning with the largest non-zero unit of
 * days, hours, minutes and seconds: style 0 and 1 in Korean unit words
 * (CP949; 1 with the short word for hours), style 2 as "d h:mm:ss.sss" with
 * the Korean word for days. Other styles leave dst alone. Returns 1. */
VQ_API int VQStr_GenString_Time_by_seconds(char *dst, double seconds, int style) RTE_NOEXCEPT;

/* ======================================================================== */
/* Word-list parser and type names                                           */
/* ======================================================================== */

/*
 * Words are maximal runs of non-whitespace bytes (whitespace: 9 to 13, 32),
 * numbered from 0; positions are byte indices, an end position the index
 * just behind a word.
 *
 * A word list: VQParse_Initialize allocates capacity zero-filled slots of
 * size bytes (terminator included); VQParse_Add fills them; the caller sets
 * count, the number of slots that take part in look-ups (no library
 * function raises it); VQParse_Finish releases the slots.
 */
typedef struct VQParse {
    int capacity;
    int count;
    int size;
    int reserved; /* set to 0 by VQParse_Initialize */
    char **items;
} VQParse;

/* Allocates the slots; count = 0. Ends the process when memory runs out.
 * Returns 1. */
VQ_API int VQParse_Initialize(VQParse *list, int capacity, int size) RTE_NOEXCEPT;
/* Frees the slots and zeroes the record; nothing when items is null.
 * Returns 1. */
VQ_API int VQParse_Finish(VQParse *list) RTE_NOEXCEPT;
/* Copies at most size - 1 bytes of word into slot index; an index outside
 * 0 .. capacity - 1 is ignored. */
VQ_API void VQParse_Add(VQParse *list, int index, const char *word) RTE_NOEXCEPT;
/* Number of words of text. */
VQ_API int VQParse_Count_StringItem(const char *text) RTE_NOEXCEPT;
/* 1 and the start and end of word n, or 0 (both set to 0 first). */
VQ_API int VQParse_GetIndex_nth_Item(const char *text, int n, int *start, int *end) RTE_NOEXCEPT;
/* dst = word n and 1, or dst "" and 0. */
VQ_API int VQParse_GetString_nth_Item(const char *text, char *dst, int n) RTE_NOEXCEPT;
/* dst = text from the start of word n to the end of word m (to the end of
 * text when there is no word m; "" when m comes before n) and 1, or dst ""
 * and 0 when there is no word n. */
VQ_API int VQParse_GetString_nth_to_mth_Item(const char *text, char *dst, int n, int m) RTE_NOEXCEPT;
/* 1 when word equals one of the first count slots, else 0. */
VQ_API int VQParse_HasString_in_StringList(const VQParse *list, const char *word) RTE_NOEXCEPT;
/* dst = text with every word not in the list (or, below, in the list)
 * overwritten by spaces; positions never move. Returns 1 when a word was
 * blanked, else 0. Words are looked up by their first 1023 bytes. */
VQ_API int VQParse_SetSpace_for_NotExistWord_in_StringList(const VQParse *list, const char *text, char *dst) RTE_NOEXCEPT;
VQ_API int VQParse_SetSpace_for_ExistWord_in_StringList(const VQParse *list, const char *text, char *dst) RTE_NOEXCEPT;

/* Type codes of declarations, as the typed allocators use them. */
#define VQDT_CHAR 1
#define VQDT_UCHAR 2
#define VQDT_SHORT 3
#define VQDT_INT 4
#define VQDT_LONG 5
#define VQDT_USHORT 6
#define VQDT_UINT 7
#define VQDT_ULONG 8
#define VQDT_FLOAT 9
#define VQDT_DOUBLE 10
/* dst = the type name ("VQDT_UINT" for "unsigned int") of a declaration
 * (whole text, case-sensitive), or "" for any other; dst: 12 bytes. */
VQ_API void VQParse_GetVQDTString_from_DeclarationString(const char *declaration, char *dst) RTE_NOEXCEPT;

/* ======================================================================== */
/* Base-560 syllable numerals                                                */
/* ======================================================================== */

/*
 * Numbers written in base 560 with Korean syllables as digits. Digit d is
 * the syllable of initial d / 40 (ㄱ ㄴ ㄷ ㄹ ㅁ ㅂ ㅅ ㅇ ㅈ ㅊ ㅋ ㅌ ㅍ ㅎ),
 * vowel (d / 8) mod 5 (ㅏ ㅓ ㅗ ㅜ ㅣ) and final d mod 8 (none ㄱ ㄴ ㄹ ㅁ ㅂ ㅅ
 * ㅇ): 0 is "가", 7 "강", 8 "거", 40 "나", 559 "힝". Four syllables hold any
 * 32-bit value.
 *
 * A syllable code is the syllable's two CP949 bytes read as a little-endian
 * 16-bit value: lead byte in the low half, trail byte in the high half.
 * A digit array holds 16-bit entries, least significant first.
 */

/* The 560 syllable codes, digit 0 first; set by VQSys560_Initialize (every
 * function of this family calls it). Read only. */
VQ_API extern const unsigned short *vqsys560ch;

VQ_API void VQSys560_Initialize(void) RTE_NOEXCEPT;
/* Digit value 0 .. 559 of a syllable code (low 16 bits of code), or -1. */
VQ_API int VQSys560_FindIndex(int code) RTE_NOEXCEPT;
/* dst (3 bytes) = the syllable of digit and a NUL; returns 1. A digit
 * outside 0 .. 559 gives an empty dst and 0. */
VQ_API int VQSys560_GetSys560Char(int digit, char *dst) RTE_NOEXCEPT;
/* Digit VALUES of value into digits (at most 30 entries written; a 32-bit
 * value needs at most 4), least significant first. 0 gives the one digit 0.
 * Returns the count, also stored in *count. */
VQ_API int VQSys560_ui_to_Sys560Number(unsigned int value, unsigned short *digits, int *count) RTE_NOEXCEPT;
/* Value of count syllable CODES (as VQSys560_String_to_Sys560Number fills
 * them), least significant first; a value beyond 32 bits wraps modulo 2^32.
 * Returns 1, or 0 with *value 0 when a code is not a digit syllable. */
VQ_API int VQSys560_Sys560Number_to_ui(const unsigned short *digits, int count,
                                       unsigned int *value) RTE_NOEXCEPT;
/* dst = the syllables of count digit VALUES, most significant first, NUL
 * terminated (2 * count + 1 bytes). Returns 1, or 0 with an empty dst when a
 * digit is outside 0 .. 559. */
VQ_API int VQSys560_Sys560Number_to_String(const unsigned short *digits, int count, char *dst) RTE_NOEXCEPT;
/* Splits text into syllable codes, least significant (last) first: count =
 * length in bytes / 2 (an odd last byte is ignored). digits gets count
 * codes and a 0 entry behind them (count + 1 entries). Returns the count,
 * also stored in *count. */
VQ_API int VQSys560_String_to_Sys560Number(const char *text, unsigned short *digits, int *count) RTE_NOEXCEPT;
/* dst (at most 9 bytes) = value as a syllable string; returns 1. */
VQ_API int VQSys560_ui_to_String(unsigned int value, char *dst) RTE_NOEXCEPT;
/* *value = the number a syllable string stands for, modulo 2^32; leading
 * "가" syllables change nothing. Returns 1, or 0 with *value 0 when the text
 * holds a byte pair that is not a digit syllable or more than 29 syllables. */
VQ_API int VQSys560_String_to_ui(const char *text, unsigned int *value) RTE_NOEXCEPT;
/* Reverses the first n entries of array in place. */
VQ_API void VQSys560_FlipShortArray(unsigned short *array, int n) RTE_NOEXCEPT;


/* ======================================================================== */
/* Network adapter identity and single instance                              */
/* ======================================================================== */

/*
 * The computer identifier: the adapter address AA-BB-CC-DD-EE-FF read as two
 * 24-bit halves, AABBCC and DDEEFF, each written as a base-560 syllable
 * string (at most 3 syllables, 6 bytes) and joined by "-": "%s-%s", at most
 * 13 bytes and a NUL. The form with check appends "(n)", n = ((high mod 97)
 * + (low mod 97)) mod 97: at most 17 bytes and a NUL.
 * The first adapter is the first in the system's interface order that has a
 * hardware address (the loopback interface is never one).
 */

/* What VQ_GetAdaptersInfo fills: 34 bytes. */
typedef struct VQ_ADAPTER_INFO {
    char IpAddress[16];  /* the adapter's first IPv4 address, dotted */
    char MacAddress[18]; /* "%02X-%02X-%02X-%02X-%02X-%02X" */
} VQ_ADAPTER_INFO;

/* Returns when no other instance of this program runs for this user. When
 * one runs: message "Prevent duplicate instance", then the process ends with
 * status 0. When the check fails: message "Out of memory, or not Win
 * 2000/NT/9x", then the process ends with status -1 (255). */
VQ_API void VQ_Check_DualAppInstance(void) RTE_NOEXCEPT;
/* 1 when another instance runs (after a Korean message), else 0 (after a
 * Korean message when the check fails). Never ends the process. */
VQ_API int VQ_Check_DualAppInstance2(void) RTE_NOEXCEPT;
/* dst (18 bytes) = the first adapter's address text; returns 1. Without an
 * adapter: "00-00-00-00-00-00" and 0. */
VQ_API int VQ_GetMAC(char *dst) RTE_NOEXCEPT;
/* Fills info with the first adapter's IPv4 address ("0.0.0.0" when it has
 * none) and address text; returns 1. Without an adapter: "0.0.0.0",
 * "00-00-00-00-00-00" and 0. */
VQ_API int VQ_GetAdaptersInfo(VQ_ADAPTER_INFO *info) RTE_NOEXCEPT;
/* dst (14 bytes) = the identifier of an address text: whitespace is
 * removed, then characters 0-1, 3-4, 6-7 are the high half and 9-10,
 * 12-13, 15-16 the low half in hexadecimal (any separator, either case).
 * Returns 1. */
VQ_API int VQ_Conv_MAC_to_PCID(const char *mac, char *dst) RTE_NOEXCEPT;
/* dst (18 bytes) = the upper-case address text of an identifier; returns
 * 1. Returns 0 with an empty dst when the text has no "-", a half is not a
 * syllable string of at most 11 bytes, or a half exceeds 24 bits. */
VQ_API int VQ_Conv_PCID_to_MAC(const char *pcid, char *dst) RTE_NOEXCEPT;
/* dst (18 bytes) = the identifier with its check number; returns 1. */
VQ_API int VQ_Conv_MAC_to_PCID_with_Check(const char *mac, char *dst) RTE_NOEXCEPT;
/* As VQ_Conv_PCID_to_MAC for an identifier with or without "(n)"; a given
 * check number that does not match gives 0 and an empty dst. */
VQ_API int VQ_Conv_PCID_to_MAC_with_Check(const char *pcid, char *dst) RTE_NOEXCEPT;


/* ======================================================================== */
/* Wide-character text files                                                 */
/* ======================================================================== */

/*
 * Files of 16-bit units stored low byte first (UTF-16LE). A byte-order mark
 * is an ordinary unit here: it is read and copied like any other. Texts from
 * the caller are CP949 byte strings. Not re-entrant.
 */

/* The next unit of a file opened "rb", as a signed 16-bit value widened to
 * int; -1 at the end of the file. A unit 0xFFFF therefore reads as the end
 * too, and a single byte left at the end is not read. */
VQ_API int VQ_fgetc_w(FILE *fp) RTE_NOEXCEPT;
/* Writes the low 16 bits of unit (2 bytes, low byte first); returns unit,
 * or -1 when the file refuses the bytes. */
VQ_API int VQ_fputc_w(int unit, FILE *fp) RTE_NOEXCEPT;
/* Copies src byte by byte into units, each byte taken as signed (bytes 128
 * to 255 become 0xFF80 to 0xFFFF), and a 0 unit: strlen(src) + 1 units. */
VQ_API void VQ_strcpy_w_Temp(unsigned short *dst, const char *src) RTE_NOEXCEPT;
/* Writes the CP949 text as UTF-16 units without a terminator; a text of
 * more than 1024 units is cut to its first 1024. Returns the number of
 * units written, or -1 when the file refuses them. */
VQ_API int VQ_fputs_w_Temp(const char *text, FILE *fp) RTE_NOEXCEPT;
/*
 * Copies the unit file src to dst with the first start marker, up to and
 * including the end marker behind it, replaced by replacement. flags bit
 * value 1 keeps the end marker behind the replacement, bit value 2 the
 * start marker before it. An empty end marker replaces the start marker
 * alone. Markers are matched as VQ_strcpy_w_Temp widens them, so only ASCII
 * markers match; the replacement and kept markers are written through
 * VQ_fputs_w_Temp. Without a complete pair the file is copied (a start
 * marker without its end drops the rest of the file). An empty start marker
 * matches nothing.
 * Returns 1 replaced, 0 nothing replaced, -1 src not opened or not read,
 * -2 dst not opened or not written.
 */
VQ_API int VQ_ReplaceString_in_File_w(const char *src, const char *startMarker,
                                      const char *endMarker, const char *replacement,
                                      const char *dst, unsigned int flags) RTE_NOEXCEPT;


/* ======================================================================== */
/* Older item and trim helpers                                               */
/* ======================================================================== */

/*
 * The older text helpers. Files are the caller's open streams; lines are
 * read 255 bytes at a time. The TRB_ trims know only the space (32).
 */

/* dst = the rest of the first line of the file that begins with key,
 * without its line feed ("" when none; dst: 256 bytes). The file position
 * is restored. Returns dst. */
VQ_API char *GetStringItem(FILE *file, const char *key, char *dst) RTE_NOEXCEPT;
/* As GetStringItem; with from_current not 0 the search starts at the
 * current position instead of the start. When the key is found the position
 * stays behind that line, otherwise it is restored. Returns dst. */
VQ_API char *GetStringItem_mode(FILE *file, const char *key, char *dst, int from_current) RTE_NOEXCEPT;
/* Searches text from the start (from_current 0) or the current position:
 * 1 and the position just behind the first occurrence, or 0 and the
 * position restored. An empty text is never found. */
VQ_API int Move_File_Pointer_next_string(FILE *file, const char *text, int from_current) RTE_NOEXCEPT;
/* dst = everything after the last separator, or the whole path. */
VQ_API void Extract_Filename_only(const char *path, char *dst) RTE_NOEXCEPT;
/* In place: leading and trailing spaces removed. */
VQ_API void TRB_Trim(char *str) RTE_NOEXCEPT;
VQ_API void TRB_LTrim(char *str) RTE_NOEXCEPT;
VQ_API void TRB_RTrim(char *str) RTE_NOEXCEPT;
/* In place: every space removed. */
VQ_API void TRB_All_Trim(char *str) RTE_NOEXCEPT;
/* Message box with "%s\n%g" of text and value (cut at 99 bytes). */
VQ_API void TRB_ValuePopup(const char *title, const char *text, float value) RTE_NOEXCEPT;
/* Message box with "%s\n%s" of the two texts (cut at 99 bytes). */
VQ_API void TRB_StrValuePopup(const char *title, const char *text, const char *text2) RTE_NOEXCEPT;
/* Hours as a fraction to hours, minutes and seconds (1.5 -> 1, 30, 0);
 * beyond the int range each saturates, not a number gives 0. */
VQ_API void Extract_HMS_from_Htime(double value, int *hours, int *minutes, int *seconds) RTE_NOEXCEPT;
/* Widens *max and lowers *min by the n elements of array. code: 1 signed
 * char, 2 and 3 int, 4 float, 5 double; other codes change nothing. */
VQ_API void Find_Max_Min_value(const void *array, int code, int n, double *max, double *min) RTE_NOEXCEPT;
/* Number of words, a word being a run of bytes 33 to 126. */
VQ_API int Count_item_in_string(const char *text) RTE_NOEXCEPT;

/* ======================================================================== */
/* Sorting and index tables                                                  */
/* ======================================================================== */

/*
 * Index tables: index[0..n-1] receives the 0-based positions of the keys in
 * ascending order, or in descending order (the exact reverse) when order is
 * 1. The keys are never moved. Equal keys come in no particular order.
 * Returns 1; 0 when n is below 1 (index untouched) or when the sort's work
 * stack of 50 entries overflowed (only beyond some hundred million keys);
 * the table is then a permutation of 0..n-1, partly ordered.
 */
VQ_API int VQ_Indexing_double(int order, int n, const double *keys, int *index) RTE_NOEXCEPT;
VQ_API int VQ_Indexing_long(int order, int n, const long *keys, int *index) RTE_NOEXCEPT;
VQ_API int VQ_Indexing_int(int order, int n, const int *keys, int *index) RTE_NOEXCEPT;

/*
 * Parallel sort: m arrays of n elements follow n in the argument list
 * (double * or int * respectively); every array is rearranged in the order
 * of the first array's values (descending when order is 1). When the work
 * buffers cannot be had the arrays stay as they were. Always returns 0.
 */
VQ_API int VQ_Sort_doubleArray(int order, int m, int n, ...) RTE_NOEXCEPT;
VQ_API int VQ_Sort_intArray(int order, int m, int n, ...) RTE_NOEXCEPT;

/* ======================================================================== */
/* Interpolation, units and numeric helpers                                  */
/* ======================================================================== */

/*
 * Linear interpolation in a table sorted by ascending x (n entries, at
 * least 2). Below the first x the first two points extrapolate, above the
 * last x the last two. An x found in the table gives the y of its first
 * entry; otherwise the nearest entries below and above x are joined.
 * With n of 1 the result is y[0], with n below 1 it is 0.
 */
VQ_API double VQ_LinearInterp(const double *x, const double *y, int n, double value) RTE_NOEXCEPT;
/*
 * Reverse look-up in a b table that need not be sorted: the a value that
 * belongs to the b value. The first entry is always one end of the chord:
 * value equal to b[0] gives a[0]; above b[0] the chord runs to the first
 * b[i] above value (none: a[0]); below b[0] to the first b[i] below value
 * (none: a[n-1]).
 */
VQ_API double VQ_LinearInterp_NotSortedArrayY(const double *a, const double *b, int n,
                                              double value) RTE_NOEXCEPT;
/*
 * Scales value to an engineering prefix by its magnitude (a, f, p, n, the
 * micro sign (CP949 A5 EC), m, none, k, M, G, T, P, E) and returns the
 * scaled value; dst receives ("[" if brackets) prefix unit ("]" if
 * brackets) and its terminator: at most strlen(unit) + VQ_ADJ_VAL_UNIT_EXTRA
 * bytes (brackets, the two-byte micro sign and the NUL).
 * 0.0025, "V", brackets: 2.5, "[mV]".
 */
#define VQ_ADJ_VAL_UNIT_EXTRA 5
VQ_API double VQ_Adj_val_unit(double value, const char *unit, char *dst, int brackets) RTE_NOEXCEPT;
/* The smallest int not below value (saturating at the int range). */
VQ_API int VQ_ceil(double value) RTE_NOEXCEPT;

/* Seconds of a clock time: hours * 3600 + minutes * 60 + seconds. */
VQ_API int VQ_Calc_Stime(int hours, int minutes, int seconds) RTE_NOEXCEPT;
/* The reverse, truncating toward zero: 3725 gives 1, 2, 5. */
VQ_API void VQ_Extract_HMS_from_Stime(int stime, int *hours, int *minutes, int *seconds) RTE_NOEXCEPT;
/* Hours as a double: hours + minutes / 60 + seconds / 3600. */
VQ_API double VQ_Calc_Htime(int hours, int minutes, int seconds) RTE_NOEXCEPT;
/* The reverse, truncating with a guard of 0.001: 1.5 gives 1, 30, 0. */
VQ_API void VQ_Extract_HMS_from_Htime(double htime, int *hours, int *minutes, int *seconds) RTE_NOEXCEPT;
/* Degrees of an angle: degrees + minutes / 60 + seconds / 3600. */
VQ_API double VQ_Calc_LonLatDegree(int degrees, int minutes, double seconds) RTE_NOEXCEPT;
/* The reverse: whole degrees and minutes truncated, the rest in seconds. */
VQ_API void VQ_Extract_DMS_from_LonLatDegree(double value, int *degrees, int *minutes,
                                             double *seconds) RTE_NOEXCEPT;

/*
 * The Korean compass-point name (CP949, at most 7 bytes with the NUL) of a
 * direction in degrees, one of 16 clockwise from north; 348.75 and above is
 * north again. Directions of -33.75 and below give the empty text.
 * Returns dst.
 */
VQ_API char *VQ_GenStr_WindDirection(double direction, char *dst) RTE_NOEXCEPT;
/* value ("%d") padded on the left with '0' to width bytes; a longer text is
 * kept whole (-5, width 4: "00-5"). Returns dst. */
VQ_API char *VQStr_GenNumString(char *dst, int value, int width) RTE_NOEXCEPT;

VQ_API void VQ_Swap_int(int *a, int *b) RTE_NOEXCEPT;
VQ_API void VQ_Swap_double(double *a, double *b) RTE_NOEXCEPT;
/* Exchanges the first n bytes of a and b (n of -1: the longer of the two
 * texts) and ends both at n; both buffers need n + 1 bytes. Other negative
 * n change nothing. */
VQ_API void VQ_Swap_String(char *a, char *b, int n) RTE_NOEXCEPT;

/* Bit access: on == 1 sets the bit, anything else clears it; a bit outside
 * the type (0..7, 0..15) changes nothing and reads as 0. */
VQ_API void VQ_SetBit_uc(unsigned char *value, int bit, int on) RTE_NOEXCEPT;
VQ_API int VQ_GetBit_uc(int value, int bit) RTE_NOEXCEPT;
VQ_API void VQ_SetBit_us(unsigned short *value, int bit, int on) RTE_NOEXCEPT;
VQ_API int VQ_GetBit_us(int value, int bit) RTE_NOEXCEPT;

/* A small number derived from the bytes of text (signed): 0 for the empty
 * text, else 1 + 2 * the second byte + every further byte. */
VQ_API int VQ_ThinkVal(const char *text) RTE_NOEXCEPT;

/* ======================================================================== */
/* File, directory and item-file helpers                                     */
/* ======================================================================== */

/*
 * Paths may use '/' or '\' between their parts. Open files are the
 * caller's streams; functions that say so put the position back.
 */

/* Size in bytes of a regular file (stored in *size as well), or -1 when it
 * cannot be opened (*size untouched). */
VQ_API int VQ_GetFileSize(const char *path, int *size) RTE_NOEXCEPT;
/* 1 when path names a regular file that can be opened for reading. */
VQ_API int VQFile_isExist(const char *path) RTE_NOEXCEPT;
/* Length of an open file; the position is kept. */
VQ_API int VQ_Get_FileLength(FILE *fp) RTE_NOEXCEPT;
/* The n bytes (1 to 4) at the current position + offset as a little-endian
 * number (bytes past the end read as 0); the position is kept. 0 for other
 * n. */
VQ_API int VQ_Get_File_val_cap(FILE *fp, int n, int offset) RTE_NOEXCEPT;
/* dst = the extension of the file name with its dot ("" when none; a dot
 * that starts the name does not count). dst: strlen(path) + 1. Returns
 * dst. */
VQ_API char *VQ_Get_FileExtension(const char *path, char *dst) RTE_NOEXCEPT;
/* In place: the file name's extension replaced by extension, or extension
 * appended when there is none; a path without a file name is kept. path
 * needs room for the longer name. Returns path. */
VQ_API char *VQ_change_extension(char *path, const char *extension) RTE_NOEXCEPT;
/* 1 when path names an existing file (VQ_isFile) or directory. */
VQ_API int VQ_isFile(const char *path) RTE_NOEXCEPT;
VQ_API int VQ_isDirectory(const char *path) RTE_NOEXCEPT;
VQ_API int VQ_isFolder(const char *path) RTE_NOEXCEPT;
/* 1 when the directory exists or was created (its parent must exist). */
VQ_API int VQ_ConfirmDirectory(const char *path) RTE_NOEXCEPT;
VQ_API int VQ_ConfirmFolder(const char *path) RTE_NOEXCEPT;
/*
 * Renames the file to path + ".bak". An existing backup is replaced; unless
 * quiet, only after the operator agrees (ConfirmPopup). Returns 1 when the
 * file now has the backup name, 0 when not (refused, or the backup could
 * not be removed or the file renamed), 2 when there is no such file.
 */
VQ_API int VQFile_MoveBak(const char *path, int quiet) RTE_NOEXCEPT;

/* Block access: block * blockSize bytes from the start, then length bytes
 * read or written. 1 when the seek worked and every byte moved, else 0. */
VQ_API int VQ_Get_FileBlock(FILE *fp, int block, int blockSize, void *buffer, int length) RTE_NOEXCEPT;
VQ_API int VQ_Put_FileBlock(FILE *fp, int block, int blockSize, const void *buffer, int length) RTE_NOEXCEPT;
/* Reads recordCount * recordSize bytes from the current position + offset
 * into buffer and puts the position back; returns the number of bytes. At
 * the first byte that cannot be read it returns 0 and the position stays
 * there. */
VQ_API int VQ_Fread_Offset(void *buffer, int recordSize, int recordCount, FILE *fp, int offset) RTE_NOEXCEPT;

/*
 * Item files: lines of at most 255 bytes, an item being a line that begins
 * with its key ("Port=", "Speed : "); the value is the rest of the line.
 * A section is the first occurrence of its text ("[Serial]") in the file;
 * a lookup in a section runs from behind it to the end of the file, and
 * from the start of the file when the section text is empty or missing.
 * The file position is kept.
 */
/* dst (256 bytes) = the value, unchanged when there is no such item.
 * Returns dst. */
VQ_API char *VQ_GetSectionItem(FILE *fp, const char *section, const char *key, char *dst) RTE_NOEXCEPT;
/* The value as a decimal number; defaultValue when missing or empty. */
VQ_API long VQ_GetSectionItem_long(FILE *fp, const char *section, const char *key,
                                   int defaultValue) RTE_NOEXCEPT;
VQ_API double VQ_GetSectionItem_double(FILE *fp, const char *section, const char *key,
                                       double defaultValue) RTE_NOEXCEPT;
/* The three above from the start of the file. */
VQ_API char *VQ_GetStringItem(FILE *fp, const char *key, char *dst) RTE_NOEXCEPT;
VQ_API long VQ_GetStringItem_long(FILE *fp, const char *key, int defaultValue) RTE_NOEXCEPT;
VQ_API double VQ_GetStringItem_double(FILE *fp, const char *key, double defaultValue) RTE_NOEXCEPT;
/*
 * From the current position: dst = the bytes from the start text to the end
 * of the end text behind it, at most size - 1 of them. Returns 1 with the
 * position behind the end text, or 0 with dst empty (start text missing:
 * position kept; end text missing: position behind the start text).
 */
VQ_API int VQ_Capture_String_from_fp(FILE *fp, const char *start, const char *end, char *dst,
                                     int size) RTE_NOEXCEPT;

/*
 * Item descriptor: one of the caller's variables bound to a key. Type
 * codes: 3 int, 6 double, 7 character array (values up to 255 bytes);
 * entries of other codes are skipped.
 */
typedef struct VQ_INIDE {
    void *address;
    char key[52];
    int type;
} VQ_INIDE;

/* Fills table[index]; the key is cut at 51 bytes. */
VQ_API void VQ_Proc_INIDESetting(VQ_INIDE *table, int index, void *address, const char *key,
                                 int type) RTE_NOEXCEPT;
/* Writes one line per entry: key then "%d", "%g" or the text. */
VQ_API void VQ_Proc_in_Save_INI(FILE *fp, const VQ_INIDE *table, int count) RTE_NOEXCEPT;
/* Reads every entry's item; a missing item leaves its variable as it was.
 * Doubles come back to six significant digits ("%g"). */
VQ_API void VQ_Proc_in_Open_INI(FILE *fp, VQ_INIDE *table, int count) RTE_NOEXCEPT;

/* free() of a block that is not NULL; the caller's variable is kept. */
VQ_API void VQ_Free_and_NULL(void *block) RTE_NOEXCEPT;
VQ_API void VQProc_FreeMem(void *block) RTE_NOEXCEPT;
/*
 * Typed allocation. Type codes: 1 char, 2 unsigned char, 3 short, 4 int,
 * 5 long, 6 unsigned short, 7 unsigned int, 8 unsigned long, 9 float,
 * 10 double. variable is the address of the caller's pointer; it receives
 * a zero-filled block of count elements, which is also returned. Another
 * code or a failed allocation is fatal (message "Memory not allocated!").
 */
VQ_API void *VQProc_AllocMem(void *variable, int count, int type) RTE_NOEXCEPT;
/* A table of rows pointers, each to its own zero-filled block of columns
 * elements (the first argument is not used). Free with VQProc_FreeMem2D. */
VQ_API void *VQProc_AllocMem2D(void *ignored, int rows, int columns, int type) RTE_NOEXCEPT;
VQ_API void VQProc_FreeMem2D(void *table, int rows) RTE_NOEXCEPT;

/*
 * Automatic start (registry.h): on == 1 registers the program file of the
 * program's own directory with its arguments under value name (at most 99
 * bytes; the command line at most 259); any other on removes it. The path
 * is quoted and escaped so that it stays one word whatever it holds (double
 * quotes, blanks, a trailing backslash); the arguments are a command line
 * already. Without the rights to change the key, or when the program's path
 * does not fit MAX_PATHNAME_LEN, nothing is written or removed.
 */
VQ_API void VQ_SetReg_AutoRun(const char *name, const char *program, const char *arguments,
                              int on) RTE_NOEXCEPT;
/* Creates "YYYYMMDD_hhmmss_Debug_pos_<marker %lg>.txt" (local time) in the
 * current directory, holding the marker value. */
VQ_API void VQProc_SaveDebugFlagFile(double marker) RTE_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
