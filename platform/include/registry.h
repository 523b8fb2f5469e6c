/*
 * registry.h - the registry values programs use to start with the desktop.
 *
 * There is no registry here. The one key programs use, the current-version
 * "Run" key of the local machine, is the system-wide autostart directory of
 * the desktop: the first absolute directory of $XDG_CONFIG_DIRS (default
 * /etc/xdg) followed by "autostart". A value NAME is the desktop entry
 * NAME.desktop there; its data, a command line (the quoted program path and
 * its arguments), becomes the entry's Exec line.
 *
 * Rules of these functions:
 *  - Results: REG_NoError (0) or a negative REG_... code; no exception
 *    leaves them.
 *  - Opening the key for setting values needs the rights to write in the
 *    autostart directory (or to create it); without them the open fails
 *    with REG_AccessDenied and nothing can be written or deleted.
 *  - Value names are CP949 text of at most 255 bytes with no path
 *    separator and no control character; others are refused
 *    (REG_BadParameter). Data is CP949; the entry is written in UTF-8.
 *  - One thread, like the rest of the engine.
 */
#ifndef VQ_RTE_REGISTRY_H
#define VQ_RTE_REGISTRY_H

#include "rte.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RTE_RegKey *HKEY;

/* The local machine's root key. */
#define HKEY_LOCAL_MACHINE ((HKEY)(size_t)0x52)

/* Access rights of RegOpenKeyExA. */
enum {
    KEY_QUERY_VALUE = 0x1,
    KEY_SET_VALUE = 0x2,
    KEY_ALL_ACCESS = 0x3
};

/* Value types. */
enum { REG_SZ = 1 };

/* Results. */
enum {
    REG_NoError = 0,
    REG_NotFound = -1,
    REG_BadParameter = -2,
    REG_AccessDenied = -3,
    REG_IOError = -4
};

/* Opens subKey under key (separators '\' or '/', case ignored). Only the
 * key "Software\Microsoft\Windows\CurrentVersion\Run" of HKEY_LOCAL_MACHINE
 * exists. options must be 0. On success *result is a handle for
 * RegCloseKey. */
RTE_API int RegOpenKeyExA(HKEY key, const char *subKey, unsigned options, unsigned access,
                          HKEY *result) RTE_NOEXCEPT;
/* Sets value valueName to data (size bytes, a terminating NUL optional);
 * only REG_SZ. The entry is replaced whole or not at all. Needs a key
 * opened with KEY_SET_VALUE. */
RTE_API int RegSetValueExA(HKEY key, const char *valueName, unsigned reserved, unsigned type,
                           const unsigned char *data, unsigned size) RTE_NOEXCEPT;
/* Deletes value valueName; REG_NotFound when there is none. Needs a key
 * opened with KEY_SET_VALUE. */
RTE_API int RegDeleteValueA(HKEY key, const char *valueName) RTE_NOEXCEPT;
RTE_API int RegCloseKey(HKEY key) RTE_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
