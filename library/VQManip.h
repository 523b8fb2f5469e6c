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
#include <stdio.h>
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

VQ_API void VQSys560_Initialize(void);
/* Digit value 0 .. 559 of a syllable code (low 16 bits of code), or -1. */
VQ_API int VQSys560_FindIndex(int code);
/* dst (3 bytes) = the syllable of digit and a NUL; returns 1. A digit
 * outside 0 .. 559 gives an empty dst and 0. */
VQ_API int VQSys560_GetSys560Char(int digit, char *dst);
/* Digit VALUES of value into digits (at most 30 entries written; a 32-bit
 * value needs at most 4), least significant first. 0 gives the one digit 0.
 * Returns the count, also stored in *count. */
VQ_API int VQSys560_ui_to_Sys560Number(unsigned int value, unsigned short *digits, int *count);
/* Value of count syllable CODES (as VQSys560_String_to_Sys560Number fills
 * them), least significant first; a value beyond 32 bits wraps modulo 2^32.
 * Returns 1, or 0 with *value 0 when a code is not a digit syllable. */
VQ_API int VQSys560_Sys560Number_to_ui(const unsigned short *digits, int count,
                                       unsigned int *value);
/* dst = the syllables of count digit VALUES, most significant first, NUL
 * terminated (2 * count + 1 bytes). Returns 1, or 0 with an empty dst when a
 * digit is outside 0 .. 559. */
VQ_API int VQSys560_Sys560Number_to_String(const unsigned short *digits, int count, char *dst);
/* Splits text into syllable codes, least significant (last) first: count =
 * length in bytes / 2 (an odd last byte is ignored). digits gets count
 * codes and a 0 entry behind them (count + 1 entries). Returns the count,
 * also stored in *count. */
VQ_API int VQSys560_String_to_Sys560Number(const char *text, unsigned short *digits, int *count);
/* dst (at most 9 bytes) = value as a syllable string; returns 1. */
VQ_API int VQSys560_ui_to_String(unsigned int value, char *dst);
/* *value = the number a syllable string stands for, modulo 2^32; leading
 * "가" syllables change nothing. Returns 1, or 0 with *value 0 when the text
 * holds a byte pair that is not a digit syllable or more than 29 syllables. */
VQ_API int VQSys560_String_to_ui(const char *text, unsigned int *value);
/* Reverses the first n entries of array in place. */
VQ_API void VQSys560_FlipShortArray(unsigned short *array, int n);


/* ======================================================================== */
/* Network adapter identity and single instance                              */
/* ======================================================================== */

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
VQ_API int VQ_fgetc_w(FILE *fp);
/* Writes the low 16 bits of unit (2 bytes, low byte first); returns unit,
 * or -1 when the file refuses the bytes. */
VQ_API int VQ_fputc_w(int unit, FILE *fp);
/* Copies src byte by byte into units, each byte taken as signed (bytes 128
 * to 255 become 0xFF80 to 0xFFFF), and a 0 unit: strlen(src) + 1 units. */
VQ_API void VQ_strcpy_w_Temp(unsigned short *dst, const char *src);
/* Writes the CP949 text as UTF-16 units without a terminator; a text of
 * more than 1024 units is cut to its first 1024. Returns the number of
 * units written, or -1 when the file refuses them. */
VQ_API int VQ_fputs_w_Temp(const char *text, FILE *fp);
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
 * Returns 1 replaced, 0 nothing replaced, -1 src not opened, -2 dst not
 * opened.
 */
VQ_API int VQ_ReplaceString_in_File_w(const char *src, const char *startMarker,
                                      const char *endMarker, const char *replacement,
                                      const char *dst, unsigned int flags);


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
