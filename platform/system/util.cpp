// The utility services: the program's directory, path joining, file facts
// and file operations. Both '/' and '\' separate path parts on input.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "system/hostpath.hpp"
#include "system/program.hpp"
#include "text/copy.hpp"
#include "rte.h"
#include "core/guarded.hpp"

namespace {

// Offers path and file services to C callers and tells the rest of the program where its own
// executable lies. File operations pass their paths through hostPath, which turns null into "" and
// '\' into '/', make the system call, and have fromErrno turn a failure into a UTIL_ code.
// GetFirstFile and GetNextFile share g_search: the first gathers all matching names at once and
// the second hands them out one by one. The program's directory and name both derive from
// programPath.
int fromErrno(int e) {
    switch (e) {
    case ENOENT: case ENOTDIR: return UTIL_NotFound;
    case EACCES: case EPERM: case EROFS: return UTIL_AccessDenied;
    case EEXIST: case ENOTEMPTY: return UTIL_Exists;
    case ENOSPC: case EDQUOT: return UTIL_DiskFull;
    case ENAMETOOLONG: case EINVAL: return UTIL_BadPath;
    default: return UTIL_IOError;
    }
}

struct Search {
    std::vector<std::string> names;
    // Index of the name GetNextFile returns next; equal to names.size() once the search is used
    // up.
    size_t next = 0;
} g_search;

}  // namespace

namespace rte {

std::string programPath() {
    char buf[4096];
    // readlink writes no terminator, so the string is built from the returned length. A failure
    // gives an empty path.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string programDir() {
    std::string s = programPath();
    size_t slash = s.rfind('/');
    // An unknown path has no slash and gives "."; "/app" gives "/" and "/usr/bin/app" gives
    // "/usr/bin".
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : s.substr(0, slash);
}

std::string programName() {
    std::string s = programPath();
    // Without a slash, npos + 1 wraps to 0 and the whole string is kept, so an empty path gives an
    // empty name.
    return s.substr(s.rfind('/') + 1);
}

}  // namespace rte

extern "C" {

int GetProjectDir(char *dir) noexcept {
    return rte::guarded([&]() -> int {
        std::string d = rte::programDir();
        // The path is tested separately because programDir returns "." for an unknown program,
        // which would otherwise pass as success. The strict comparison leaves room for the
        // terminator.
        int rc = rte::programPath().empty() ? -1 : d.size() < MAX_PATHNAME_LEN ? 0 : UTIL_BadPath;
        rte::copyText(rc == 0 ? d : std::string(), dir, MAX_PATHNAME_LEN);  // never a cut path
        return rc;
    }, static_cast<int>(UTIL_OutOfMemory));
}

int MakePathname(const char *dir, const char *file, char *path) noexcept {
    return rte::guarded([&]() -> int {
        std::string d = dir ? dir : "";
        std::string f = file ? file : "";
        std::string out = d;
        // A separator goes in only between two non-empty parts: "a" and "b" give "a/b", while "a"
        // and "" give "a". A '\' already at the end of dir counts as one and is kept as it is.
        if (!d.empty() && d.back() != '/' && d.back() != '\\' && !f.empty()) out += '/';
        out += f;
        int rc = out.size() < MAX_PATHNAME_LEN ? 0 : UTIL_BadPath;
        rte::copyText(rc == 0 ? out : std::string(), path, MAX_PATHNAME_LEN);  // never a cut path
        return rc;
    }, static_cast<int>(UTIL_OutOfMemory));
}

// Returns 1 for a directory, 0 for anything else, and -1 when the path is empty or can't be
// examined, with the outputs then untouched. Each output pointer may be null.
int GetFileAttrs(const char *path, int *readOnly, int *system, int *hidden, int *archive) noexcept {
    return rte::guarded([&]() -> int {
        std::string p = rte::hostPath(path);
        struct stat st;
        if (p.empty() || stat(p.c_str(), &st) != 0) return -1;
        // Asks whether this process may write, not what the mode bits say, so a file on a
        // read-only mount counts as read-only too.
        if (readOnly) *readOnly = access(p.c_str(), W_OK) != 0;
        if (system) *system = 0;
        if (hidden) {
            size_t slash = p.find_last_of('/');
            std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
            *hidden = !base.empty() && base[0] == '.' && base != "." && base != "..";
        }
        if (archive) *archive = 0;
        return S_ISDIR(st.st_mode) ? 1 : 0;
    }, static_cast<int>(UTIL_OutOfMemory));
}

int GetFirstFile(const char *pattern, int normal, int readOnly, int system, int hidden, int archive,
                 int directory, char *fileName) noexcept {
    return rte::guarded([&]() -> int {
        (void)readOnly; (void)system; (void)hidden; (void)archive;
        // Dropped before anything can fail, so names from an earlier search can't turn up after a
        // failed one.
        g_search = Search{};
        std::string p = rte::hostPath(pattern);
        if (p.empty()) return UTIL_BadPath;
        size_t slash = p.find_last_of('/');
        std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
        std::string glob = slash == std::string::npos ? p : p.substr(slash + 1);
        if (glob.empty()) return UTIL_BadPath;
        DIR *d = opendir(dir.c_str());
        // A missing directory gives the same -1 as a search without matches.
        if (!d) return errno == ENOENT || errno == ENOTDIR ? -1 : fromErrno(errno);
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            // With FNM_PERIOD, "*" doesn't match names that start with a dot; ".*" does.
            if (fnmatch(glob.c_str(), name.c_str(), FNM_PERIOD) != 0) continue;
            struct stat st;
            // stat follows links, so a link to a directory counts as a directory and a dangling
            // link is left out.
            if (stat((dir + "/" + name).c_str(), &st) != 0) continue;
            bool isDir = S_ISDIR(st.st_mode);
            if ((isDir && directory) || (!isDir && normal)) g_search.names.push_back(name);
        }
        closedir(d);
        // The first name comes from the same step as later ones, so an empty result returns -1
        // here as well.
        return GetNextFile(fileName);
    }, static_cast<int>(UTIL_OutOfMemory));
}

