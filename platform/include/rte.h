/*
 * rte.h - the run-time engine: user interface, utilities, formatting and
 * serial ports, behind plain C names.
 *
 * Rules that hold for every function here:
 *  - One thread. Every function is called from the thread that runs the
 *    event loop, and every callback is delivered on that thread.
 *  - Text is NUL-terminated bytes in the CP949 code page. The desktop back
 *    end converts it for display; nothing else looks at the encoding.
 *  - Handles (panels, controls) are small positive integers. Functions that
 *    report a status return 0 (or a handle) on success and a negative code
 *    from the UIE_... list on failure. No exception leaves this interface.
 *  - Callers own every buffer they pass; the engine copies what it keeps.
 *  - The engine starts its back end on first use: the one the environment
 *    variable VQ_BACKEND names (terminal, desktop or headless); else the
 *    headless one when VQ_HEADLESS is set to a non-empty value other than
 *    "0"; else the desktop one when a display is present; else, at a
 *    program's start (InitCVIRTE) with a terminal on standard input and
 *    output, the terminal one. The desktop and terminal back ends are
 *    modules the engine loads then (vqrte/ beside this library).
 */
#ifndef VQ_RTE_H
#define VQ_RTE_H

#include <stddef.h>

#if defined(VQ_BUILDING_PLATFORM)
#define RTE_API __attribute__((visibility("default")))
#else
#define RTE_API
#endif

/* Marks a function that lets no exception out: noexcept to C++ callers. */
#ifdef __cplusplus
#define RTE_NOEXCEPT noexcept
#else
#define RTE_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------- */
/* Start and stop                                                          */
/* ---------------------------------------------------------------------- */

/* A program's start: chooses the back end. Returns 1, or 0 when no back end
 * can run (no display and no headless request; the reason goes to stderr). */
RTE_API int InitCVIRTE(void *hInstance, char *argv[], void *reserved) RTE_NOEXCEPT;
/* A library's load: counts the user, never fails for want of a display. */
RTE_API int InitCVIRTEEx(void *hInstance, char *argv[], void *reserved) RTE_NOEXCEPT;
RTE_API int CloseCVIRTE(void) RTE_NOEXCEPT;

/* ---------------------------------------------------------------------- */
/* Status codes of the user-interface services                             */
/* ---------------------------------------------------------------------- */
enum {
    UIE_NoError = 0,
    UIE_BadPanelHandle = -42,
    UIE_BadControlId = -43,
    UIE_BadAttribute = -44,
    UIE_BadAttributeValue = -45,
    UIE_IndexOutOfRange = -55,
    UIE_FileNotFound = -60,
    UIE_TooManyFiles = -61,
    UIE_BadFileFormat = -65,
    UIE_ResourceNotFound = -70,
    UIE_CallbackNotFound = -72,
    UIE_NotAllowed = -80,
    UIE_OutOfMemory = -12,
    UIE_NoBackEnd = -100,
    UIE_NullPointerPassed = -101
};

/* ---------------------------------------------------------------------- */
/* Events and callbacks                                                    */
/* ---------------------------------------------------------------------- */
enum {
    EVENT_NONE = 0,
    EVENT_COMMIT = 1,
    EVENT_VAL_CHANGED = 2,
    EVENT_LEFT_CLICK = 3,
    EVENT_LEFT_DOUBLE_CLICK = 4,
    EVENT_RIGHT_CLICK = 5,
    EVENT_RIGHT_DOUBLE_CLICK = 6,
    EVENT_KEYPRESS = 7,
    EVENT_GOT_FOCUS = 8,
    EVENT_LOST_FOCUS = 9,
    EVENT_IDLE = 10,
    EVENT_CLOSE = 11,
    EVENT_PANEL_SIZE = 12,
    EVENT_PANEL_MOVE = 13,
    EVENT_DISCARD = 14,
    EVENT_TIMER_TICK = 15
};

typedef int (*CtrlCallbackPtr)(int panel, int control, int event, void *callbackData,
                               int eventData1, int eventData2);
typedef int (*PanelCallbackPtr)(int panel, int event, void *callbackData, int eventData1,
                                int eventData2);

