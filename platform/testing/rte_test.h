/*
 * rte_test.h - driving the engine from tests and automation.
 *
 * These act like an operator and read what an operator would see. Posted
 * actions are delivered by the loop (RunUserInterface, ProcessSystemEvents
 * or a popup's wait) in the order posted; an action on a dimmed or hidden
 * control, a hidden panel, or a panel beneath a modal popup is refused and
 * counted, as the operator's mouse would be.
 */
#ifndef VQ_RTE_TEST_H
#define VQ_RTE_TEST_H

#include <stddef.h>

#include "rte.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Name of the running back end ("headless", "desktop"). */
RTE_API const char *HL_BackendName(void) RTE_NOEXCEPT;
/* Discards every panel and forgets popups, hooks and pending actions. */
RTE_API void HL_Reset(void) RTE_NOEXCEPT;

/* A mouse click: EVENT_LEFT_CLICK, then what the control does with a click
 * (a button commits, a check box toggles and commits). */
RTE_API int HL_PostClick(int panel, int control) RTE_NOEXCEPT;
/* EVENT_LEFT_CLICK alone. */
RTE_API int HL_PostLeftClick(int panel, int control) RTE_NOEXCEPT;
/* EVENT_COMMIT alone (Enter on the focused control). */
RTE_API int HL_PostCommit(int panel, int control) RTE_NOEXCEPT;
/* The operator changes the value: EVENT_VAL_CHANGED, then EVENT_COMMIT. */
RTE_API int HL_PostSetInt(int panel, int control, int value) RTE_NOEXCEPT;
RTE_API int HL_PostSetDouble(int panel, int control, double value) RTE_NOEXCEPT;
RTE_API int HL_PostSetString(int panel, int control, const char *value) RTE_NOEXCEPT;
RTE_API int HL_PostSetIndex(int panel, int control, int index) RTE_NOEXCEPT;
/* The window's close box: the panel callback gets EVENT_CLOSE. */
RTE_API int HL_PostClose(int panel) RTE_NOEXCEPT;
/* The operator drags a sizable panel's window (ATTR_SIZABLE) to this size;
 * a size below the least it may have gives that least. */
RTE_API int HL_PostResize(int panel, int width, int height) RTE_NOEXCEPT;
/* Operator actions refused so far. */
RTE_API int HL_RefusedEvents(void) RTE_NOEXCEPT;

/* Runs fn once, the next time the loop has nothing else to do. */
RTE_API void HL_WhenIdle(void (*fn)(void *), void *data) RTE_NOEXCEPT;

/* Popups. By default a popup is answered as soon as it opens (OK, and the
 * confirm answer set here); held popups wait for HL_AnswerPopup. */
RTE_API void HL_HoldPopups(int on) RTE_NOEXCEPT;
RTE_API void HL_SetConfirmAnswer(int answer) RTE_NOEXCEPT;
/* Called when a popup opens, with its index in the log. */
RTE_API void HL_OnPopup(void (*fn)(int index, void *data), void *data) RTE_NOEXCEPT;
RTE_API int HL_PopupCount(void) RTE_NOEXCEPT;
/* kind: 0 message, 1 confirm. answer: -1 while it is still open. */
RTE_API int HL_GetPopup(int index, int *kind, char *title, size_t titleSize, char *text,
                        size_t textSize, int *answer) RTE_NOEXCEPT;
RTE_API int HL_PopupOpen(void) RTE_NOEXCEPT;
RTE_API int HL_AnswerPopup(int answer) RTE_NOEXCEPT;
RTE_API void HL_ClearPopups(void) RTE_NOEXCEPT;

/* The newest loaded panel with this resource number, or -1. */
RTE_API int HL_FindPanel(int resource) RTE_NOEXCEPT;

/* A clock that moves only when told (Timer, Delay and timers follow it). */
RTE_API void HL_UseManualClock(int on) RTE_NOEXCEPT;
RTE_API void HL_AdvanceClock(double seconds) RTE_NOEXCEPT;

/* Where the headless mouse is, in screen pixels; bit 0 of buttons: left. */
RTE_API void HL_SetMouse(int x, int y, int buttons) RTE_NOEXCEPT;

/* Screens, fonts and the input method of the headless back end. */

/* The monitors: `count` rectangles of four ints each (top, left, height,
 * width); the first is the primary one. Without a call: one 1024 x 768
 * monitor at (0, 0). */
RTE_API void HL_SetMonitors(int count, const int *rects) RTE_NOEXCEPT;
/* Window decoration reported by GetSystemMetrics (default 4 and 22). */
RTE_API void HL_SetWindowMetrics(int frameWidth, int captionHeight) RTE_NOEXCEPT;
/* Text measures: every byte of a text is `charWidth` pixels wide and a line
 * is `lineHeight` high, whatever the font (default 7 and 16). */
RTE_API void HL_SetTextMetric(int charWidth, int lineHeight) RTE_NOEXCEPT;
/* The composition form last set on a window's input context; returns how
 * many times it was set (0: never, and *form is left alone). */
RTE_API int HL_GetCompositionWindow(int window, ImmCompositionForm *form) RTE_NOEXCEPT;

/* Graph plots: handles of a graph's plots in drawing order (returns how
 * many), and a plot's points (returns how many, copies at most `capacity`). */
RTE_API int HL_GetGraphPlots(int panel, int control, int *handles, int capacity) RTE_NOEXCEPT;
RTE_API int HL_GetPlotPoints(int panel, int control, int plot, double *x, double *y,
                             int capacity) RTE_NOEXCEPT;
/* 1 when a built-in menu item of the control has been hidden. */
RTE_API int HL_BuiltInMenuItemHidden(int panel, int control, int item) RTE_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
