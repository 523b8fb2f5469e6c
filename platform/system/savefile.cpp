// Replacing a file whole through a temporary file that has no name until
// just before the rename.
#include "system/savefile.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace rte {

namespace {

constexpr size_t kSuffix = 6;  // the random letters behind a temporary's pattern

std::string dirOf(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a save of path replaces: path itself or, when it is a symbolic
// link, the file the link names, followed link by link as the kernel would
// follow it with its protected-symlinks rule on.
int resolveTarget(std::string path, std::string &out) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = path;  // a file, or nothing yet: other errors show at the write
            return 0;
        }
        std::string dir = dirOf(path);
        struct stat ds;
        if (stat(dir.c_str(), &ds) != 0) return errno;
        bool shared = (ds.st_mode & S_ISVTX) && (ds.st_mode & S_IWOTH);
        if (shared && st.st_uid != ds.st_uid && st.st_uid != geteuid()) return EACCES;
        std::vector<char> target(4096);
        ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return errno;
        if (static_cast<size_t>(n) == target.size()) return ENAMETOOLONG;
        std::string next(target.data(), static_cast<size_t>(n));
        path = next[0] == '/' ? next : dir + "/" + next;
    }
    return ELOOP;
}

bool isSuffix(const char *s) {
    size_t n = 0;
    for (; s[n]; ++n)
        if (!std::isalnum(static_cast<unsigned char>(s[n]))) return false;
    return n == kSuffix;
}

// Removes the temporaries of this pattern that no save holds any more: each
// save keeps its temporary locked until it is renamed or removed, so one that
// can be locked was left by a process that died.
void removeStale(const std::string &dir, const std::string &pattern) {
    DIR *d = opendir(dir.c_str());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        if (std::strncmp(e->d_name, pattern.c_str(), pattern.size()) != 0 ||
            !isSuffix(e->d_name + pattern.size()))
            continue;
        std::string name = dir + "/" + e->d_name;
        struct stat held, now;
        if (lstat(name.c_str(), &now) != 0 || !S_ISREG(now.st_mode)) continue;
        int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(name.c_str(), &now) == 0 &&
            now.st_dev == held.st_dev && now.st_ino == held.st_ino)
            unlink(name.c_str());
        close(fd);
    }
    closedir(d);
}

std::string randomSuffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kSuffix];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        for (size_t i = 0; i < kSuffix; ++i) bytes[i] = static_cast<unsigned char>(std::rand());
    std::string s;
    for (unsigned char b : bytes) s += letters[b % (sizeof letters - 1)];
    return s;
}

// A temporary file in dir, locked, without a name where the file system
// allows; otherwise named by the pattern.
int openTemp(const std::string &dir, const std::string &pattern, int &fd, std::string &name) {
    name.clear();
    fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
        name = dir + "/" + pattern + "XXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return errno;
    }
    flock(fd, LOCK_EX);
    return 0;
}

// Gives the unnamed temporary fd a name of the pattern.
int nameTemp(int fd, const std::string &dir, const std::string &pattern, std::string &name) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = dir + "/" + pattern + randomSuffix();
        int rc = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW);
        if (rc != 0 && errno == ENOENT)  // no /proc: the privileged way
            rc = linkat(fd, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH);
        if (rc == 0) {
            name = candidate;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int writeAll(int fd, const std::string &data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

int replaceFileWhole(const std::string &path, const std::string &data, mode_t mode) {
    std::string target;
    if (int e = resolveTarget(path, target)) return e;
    std::string dir = dirOf(target), base = baseOf(target);
    if (base.empty()) return EINVAL;
    std::string pattern = "." + (base.size() < 200 ? base : std::string("ini")) + ".";
    removeStale(dir, pattern);

    struct stat st;
    if (stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
    int fd;
    std::string name;
    if (int e = openTemp(dir, pattern, fd, name)) return e;
    int e = writeAll(fd, data);
    if (!e && fchmod(fd, mode) != 0) e = errno;
    if (!e && fsync(fd) != 0) e = errno;
    if (!e && name.empty()) e = nameTemp(fd, dir, pattern, name);
    if (!e && rename(name.c_str(), target.c_str()) != 0) e = errno;
    if (e && !name.empty()) unlink(name.c_str());
    close(fd);  // only now: the lock lasts until the temporary has gone
    if (e) return e;
    // The rename itself reaches the disk with the directory.
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return 0;
}

}  // namespace rte