/* ---------------------------------------------------------------------- */
/* Control styles (NewCtrl), value data types, attributes                  */
/* ---------------------------------------------------------------------- */
enum {
    CTRL_NUMERIC = 100,
    CTRL_STRING = 150,
    CTRL_STRING_LS = 151,
    CTRL_TEXT_MSG = 160,
    CTRL_TEXT_BOX = 170,
    CTRL_TEXT_BOX_LS = 171,
    CTRL_COMMAND_BUTTON = 200,
    CTRL_CHECK_BOX = 300,
    CTRL_RING = 400,
    CTRL_PICTURE_RING = 410,
    CTRL_LIST_BOX = 420,
    CTRL_TREE = 430,
    CTRL_RADIO_GROUP = 440,
    CTRL_TIMER = 490,
    CTRL_TABLE = 510,
    CTRL_TABLE_LS = 511,
    CTRL_GRAPH = 600,
    CTRL_PICTURE = 620,
    CTRL_DECORATION = 700
};

enum {
    VAL_CHAR = 0,
    VAL_INTEGER = 1,
    VAL_SHORT_INTEGER = 2,
    VAL_FLOAT = 3,
    VAL_DOUBLE = 4,
    VAL_STRING = 5,
    VAL_UNSIGNED_SHORT_INTEGER = 6,
    VAL_UNSIGNED_INTEGER = 7,
    VAL_UNSIGNED_CHAR = 8,
    VAL_NO_TYPE = 9
};

/* Attribute numbers. Control attributes unless marked panel. */
enum {
    ATTR_DIMMED = 500,
    ATTR_DATA_TYPE = 5000,
    ATTR_VISIBLE = 530,
    ATTR_LEFT = 531,
    ATTR_TOP = 532,
    ATTR_WIDTH = 533,
    ATTR_HEIGHT = 540,
    ATTR_HSCROLL_OFFSET = 560,
    ATTR_TITLE = 573,                 /* panel */
    ATTR_SYSTEM_WINDOW_HANDLE = 598,  /* panel */
    ATTR_CTRL_STYLE = 611,
    ATTR_CTRL_VAL = 630,
    ATTR_LABEL_TEXT = 641,
    ATTR_TEXT_FONT = 682,
    ATTR_TEXT_ITALIC = 683,
    ATTR_TEXT_STRIKEOUT = 684,
    ATTR_TEXT_UNDERLINE = 685,
    ATTR_TEXT_POINT_SIZE = 686,
    ATTR_TEXT_BOLD = 687,
    ATTR_TEXT_JUSTIFY = 700,
    ATTR_TEXT_SELECTION_START = 762,
    ATTR_FIRST_VISIBLE_LINE = 790,
    ATTR_GRID_COLOR = 1080,
    ATTR_PLOT_BGCOLOR = 1081,
    ATTR_INTERVAL = 1270,
    ATTR_ENABLED = 1271,
    ATTR_CALLBACK_DATA = 5001,
    ATTR_CALLBACK_NAME = 5002,
    ATTR_CONSTANT_NAME = 5003,
    ATTR_NUM_ITEMS = 5004,
    ATTR_PANEL_PARENT = 5005,         /* panel */
    ATTR_STRING_TEXT_LENGTH = 5006    /* bytes of a text control's value, without the zero */
};

/* Value of ATTR_TOP / ATTR_LEFT in SetPanelPos that centres the panel. */
#define VAL_AUTO_CENTER (-2147483647 - 1)

/* ---------------------------------------------------------------------- */
/* Panels                                                                  */
/* ---------------------------------------------------------------------- */

/* Loads panel `resource` from a resource file. A relative file name is
 * looked up in the program's directory, then in ../share/<program>/.
 * Callbacks named in the file are bound by name among the program's
 * exported symbols. Returns the panel handle, or a negative code with a
 * one-line reason on stderr. */
RTE_API int LoadPanel(int parent, const char *file, int resource) RTE_NOEXCEPT;
RTE_API int NewPanel(int parent, const char *title, int top, int left, int height,
                     int width) RTE_NOEXCEPT;
RTE_API int DisplayPanel(int panel) RTE_NOEXCEPT;
RTE_API int HidePanel(int panel) RTE_NOEXCEPT;
RTE_API int DiscardPanel(int panel) RTE_NOEXCEPT;
/* Shows the panel as the modal popup: operator events reach only it (and
 * the popups above it) until RemovePopup or DiscardPanel. Returns at once. */
