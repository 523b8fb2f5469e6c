/*
 * inifile.h - INI documents in memory, read from and written to text files.
 *
 * A document is a list of sections, each a list of items `key = value`.
 *
 * Rules that hold for every function here:
 *  - One thread at a time per document; no function keeps a pointer to a
 *    caller's buffer.
 *  - Section and key names are compared without regard to ASCII case (the
 *    second byte of a CP949 double-byte character is never folded) and with
 *    surrounding blanks ignored; a name keeps the spelling it was first
 *    stored with. The section "" holds the items written before the first
 *    section header.
 *  - Results: 0 (or 1 where stated) on success, a negative code on failure:
 *    the UTIL_... codes of rte.h for file errors, INI_... codes below for the
 *    rest. No exception leaves this interface.
 *  - Values read back exactly as they were put: strings byte for byte
 *    (surrounding blanks, quotes, backslashes and line breaks included),
 *    doubles to the same bits (NaN payloads aside), integers and booleans.
 *
 * File format written: "[section]" lines, then one "key = value" line per
 * item, a blank line between sections; with automatic sorting, sections and
 * keys in case-insensitive order, otherwise in the order they were first
 * stored. A string that would not survive as plain text (surrounding blanks,
 * control characters, a leading double quote) is written in double quotes
 * with the escapes \\ \" \n \r \t and \xHH. Booleans are "True" and "False";
 * doubles use the shortest text that reads back to the same bits.
 *
 * File format read: the above, and what other INI tools write: CRLF line
 * ends, a UTF-8 byte-order mark, comment lines starting with ';' or '#',
 * blank lines, "key: value" lines (when a line has no '='), and values
 * continued on following lines indented deeper than their key (joined with
 * line breaks). Lines that are none of these are skipped. Lines may be of any
 * length. Names that appear twice merge; the later value of a key wins.
 */
#ifndef VQ_INIFILE_H
#define VQ_INIFILE_H

#include <stddef.h>

#include "rte.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Handle of one document; NULL is never a valid document. */
typedef struct IniTextStruct *IniText;

/* Codes beyond the UTIL_... file codes. */
enum {
    INI_OutOfMemory = UIE_OutOfMemory,
    INI_BadHandle = -30,
    /* A name that cannot stand in the file: a line break in it, or a key
     * holding '=' or starting with '[', ';' or '#'. */
    INI_BadName = -31,
    /* The item exists but its text is not a value of the asked type. */
    INI_BadValue = -32
};

/* A new, empty document; automaticSorting non-zero sorts sections and keys
 * when the document is written. NULL when memory runs out. */
RTE_API IniText Ini_New(int automaticSorting) RTE_NOEXCEPT;
/* Releases the document; NULL is ignored. */
RTE_API void Ini_Dispose(IniText ini) RTE_NOEXCEPT;

/* Adds the sections and items of the file to the document (items already
 * there are replaced). Returns 0, or a UTIL_... code when the file cannot
 * be read (UTIL_NotFound when it is missing); the document is then
 * unchanged. */
RTE_API int Ini_ReadFromFile(IniText ini, const char *path) RTE_NOEXCEPT;
/* Writes the document to the file atomically: the text goes to a new file
 * in the same directory, is flushed to the disk and then renamed over the
 * old file (whose permission bits it takes). Returns 0, or a UTIL_... code
 * (UTIL_DiskFull when the disk or the file size limit is reached); after a
 * failure the old file is as it was and no temporary file is left. A path
 * that is a symbolic link (live or dangling) writes the file the link
 * points to, where the kernel's protected-symlinks rule would follow it: a
 * link in a sticky directory that others may write must belong to the
 * directory's owner or to the saving user, otherwise UTIL_AccessDenied and
 * nothing is written. The temporary file is named only just before the
 * rename, and a save removes the temporaries that saves of the same file
 * left when they were killed. */
RTE_API int Ini_WriteToFile(IniText ini, const char *path) RTE_NOEXCEPT;

/* Store a value under section and key, creating either as needed and
 * replacing an existing value. Return 0 or a negative code. */
RTE_API int Ini_PutInt(IniText ini, const char *section, const char *key, int value) RTE_NOEXCEPT;
RTE_API int Ini_PutDouble(IniText ini, const char *section, const char *key, double value) RTE_NOEXCEPT;
RTE_API int Ini_PutString(IniText ini, const char *section, const char *key,
                          const char *value) RTE_NOEXCEPT;
/* Written as "True" for non-zero, "False" for 0. */
RTE_API int Ini_PutBoolean(IniText ini, const char *section, const char *key, int value) RTE_NOEXCEPT;

/* Read a value. Return 1 and set *value when the item exists and holds a
 * value of the type; 0 when the item is missing; INI_BadValue when its text
 * is no such value. *value is changed only when the result is 1.
 * Integers: decimal or 0x hexadecimal, within int's range. Doubles: decimal
 * or exponent notation, inf, nan. Booleans: true/yes/on and false/no/off in
 * any case, or an integer (non-zero is true). Numbers and booleans may be
 * followed by a blank and a ';' or '#' comment. */
RTE_API int Ini_GetInt(IniText ini, const char *section, const char *key, int *value) RTE_NOEXCEPT;
RTE_API int Ini_GetDouble(IniText ini, const char *section, const char *key, double *value) RTE_NOEXCEPT;
RTE_API int Ini_GetBoolean(IniText ini, const char *section, const char *key, int *value) RTE_NOEXCEPT;
/* *value becomes a copy of the string, allocated with malloc (free it with
 * free), or NULL when the item is missing (result 0) or memory runs out
 * (INI_OutOfMemory). */
RTE_API int Ini_GetStringCopy(IniText ini, const char *section, const char *key, char **value) RTE_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
