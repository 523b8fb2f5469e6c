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
 *  - The engine starts its back end on first use: the headless one when the
 *    environment variable VQ_HEADLESS is set to a non-empty value other
 *    than "0", the desktop one when a display is present.
 */
#ifndef VQ_RTE_H
#define VQ_RTE_H

#include <stddef.h>

#if defined(VQ_BUILDING_PLATFORM)
#define RTE_API __attribute__((visibility("default")))
#else
#define RTE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------- */
/* Start and stop                                                          */
/* ---------------------------------------------------------------------- */

/* A program's start: chooses the back end. Returns 1, or 0 when no back end
 * can run (no display and no headless request; the reason goes to stderr). */
RTE_API int InitCVIRTE(void *hInstance, char *argv[], void *reserved);
/* A library's load: counts the user, never fails for want of a display. */
RTE_API int InitCVIRTEEx(void *hInstance, char *argv[], void *reserved);
RTE_API int CloseCVIRTE(void);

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
    UIE_NoBackEnd = -100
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
RTE_API int LoadPanel(int parent, const char *file, int resource);
RTE_API int NewPanel(int parent, const char *title, int top, int left, int height,
                     int width);
RTE_API int DisplayPanel(int panel);
RTE_API int HidePanel(int panel);
RTE_API int DiscardPanel(int panel);
/* Shows the panel as the modal popup: operator events reach only it (and
 * the popups above it) until RemovePopup or DiscardPanel. Returns at once. */
RTE_API int InstallPopup(int panel);
/* Removes the top popup (all popups when `all` is non-zero). */
RTE_API int RemovePopup(int all);
RTE_API int SetPanelPos(int panel, int top, int left);
RTE_API int GetPanelAttribute(int panel, int attribute, void *value);
RTE_API int SetPanelAttribute(int panel, int attribute, ...);
RTE_API int InstallPanelCallback(int panel, PanelCallbackPtr fn, void *callbackData);

/* ---------------------------------------------------------------------- */
/* Controls                                                                */
/* ---------------------------------------------------------------------- */
RTE_API int NewCtrl(int panel, int style, const char *label, int top, int left);
RTE_API int DiscardCtrl(int panel, int control);
RTE_API int InstallCtrlCallback(int panel, int control, CtrlCallbackPtr fn,
                                void *callbackData);
/* Value in the control's data type: int for the integer types, double for
 * VAL_FLOAT and VAL_DOUBLE, const char * for VAL_STRING. */
RTE_API int SetCtrlVal(int panel, int control, ...);
/* Writes the value in the control's data type into *value (a char buffer
 * for strings, large enough for the text and its NUL). */
RTE_API int GetCtrlVal(int panel, int control, void *value);
RTE_API int SetCtrlAttribute(int panel, int control, int attribute, ...);
RTE_API int GetCtrlAttribute(int panel, int control, int attribute, void *value);
RTE_API int GetCtrlIndex(int panel, int control, int *index);
RTE_API int SetCtrlIndex(int panel, int control, int index);
RTE_API int GetNumListItems(int panel, int control, int *count);
RTE_API int GetLabelFromIndex(int panel, int control, int index, char *label);
RTE_API int GetValueFromIndex(int panel, int control, int index, void *value);
/* Appends (index -1) or inserts an item; the value is in the control's
 * data type. */
RTE_API int InsertListItem(int panel, int control, int index, const char *label, ...);
RTE_API int DeleteListItem(int panel, int control, int index, int count);
RTE_API int ClearListCtrl(int panel, int control);
/* Rectangle of the control with its label: top, left, height, width. */
RTE_API int GetCtrlBoundingRect(int panel, int control, int *top, int *left, int *height,
                                int *width);
RTE_API int SetActiveCtrl(int panel, int control);
RTE_API int GetActiveCtrl(int panel);

/* ---------------------------------------------------------------------- */
/* Event loop                                                              */
/* ---------------------------------------------------------------------- */