RTE_API int InstallPopup(int panel) RTE_NOEXCEPT;
/* Removes the top popup (all popups when `all` is non-zero). */
RTE_API int RemovePopup(int all) RTE_NOEXCEPT;
RTE_API int SetPanelPos(int panel, int top, int left) RTE_NOEXCEPT;
RTE_API int GetPanelAttribute(int panel, int attribute, void *value) RTE_NOEXCEPT;
RTE_API int SetPanelAttribute(int panel, int attribute, ...) RTE_NOEXCEPT;
RTE_API int InstallPanelCallback(int panel, PanelCallbackPtr fn, void *callbackData) RTE_NOEXCEPT;

/* ---------------------------------------------------------------------- */
/* Controls                                                                */
/* ---------------------------------------------------------------------- */
RTE_API int NewCtrl(int panel, int style, const char *label, int top, int left) RTE_NOEXCEPT;
RTE_API int DiscardCtrl(int panel, int control) RTE_NOEXCEPT;
RTE_API int InstallCtrlCallback(int panel, int control, CtrlCallbackPtr fn,
                                void *callbackData) RTE_NOEXCEPT;
/* Value in the control's data type: int for the integer types, double for
 * VAL_FLOAT and VAL_DOUBLE, const char * for VAL_STRING. */
RTE_API int SetCtrlVal(int panel, int control, ...) RTE_NOEXCEPT;
/* Writes the value in the control's data type into *value (a char buffer
 * for strings, large enough for the text and its NUL). */
RTE_API int GetCtrlVal(int panel, int control, void *value) RTE_NOEXCEPT;
RTE_API int SetCtrlAttribute(int panel, int control, int attribute, ...) RTE_NOEXCEPT;
RTE_API int GetCtrlAttribute(int panel, int control, int attribute, void *value) RTE_NOEXCEPT;
RTE_API int GetCtrlIndex(int panel, int control, int *index) RTE_NOEXCEPT;
RTE_API int SetCtrlIndex(int panel, int control, int index) RTE_NOEXCEPT;
RTE_API int GetNumListItems(int panel, int control, int *count) RTE_NOEXCEPT;
RTE_API int GetLabelFromIndex(int panel, int control, int index, char *label) RTE_NOEXCEPT;
RTE_API int GetValueFromIndex(int panel, int control, int index, void *value) RTE_NOEXCEPT;
/* Appends (index -1) or inserts an item; the value is in the control's
 * data type. */
RTE_API int InsertListItem(int panel, int control, int index, const char *label, ...) RTE_NOEXCEPT;
RTE_API int DeleteListItem(int panel, int control, int index, int count) RTE_NOEXCEPT;
RTE_API int ClearListCtrl(int panel, int control) RTE_NOEXCEPT;
/* Rectangle of the control with its label: top, left, height, width. */
RTE_API int GetCtrlBoundingRect(int panel, int control, int *top, int *left, int *height,
                                int *width) RTE_NOEXCEPT;
RTE_API int SetActiveCtrl(int panel, int control) RTE_NOEXCEPT;
RTE_API int GetActiveCtrl(int panel) RTE_NOEXCEPT;

/* ---------------------------------------------------------------------- */
/* Event loop                                                              */
/* ---------------------------------------------------------------------- */

/* Dispatches callbacks until QuitUserInterface; returns its code. SIGINT and
 * SIGTERM end it the way closing the main panel does: the panel callback of
 * the first panel displayed gets EVENT_CLOSE (and the loop ends anyway if
 * that callback does not end it). */
RTE_API int RunUserInterface(void) RTE_NOEXCEPT;
RTE_API int QuitUserInterface(int code) RTE_NOEXCEPT;
RTE_API int ProcessSystemEvents(void) RTE_NOEXCEPT;
typedef void (*DeferredCallbackPtr)(void *callbackData);
/* Calls fn(callbackData) once on the loop, after every event already waiting
 * has been handled (the serial lines of one read among them) and before the
 * loop reads its descriptors again: work batched over a burst of callbacks
 * is finished there. Any thread may post: the loop is woken, fn runs on
 * the loop's thread, and the calls one thread posts run in their order.
 * Returns 0, or UIE_NullPointerPassed without fn. */
RTE_API int PostDeferredCall(DeferredCallbackPtr fn, void *callbackData) RTE_NOEXCEPT;
RTE_API void Delay(double seconds) RTE_NOEXCEPT;
/* Seconds on a monotonic clock since the engine started. */
RTE_API double Timer(void) RTE_NOEXCEPT;