int GetNextFile(char *fileName) noexcept {
    return rte::guarded([&]() -> int {
        if (g_search.next >= g_search.names.size()) return -1;
        rte::copyText(g_search.names[g_search.next++], fileName, MAX_FILENAME_LEN);
        return 0;
    }, static_cast<int>(UTIL_OutOfMemory));
}

// Creates the last level only; a missing parent gives UTIL_NotFound, an existing path UTIL_Exists.
// The mode is reduced by the umask.
int MakeDir(const char *path) noexcept {
    return rte::guarded([&]() -> int {
        std::string p = rte::hostPath(path);
        if (p.empty()) return UTIL_BadPath;
        return mkdir(p.c_str(), 0777) == 0 ? 0 : fromErrno(errno);
    }, static_cast<int>(UTIL_OutOfMemory));
}

// Removes files and links, not directories; a link itself goes, not what it names.
int DeleteFile(const char *path) noexcept {
    return rte::guarded([&]() -> int {
        std::string p = rte::hostPath(path);
        if (p.empty()) return UTIL_BadPath;
        return unlink(p.c_str()) == 0 ? 0 : fromErrno(errno);
    }, static_cast<int>(UTIL_OutOfMemory));
}

// Like the original platform, a rename never replaces an existing file.
int RenameFile(const char *from, const char *to) noexcept {
    return rte::guarded([&]() -> int {
        std::string a = rte::hostPath(from), b = rte::hostPath(to);
        if (a.empty() || b.empty()) return UTIL_BadPath;
        // The kernel tests for the target and renames in one step. EINVAL or ENOSYS can mean that
        // the file system or kernel lacks the flag, and only those lead to the fallback below.
        if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return 0;
        if (errno != EINVAL && errno != ENOSYS) return fromErrno(errno);
        struct stat st;
        // lstat makes a dangling link count as an existing target.
        if (lstat(b.c_str(), &st) == 0) return UTIL_Exists;
        return rename(a.c_str(), b.c_str()) == 0 ? 0 : fromErrno(errno);
    }, static_cast<int>(UTIL_OutOfMemory));
}

int CopyFile(const char *from, const char *to) noexcept {
    return rte::guarded([&]() -> int {
        std::string a = rte::hostPath(from), b = rte::hostPath(to);
        FILE *in = std::fopen(a.c_str(), "rb");
        if (!in) return fromErrno(errno);
        FILE *out = std::fopen(b.c_str(), "wb");
        if (!out) {
            // Saved first because fclose may change errno.
            int e = errno;
            std::fclose(in);
            return fromErrno(e);
        }
        char buf[65536];
        size_t n;
        int rc = 0;
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
            if (std::fwrite(buf, 1, n, out) != n) {
                rc = fromErrno(errno);
                break;
            }
        // fread returns 0 both at the end of the file and on a read error; ferror tells them
        // apart.
        if (std::ferror(in)) rc = UTIL_IOError;
        std::fclose(in);
        // fclose writes out what is still buffered, so a full disk may show up only here. An
        // earlier error is kept.
        if (std::fclose(out) != 0 && rc == 0) rc = fromErrno(errno);
        return rc;
    }, static_cast<int>(UTIL_OutOfMemory));
}

}  // extern "C"