/* Dispatches callbacks until QuitUserInterface; returns its code. SIGINT and
 * SIGTERM end it the way closing the main panel does: the panel callback of
 * the first panel displayed gets EVENT_CLOSE (and the loop ends anyway if
 * that callback does not end it). */
RTE_API int RunUserInterface(void);
RTE_API int QuitUserInterface(int code);
RTE_API int ProcessSystemEvents(void);
RTE_API void Delay(double seconds);
/* Seconds on a monotonic clock since the engine started. */
RTE_API double Timer(void);

/* ---------------------------------------------------------------------- */
/* Popups (modal: the caller waits; timers and serial reception go on)      */
/* ---------------------------------------------------------------------- */
RTE_API int MessagePopup(const char *title, const char *message);
/* 1 for yes, 0 for no. */
RTE_API int ConfirmPopup(const char *title, const char *message);

/* ---------------------------------------------------------------------- */
/* Radio group made out of a tree control                                  */
/* ---------------------------------------------------------------------- */
RTE_API int Radio_ConvertFromTree(int panel, int control);
/* The zero-based index of the marked option, -1 when none is marked. */
RTE_API int Radio_GetMarkedOption(int panel, int control, int *index);
RTE_API int Radio_SetMarkedOption(int panel, int control, int index);

/* ---------------------------------------------------------------------- */
/* Files and utilities                                                     */
/* ---------------------------------------------------------------------- */
#define MAX_PATHNAME_LEN 260
#define MAX_FILENAME_LEN 260

/* The running program's directory, without a trailing separator. */
RTE_API int GetProjectDir(char *dir);
/* dir joined with file by '/' (dir's own trailing separator is kept). */
RTE_API int MakePathname(const char *dir, const char *file, char *path);
/* Returns 0 for a file, 1 for a directory, -1 when nothing is there. */
RTE_API int GetFileAttrs(const char *path, int *readOnly, int *system, int *hidden,
                         int *archive);
/* Files matching a pattern ('*' and '?' in the last part). Returns 0 and the
 * first name (without the directory), -1 when nothing matches, or a negative
 * error code. The flags choose what counts: normal files, directories. */
RTE_API int GetFirstFile(const char *pattern, int normal, int readOnly, int system,
                         int hidden, int archive, int directory, char *fileName);
RTE_API int GetNextFile(char *fileName);
RTE_API int MakeDir(const char *path);
RTE_API int DeleteFile(const char *path);
RTE_API int RenameFile(const char *from, const char *to);
RTE_API int CopyFile(const char *from, const char *to);
/* Error codes of the file utilities. */
enum {
    UTIL_NoError = 0,
    UTIL_NotFound = -1,
    UTIL_BadPath = -2,
    UTIL_AccessDenied = -3,
    UTIL_IOError = -4,
    UTIL_Exists = -5,
    UTIL_DiskFull = -6
};

/* ---------------------------------------------------------------------- */
/* Formatting                                                              */
/* ---------------------------------------------------------------------- */

/* Fmt(target, "%s<text %i text %f text %s", ...): the target conversion
 * (only %s, a string) before '<', then literal text with %i/%d (int), %f
 * (double), %s (string) and %c (int) conversions, each optionally followed
 * by [...] modifiers, which are accepted and ignored except [pN] (N digits
 * after the point). Returns the number of sources used. */
RTE_API int Fmt(void *target, const char *format, ...);

/* ---------------------------------------------------------------------- */
/* Text encoding                                                           */
/* ---------------------------------------------------------------------- */

/* Converts UTF-8 to CP949 (dst gets at most dstSize - 1 bytes and a NUL);
 * returns the length written, -1 when the text cannot be represented. */
RTE_API int RTE_Utf8ToCp949(const char *utf8, char *dst, size_t dstSize);
RTE_API int RTE_Cp949ToUtf8(const char *cp949, char *dst, size_t dstSize);

#ifdef __cplusplus
}
#endif

#endif