/* ---------------------------------------------------------------------- */
/* Popups (modal: the caller waits while the loop goes on)                 */
/* ---------------------------------------------------------------------- */
/* While a popup is up, the loop draws, takes the answer, handles signals
 * and runs deferred calls. Shown from outside any callback, it also runs
 * timers and serial callbacks as ever. Shown from inside a callback of the
 * program (a control's, a panel's, a timer's, a port's, a deferred call),
 * it keeps reading the serial ports into their queues, each line stamped
 * when it comes, but runs no serial callback and no timer tick: those wait
 * until the outermost callback has returned, then come in order (a timer
 * late by more than its interval ticks once). */
RTE_API int MessagePopup(const char *title, const char *message) RTE_NOEXCEPT;
/* 1 for yes, 0 for no. */
RTE_API int ConfirmPopup(const char *title, const char *message) RTE_NOEXCEPT;

/* ---------------------------------------------------------------------- */
/* Radio group made out of a tree control                                  */
/* ---------------------------------------------------------------------- */
RTE_API int Radio_ConvertFromTree(int panel, int control) RTE_NOEXCEPT;
/* The zero-based index of the marked option, -1 when none is marked. */
RTE_API int Radio_GetMarkedOption(int panel, int control, int *index) RTE_NOEXCEPT;
RTE_API int Radio_SetMarkedOption(int panel, int control, int index) RTE_NOEXCEPT;

/* ---------------------------------------------------------------------- */
/* Files and utilities                                                     */
/* ---------------------------------------------------------------------- */
#define MAX_PATHNAME_LEN 260
#define MAX_FILENAME_LEN 260

/* The running program's directory, without a trailing separator, into dir
 * (MAX_PATHNAME_LEN bytes). Returns 0; -1 when the program's path is not
 * known, UTIL_BadPath when the directory does not fit: dir is then "". */
RTE_API int GetProjectDir(char *dir) RTE_NOEXCEPT;
/* dir joined with file by '/' (dir's own trailing separator is kept) into
 * path (MAX_PATHNAME_LEN bytes). Returns 0, or UTIL_BadPath when the result
 * does not fit: path is then "", never a cut path. */
RTE_API int MakePathname(const char *dir, const char *file, char *path) RTE_NOEXCEPT;
/* Returns 0 for a file, 1 for a directory, -1 when nothing is there. */
RTE_API int GetFileAttrs(const char *path, int *readOnly, int *system, int *hidden,
                         int *archive) RTE_NOEXCEPT;
/* Files matching a pattern ('*' and '?' in the last part). Returns 0 and the
 * first name (without the directory), -1 when nothing matches, or a negative
 * error code. The flags choose what counts: normal files, directories. */
RTE_API int GetFirstFile(const char *pattern, int normal, int readOnly, int system,
                         int hidden, int archive, int directory, char *fileName) RTE_NOEXCEPT;
RTE_API int GetNextFile(char *fileName) RTE_NOEXCEPT;
RTE_API int MakeDir(const char *path) RTE_NOEXCEPT;
RTE_API int DeleteFile(const char *path) RTE_NOEXCEPT;
RTE_API int RenameFile(const char *from, const char *to) RTE_NOEXCEPT;
RTE_API int CopyFile(const char *from, const char *to) RTE_NOEXCEPT;
/* Error codes of the file utilities. */
enum {
    UTIL_NoError = 0,
    UTIL_NotFound = -1,
    UTIL_BadPath = -2,
    UTIL_AccessDenied = -3,
    UTIL_IOError = -4,
    UTIL_Exists = -5,
    UTIL_DiskFull = -6,
    UTIL_OutOfMemory = UIE_OutOfMemory
};

/* ---------------------------------------------------------------------- */
/* Formatting                                                              */
/* ---------------------------------------------------------------------- */

/* Fmt(target, "%s<text %i text %f text %s", ...): the target conversion
 * (only %s, a string) before '<', then literal text with %i/%d (int), %f
 * (double), %s (string) and %c (int) conversions, each optionally followed
 * by [...] modifiers, which are accepted and ignored except [pN] (N digits
 * after the point). Returns the number of sources used. */
RTE_API int Fmt(void *target, const char *format, ...) RTE_NOEXCEPT;

/* ---------------------------------------------------------------------- */
/* Text encoding                                                           */
/* ---------------------------------------------------------------------- */

