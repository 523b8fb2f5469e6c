/*
 * instance.h - whether another instance of the running program runs.
 *
 * An instance holds a lock that the system releases when its process ends,
 * however it ends, so a crash never leaves a stale lock behind. Locks are
 * kept per user and per program (the program's executable file), in a
 * directory only that user can write: $XDG_RUNTIME_DIR/vqrte when that is
 * the user's own private directory, else $TMPDIR/vqrte-<uid> (or
 * /tmp/vqrte-<uid>), which is created private and refused when another user
 * could write it or it is not a plain directory of the user's.
 */
#ifndef VQ_INSTANCE_H
#define VQ_INSTANCE_H

#include "rte.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DO_NOT_ACTIVATE_OTHER_INSTANCE 0
#define ACTIVATE_OTHER_INSTANCE 1

/*
 * Takes this program's lock for the calling process, which keeps it until it
 * ends (child processes that replace their program do not inherit it).
 * *otherInstanceExists is 1 when another process of the same user runs the
 * same program and holds the lock, else 0; a process that holds the lock
 * already gets 0 again. Activating the other instance (mode
 * ACTIVATE_OTHER_INSTANCE) is not possible on this platform: it is left
 * where it is. Returns 0, or a negative UTIL_... code when the check
 * itself fails (UTIL_AccessDenied for a lock directory that is not private).
 */
RTE_API int CheckForDuplicateAppInstance(int activateOtherInstance, int *otherInstanceExists) RTE_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
