/*
 * rte_module.h - the one entry point of a back-end module.
 *
 * The desktop and terminal back ends are modules beside the engine's
 * library (vqrte/desktop.so and vqrte/terminal.so in the library's folder),
 * opened when a program first shows something with them, so that a program
 * that never opens a window loads no window system and one that never uses
 * the terminal no curses library. Each module exports this function and
 * nothing else. Only the engine calls it; the header is not installed.
 */
#ifndef VQ_RTE_MODULE_H
#define VQ_RTE_MODULE_H

#include <stddef.h>

#if defined(VQ_BUILDING_PLATFORM)
#define RTE_MODULE_API __attribute__((visibility("default")))
#else
#define RTE_MODULE_API
#endif

#ifdef __cplusplus
#define RTE_MODULE_NOEXCEPT noexcept
extern "C" {
#else
#define RTE_MODULE_NOEXCEPT
#endif

/* Starts the module's back end. build: the engine's version; a module of
   another build refuses, since the two share their C++ types. host: the
   engine as its back ends see it (an rte::BackendHost, valid for the life
   of the process). Returns the back end, an rte::Backend that the caller
   owns, or NULL with the reason in why (NUL-terminated, cut to whySize
   bytes). */
RTE_MODULE_API void *RteOpenBackend(const char *build, void *host, char *why, size_t whySize) RTE_MODULE_NOEXCEPT;

/* The type of RteOpenBackend, for looking it up in a module. */
typedef void *(*RteOpenBackendFn)(const char *build, void *host, char *why, size_t whySize);

#ifdef __cplusplus
}
#endif

#endif