/* Converts UTF-8 to CP949 (dst gets at most dstSize - 1 bytes and a NUL);
 * returns the length written, -1 when the text cannot be represented. */
RTE_API int RTE_Utf8ToCp949(const char *utf8, char *dst, size_t dstSize) RTE_NOEXCEPT;
RTE_API int RTE_Cp949ToUtf8(const char *cp949, char *dst, size_t dstSize) RTE_NOEXCEPT;

/* ---------------------------------------------------------------------- */
/* Screens, mouse, fonts, text boxes, tables, graphs, input method          */
/* ---------------------------------------------------------------------- */

/* System attributes (GetSystemAttribute) and monitor attributes
 * (GetMonitorAttribute; ATTR_TOP, ATTR_LEFT, ATTR_HEIGHT and ATTR_WIDTH give
 * the monitor's rectangle in virtual-screen pixels). */
enum {
    ATTR_NUM_MONITORS = 1440,      /* system: monitors attached */
    ATTR_PRIMARY_MONITOR = 1445,   /* system: identifier of the primary one */
    ATTR_MONITOR_IS_PRIMARY = 1800, /* monitor: 1 for the primary monitor */
    ATTR_NEXT_MONITOR = 1802       /* monitor: the following one, 0 after the last */
};

/* Attributes of text controls, tables and graphs. */
enum {
    ATTR_TITLE_LENGTH = 5104,        /* panel: bytes of the title */
    ATTR_SIZABLE = 5107,             /* panel: 1 lets the operator make the window larger than it
                                        is when this is set, never smaller; each change of size
                                        sets ATTR_WIDTH and ATTR_HEIGHT, then the panel callback
                                        gets EVENT_PANEL_SIZE */
    ATTR_CELL_TYPE = 1580,           /* table cell: VAL_CELL_... */
    ATTR_CELL_JUSTIFY = 1592,        /* table cell: VAL_..._JUSTIFIED + row place */
    ATTR_COLUMN_WIDTH = 1701,        /* table column */
    ATTR_ROW_HEIGHT = 1702,          /* table row */
    ATTR_COLUMN_LABEL_HEIGHT = 5102, /* table: 0 hides the column labels */
    ATTR_ROW_LABEL_WIDTH = 5103,     /* table: 0 hides the row labels */
    ATTR_ATTENTION = 5108,           /* control: 1 marks it as waiting on something, drawn without
                                        colour on every back end (a picture ring framed in dashes
                                        with a '?' on the desktop, a '?' before its glyph, or in
                                        its place, in a terminal); 0 by default */
    ATTR_VALUE_UNKNOWN = 5109        /* control: 1 says its value is not known yet (a picture ring
                                        whose node was never heard from): drawn in a shape of its
                                        own on every back end, without colour (a dotted outline on
                                        the desktop, a dotted circle in a terminal) while its
                                        value and mark stay as they are; 0 by default */
};

/* ATTR_TEXT_JUSTIFY of controls. */
enum { VAL_LEFT_JUSTIFIED = 0, VAL_RIGHT_JUSTIFIED = 16, VAL_CENTER_JUSTIFIED = 32 };
/* ATTR_CELL_JUSTIFY: one of the three above plus the place in the row. */
enum { VAL_JUSTIFY_TOP = 0, VAL_JUSTIFY_MIDDLE = 64, VAL_JUSTIFY_BOTTOM = 128 };

/* Table cell types. */
enum { VAL_CELL_NUMERIC = 0, VAL_CELL_STRING = 1 };

/* Graph axes and their scaling modes. */
enum { VAL_XAXIS = 0, VAL_LEFT_YAXIS = 1, VAL_RIGHT_YAXIS = 2 };
enum { VAL_MANUAL = 0, VAL_AUTOSCALE = 1 };
/* Plot styles, point styles, line styles (how a plot is drawn). */
enum { VAL_THIN_LINE = 0, VAL_SCATTER = 1, VAL_CONNECTED_POINTS = 2, VAL_FAT_LINE = 3 };
enum { VAL_NO_POINT = 0, VAL_SOLID_SQUARE = 1, VAL_EMPTY_SQUARE = 2, VAL_SOLID_CIRCLE = 3,
       VAL_EMPTY_CIRCLE = 4, VAL_CROSS = 5 };
