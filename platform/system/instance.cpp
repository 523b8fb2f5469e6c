// One instance per user and program: an flock on a file in a private
// directory. The kernel drops the lock with the last descriptor of the
// holding process, so no crash leaves it behind.
#include "instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "system/program.hpp"
#include "core/guarded.hpp"

namespace {

int g_lockFd = -1;  // held for the life of the process

// A directory that exists (or was just made), is no link, belongs to the
// user and is open to no one else.
bool privateDir(const std::string &dir, bool create) {
    if (create && mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// The directory of this user's locks, or "" when no safe one is there.
std::string lockDir(int *error) {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && privateDir(runtime, false)) {
        std::string dir = std::string(runtime) + "/vqrte";
        if (privateDir(dir, true)) return dir;
    }
    const char *tmp = std::getenv("TMPDIR");
    std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    std::string dir = base + "/vqrte-" + std::to_string(geteuid());
    if (privateDir(dir, true)) return dir;
    *error = errno == ENOENT || errno == ENOTDIR ? UTIL_NotFound : UTIL_AccessDenied;
    return "";
}

// The program's lock file name: its file name and a hash of its full path.
std::string lockName() {
    std::string path = rte::programPath();
    if (path.empty()) path = "unknown";
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : path) hash = (hash ^ c) * 1099511628211ull;
    std::string base = path.substr(path.find_last_of('/') + 1);
    for (char &c : base)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            c = '_';
    char tail[32];
    std::snprintf(tail, sizeof tail, "-%016llx.lock", static_cast<unsigned long long>(hash));
    return base.substr(0, 64) + tail;
}

int check(int *otherInstanceExists) {
    *otherInstanceExists = 0;
    if (g_lockFd >= 0) return 0;
    int error = UTIL_AccessDenied;
    std::string dir = lockDir(&error);
    if (dir.empty()) return error;
    std::string path = dir + "/" + lockName();
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EACCES || errno == ELOOP ? UTIL_AccessDenied : UTIL_IOError;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return UTIL_AccessDenied;
    }
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        int e = errno;
        close(fd);
        if (e != EWOULDBLOCK) return UTIL_IOError;
        *otherInstanceExists = 1;
        return 0;
    }
    g_lockFd = fd;
    return 0;
}

}  // namespace

extern "C" int CheckForDuplicateAppInstance(int activateOtherInstance, int *otherInstanceExists) noexcept {
    (void)activateOtherInstance;
    int ignored = 0;
    return rte::guarded([&] { return check(otherInstanceExists ? otherInstanceExists : &ignored); },
                        static_cast<int>(UIE_OutOfMemory));
}
