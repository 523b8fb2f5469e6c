// Replacing a file whole: the new text is written to a temporary file in the
// same directory and renamed over the old one, so that readers see either
// the old file or the new one.
#pragma once

#include <sys/types.h>

#include <string>

namespace rte {

// Writes data to path atomically. A path that is a symbolic link (live or
// dangling) replaces the file it names, but only where the kernel's
// protected-symlinks rule would follow the link: a link in a sticky
// directory that others may write is followed only when it belongs to the
// directory's owner or to this process's user; otherwise EACCES and nothing
// changes. An existing file keeps its permission bits; a new one gets
// `mode` less the umask.
//
// The temporary file has no name while it is written (where the file system
// allows); it is named only just before the rename, and every save removes
// the temporaries of its pattern that no living save holds. A process killed
// mid-save therefore leaves no named copy behind for long.
//
// Returns 0, or the errno value of the failure; the old file is then as it
// was and no temporary of this save is left.
int replaceFileWhole(const std::string &path, const std::string &data, mode_t mode);

}  // namespace rte
