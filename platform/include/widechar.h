/*
 * widechar.h - text of a byte code page as 16-bit UTF-16 code units.
 *
 * The system's ANSI code page is CP949 (Korean); a unit is an unsigned
 * 16-bit value in the host's byte order. Nothing here keeps state between
 * calls.
 */
#ifndef VQ_WIDECHAR_H
#define VQ_WIDECHAR_H

#include "rte.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Code pages. */
#define CP_ACP 0       /* the system's ANSI code page, CP949 */
#define CP_949 949     /* CP949 by number */
#define CP_UTF8 65001

/* Flags. */
#define MB_PRECOMPOSED 0x1        /* accepted; CP949 holds only precomposed text */
#define MB_ERR_INVALID_CHARS 0x8  /* fail on an invalid byte sequence */

/*
 * Converts srcLength bytes of src in the code page to UTF-16 units in dst.
 * srcLength -1 takes src up to and including its NUL, so the result holds
 * a 0 unit at its end; otherwise no terminator is added.
 * dstUnits 0: nothing is written and the number of units needed returned.
 * Returns the number of units written; 0 when the code page or flags are
 * not known, src is NULL or empty, dst is too small (its contents are then
 * undefined) or, under MB_ERR_INVALID_CHARS, the text holds an invalid
 * sequence. Without that flag each byte of an invalid sequence becomes
 * U+FFFD.
 */
RTE_API int MultiByteToWideChar(unsigned int codePage, unsigned long flags, const char *src,
                                int srcLength, unsigned short *dst, int dstUnits) RTE_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
