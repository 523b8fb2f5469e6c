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

/* ======================================================================== */
/* Control-position object, control position table and control array       */
/* ======================================================================== */

/* ======================================================================== */
/* INI data list                                                             */
/* ======================================================================== */

/* ======================================================================== */
/* Date-time records                                                         */
/* ======================================================================== */

/* ======================================================================== */
/* Column data sets                                                          */
/* ======================================================================== */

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

/*
 * Index tables: index[0..n-1] receives the 0-based positions of the keys in
 * ascending order, or in descending order (the exact reverse) when order is
 * 1. The keys are never moved. Equal keys come in no particular order.
 * Returns 1; 0 when n is below 1 (index untouched) or when the sort's work
 * stack of 50 entries overflowed (only beyond some hundred million keys);
 * the table is then a permutation of 0..n-1, partly ordered.
 */
VQ_API int VQ_Indexing_double(int order, int n, const double *keys, int *index);
VQ_API int VQ_Indexing_long(int order, int n, const long *keys, int *index);
VQ_API int VQ_Indexing_int(int order, int n, const int *keys, int *index);

/*
 * Parallel sort: m arrays of n elements follow n in the argument list
 * (double * or int * respectively); every array is rearranged in the order
 * of the first array's values (descending when order is 1). When the work
 * buffers cannot be had the arrays stay as they were. Always returns 0.
 */
VQ_API int VQ_Sort_doubleArray(int order, int m, int n, ...);
VQ_API int VQ_Sort_intArray(int order, int m, int n, ...);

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
VQ_API double VQ_LinearInterp(const double *x, const double *y, int n, double value);
/*
 * Reverse look-up in a b table that need not be sorted: the a value that
 * belongs to the b value. The first entry is always one end of the chord:
 * value equal to b[0] gives a[0]; above b[0] the chord runs to the first
 * b[i] above value (none: a[0]); below b[0] to the first b[i] below value
 * (none: a[n-1]).
 */
VQ_API double VQ_LinearInterp_NotSortedArrayY(const double *a, const double *b, int n,
                                              double value);
/*
 * Scales value to an engineering prefix by its magnitude (a, f, p, n, the
 * micro sign (CP949 A5 EC), m, none, k, M, G, T, P, E) and returns the
 * scaled value; dst receives ("[" if brackets) prefix unit ("]" if
 * brackets): strlen(unit) + 4 bytes. 0.0025, "V", brackets: 2.5, "[mV]".
 */
VQ_API double VQ_Adj_val_unit(double value, const char *unit, char *dst, int brackets);
/* The smallest int not below value (saturating at the int range). */
VQ_API int VQ_ceil(double value);

/* Seconds of a clock time: hours * 3600 + minutes * 60 + seconds. */
VQ_API int VQ_Calc_Stime(int hours, int minutes, int seconds);
/* The reverse, truncating toward zero: 3725 gives 1, 2, 5. */
VQ_API void VQ_Extract_HMS_from_Stime(int stime, int *hours, int *minutes, int *seconds);
/* Hours as a double: hours + minutes / 60 + seconds / 3600. */
VQ_API double VQ_Calc_Htime(int hours, int minutes, int seconds);
/* The reverse, truncating with a guard of 0.001: 1.5 gives 1, 30, 0. */
VQ_API void VQ_Extract_HMS_from_Htime(double htime, int *hours, int *minutes, int *seconds);
/* Degrees of an angle: degrees + minutes / 60 + seconds / 3600. */
VQ_API double VQ_Calc_LonLatDegree(int degrees, int minutes, double seconds);
/* The reverse: whole degrees and minutes truncated, the rest in seconds. */
VQ_API void VQ_Extract_DMS_from_LonLatDegree(double value, int *degrees, int *minutes,
                                             double *seconds);

/*
 * The Korean compass-point name (CP949, at most 7 bytes with the NUL) of a
 * direction in degrees, one of 16 clockwise from north; 348.75 and above is
 * north again. Directions of -33.75 and below give the empty text.
 * Returns dst.
 */
VQ_API char *VQ_GenStr_WindDirection(double direction, char *dst);
/* value ("%d") padded on the left with '0' to width bytes; a longer text is
 * kept whole (-5, width 4: "00-5"). Returns dst. */
VQ_API char *VQStr_GenNumString(char *dst, int value, int width);

VQ_API void VQ_Swap_int(int *a, int *b);
VQ_API void VQ_Swap_double(double *a, double *b);
/* Exchanges the first n bytes of a and b (n of -1: the longer of the two
 * texts) and ends both at n; both buffers need n + 1 bytes. Other negative
 * n change nothing. */
VQ_API void VQ_Swap_String(char *a, char *b, int n);

/* Bit access: on == 1 sets the bit, anything else clears it; a bit outside
 * the type (0..7, 0..15) changes nothing and reads as 0. */
VQ_API void VQ_SetBit_uc(unsigned char *value, int bit, int on);
VQ_API int VQ_GetBit_uc(int value, int bit);
VQ_API void VQ_SetBit_us(unsigned short *value, int bit, int on);
VQ_API int VQ_GetBit_us(int value, int bit);

/* A small number derived from the bytes of text (signed): 0 for the empty
 * text, else 1 + 2 * the second byte + every further byte. */
VQ_API int VQ_ThinkVal(const char *text);

/* ======================================================================== */
/* File, directory and item-file helpers                                     */
/* ======================================================================== */

#ifdef __cplusplus
}
#endif

#endif