enum { VAL_SOLID = 0, VAL_DASH = 1, VAL_DOT = 2 };
/* Colours are 0xRRGGBB. */
enum { VAL_BLACK = 0x000000, VAL_WHITE = 0xFFFFFF, VAL_RED = 0xFF0000, VAL_GREEN = 0x00FF00,
       VAL_BLUE = 0x0000FF, VAL_GRAY = 0x808080, VAL_YELLOW = 0xFFFF00 };
/* DeleteGraphPlot: every plot. */
#define VAL_ALL_PLOTS (-1)
#define VAL_IMMEDIATE_DRAW 1
#define VAL_DELAYED_DRAW 0

/* Built-in context-menu items of tables (HideBuiltInCtrlMenuItem). */
enum { VAL_MENU_SORT = -4, VAL_MENU_GOTO = -3, VAL_MENU_FIND = -2 };

/* GetSystemMetrics. */
enum {
    SM_CXVIRTUALSCREEN = 1, /* width of the box around every monitor */
    SM_CYVIRTUALSCREEN = 2, /* its height */
    SM_CXFRAME = 3,         /* width of a window's border */
    SM_CYCAPTION = 4,       /* height of a window's title bar */
    SM_XVIRTUALSCREEN = 5,  /* left of that box */
    SM_YVIRTUALSCREEN = 6   /* top of that box */
};
RTE_API int GetSystemMetrics(int index) RTE_NOEXCEPT;

RTE_API int GetSystemAttribute(int attribute, void *value) RTE_NOEXCEPT;
RTE_API int GetMonitorAttribute(int monitor, int attribute, void *value) RTE_NOEXCEPT;

/* Where the mouse is, in screen pixels, and which buttons are down. `panel`
 * gets the visible panel under it (0 for none). Any pointer may be null. */
RTE_API int GetGlobalMouseState(int *panel, int *x, int *y, int *leftDown, int *rightDown,
                                int *keyModifiers) RTE_NOEXCEPT;

/* Bytes of an item's label (without the NUL). */
RTE_API int GetLabelLengthFromIndex(int panel, int control, int index, int *length) RTE_NOEXCEPT;

/* A meta font: a named copy of a typeface with a size and a style, for
 * measuring (GetTextDisplaySize) and for ATTR_TEXT_FONT. Creating one under
 * an existing name replaces it. */
RTE_API int CreateMetaFont(const char *metaFont, const char *typeface, int pointSize,
                           int bold, int italic, int underline, int strikeout) RTE_NOEXCEPT;
/* Height and width in pixels of one line of text in a font. Font names
 * (and ATTR_TEXT_FONT) keep at most 255 bytes. */
RTE_API int GetTextDisplaySize(const char *text, const char *font, int *height, int *width) RTE_NOEXCEPT;

/* Text boxes. Lines are separated by '\n'; an empty box has no lines, and a
 * text ending in '\n' has an empty last line. SetCtrlVal appends. */
RTE_API int ResetTextBox(int panel, int control, const char *text) RTE_NOEXCEPT;
RTE_API int GetNumTextBoxLines(int panel, int control, int *count) RTE_NOEXCEPT;
/* The line without its '\n'; `line` must hold GetTextBoxLineLength + 1 bytes. */
RTE_API int GetTextBoxLine(int panel, int control, int index, char *line) RTE_NOEXCEPT;
RTE_API int GetTextBoxLineLength(int panel, int control, int index, int *length) RTE_NOEXCEPT;
/* Byte offset of the line's first character in the whole text. */
RTE_API int GetTextBoxLineOffset(int panel, int control, int index, int *offset) RTE_NOEXCEPT;
/* The line holding a byte offset (the last line for offsets past the end). */
RTE_API int GetTextBoxLineIndexFromOffset(int panel, int control, int offset, int *index) RTE_NOEXCEPT;

/* Tables. Cells are addressed by Point (x: column, y: row), both from 1;
 * ranges by Rect in cells (top row, left column, rows, columns). */
typedef struct { int x, y; } Point;
typedef struct { int top, left, height, width; } Rect;
RTE_API Point MakePoint(int x, int y) RTE_NOEXCEPT;
RTE_API Rect MakeRect(int top, int left, int height, int width) RTE_NOEXCEPT;
/* Inserts rows or columns before index (-1: at the end) with cells of a type. */
RTE_API int InsertTableRows(int panel, int control, int index, int count, int cellType) RTE_NOEXCEPT;
RTE_API int InsertTableColumns(int panel, int control, int index, int count, int cellType) RTE_NOEXCEPT;
RTE_API int DeleteTableRows(int panel, int control, int index, int count) RTE_NOEXCEPT;
RTE_API int DeleteTableColumns(int panel, int control, int index, int count) RTE_NOEXCEPT;
RTE_API int GetNumTableRows(int panel, int control, int *count) RTE_NOEXCEPT;
RTE_API int GetNumTableColumns(int panel, int control, int *count) RTE_NOEXCEPT;
/* Value in the cell's data type (a string cell: const char *; numeric
 * cells: ATTR_DATA_TYPE of the cell, VAL_DOUBLE unless changed). */
RTE_API int SetTableCellVal(int panel, int control, Point cell, ...) RTE_NOEXCEPT;
RTE_API int GetTableCellVal(int panel, int control, Point cell, void *value) RTE_NOEXCEPT;
/* ATTR_CTRL_VAL, ATTR_CELL_TYPE, ATTR_DATA_TYPE, ATTR_CELL_JUSTIFY,
 * ATTR_STRING_TEXT_LENGTH (read only), others stored as integers. */
RTE_API int SetTableCellAttribute(int panel, int control, Point cell, int attribute, ...) RTE_NOEXCEPT;
RTE_API int GetTableCellAttribute(int panel, int control, Point cell, int attribute, void *value) RTE_NOEXCEPT;
RTE_API int SetTableColumnAttribute(int panel, int control, int column, int attribute, ...) RTE_NOEXCEPT;
RTE_API int GetTableColumnAttribute(int panel, int control, int column, int attribute,
                                    void *value) RTE_NOEXCEPT;
RTE_API int SetTableRowAttribute(int panel, int control, int row, int attribute, ...) RTE_NOEXCEPT;
RTE_API int GetTableRowAttribute(int panel, int control, int row, int attribute, void *value) RTE_NOEXCEPT;
/* The cell with the focus; (0, 0) when the table has no cells. */
RTE_API int GetActiveTableCell(int panel, int control, Point *cell) RTE_NOEXCEPT;
RTE_API int SetActiveTableCell(int panel, int control, Point cell) RTE_NOEXCEPT;
/* The panel-pixel rectangle covered by a range of cells. */
RTE_API int GetTableCellRangeRect(int panel, int control, Rect range, Rect *rect) RTE_NOEXCEPT;
RTE_API int HideBuiltInCtrlMenuItem(int panel, int control, int item) RTE_NOEXCEPT;

/* Graphs. PlotXY copies n points of two arrays of a data type (VAL_FLOAT or
 * VAL_DOUBLE, or any integer type) and returns the plot's handle (> 0). */
RTE_API int PlotXY(int panel, int control, const void *x, const void *y, int n, int xType,
                   int yType, int plotStyle, int pointStyle, int lineStyle,
                   int pointFrequency, int color) RTE_NOEXCEPT;
/* Deletes one plot, or every plot with VAL_ALL_PLOTS. */
RTE_API int DeleteGraphPlot(int panel, int control, int plot, int refresh) RTE_NOEXCEPT;
RTE_API int SetAxisScalingMode(int panel, int control, int axis, int mode, double min,
                               double max) RTE_NOEXCEPT;
/* The range in force (for an autoscaled axis: the one the plots give). */
RTE_API int GetAxisScalingMode(int panel, int control, int axis, int *mode, double *min,
                               double *max) RTE_NOEXCEPT;

/* The input method's composition window of a panel's window (the panel's
 * ATTR_SYSTEM_WINDOW_HANDLE). Positions are panel pixels. */
typedef struct {
    unsigned int style; /* IME_CFS_... */
    Point current;      /* where composition starts */
    Rect area;
} ImmCompositionForm;
enum { IME_CFS_DEFAULT = 0, IME_CFS_RECT = 1, IME_CFS_POINT = 2 };
typedef int HIMC;
/* 0 when the window has no input context. */
RTE_API HIMC ImmGetContext(int window) RTE_NOEXCEPT;
/* 1 on success, 0 on failure. */
RTE_API int ImmGetCompositionWindow(HIMC context, ImmCompositionForm *form) RTE_NOEXCEPT;
RTE_API int ImmSetCompositionWindow(HIMC context, const ImmCompositionForm *form) RTE_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
