#include "addresses.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace vantor::addresses {

namespace {

constexpr std::string_view kTcp = "tcp://", kRfc2217 = "rfc2217://";
// Longest address: what a port list's path holds.
constexpr size_t kLongest = 255;

bool hostByte(char c) { return c > ' ' && c < 0x7f && c != '/' && c != '[' && c != ']'; }

bool goodPort(std::string_view p) {
    if (p.empty() || p.size() > 5 || !std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    long n = std::strtol(std::string(p).c_str(), nullptr, 10);
    return n >= 1 && n <= 65535;
}

std::string systemError(int code) { return std::strerror(code); }

// Why the file at `path` is not to be used, "" when it may be (or is not
// there: `present` tells).
std::string refusal(const std::string &path, bool &present) {
    struct stat st {};
    present = false;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "";
        return path + ": " + systemError(errno);
    }
    present = true;
    if (S_ISLNK(st.st_mode)) return path + ": a link, not the user's own file";
    if (!S_ISREG(st.st_mode)) return path + ": not a regular file";
    if (st.st_uid != geteuid()) return path + ": another user's file";
    return "";
}

bool makeFolders(const std::string &path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (mkdir(path.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return false;
    return true;
}

}  // namespace

Kind kindOf(std::string_view name) {
    Kind kind = name.substr(0, kTcp.size()) == kTcp           ? Kind::RawTcp
                : name.substr(0, kRfc2217.size()) == kRfc2217 ? Kind::Rfc2217
                                                              : Kind::None;
    if (kind == Kind::None || name.size() > kLongest) return Kind::None;
    std::string_view rest = name.substr(kind == Kind::RawTcp ? kTcp.size() : kRfc2217.size());
    std::string_view host, port;
    if (!rest.empty() && rest[0] == '[') {
        size_t close = rest.find(']');
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return Kind::None;
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else {
        size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) return Kind::None;
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        // An IPv6 address must stand in brackets to tell its port apart.
        if (host.find(':') != std::string_view::npos) return Kind::None;
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), hostByte) || !goodPort(port)) return Kind::None;
    return kind;
}

const char *describe(Kind kind) {
    switch (kind) {
    case Kind::RawTcp: return "network (raw TCP)";
    case Kind::Rfc2217: return "network (RFC 2217)";
    case Kind::None: break;
    }
    return "";
}

std::string defaultPath() {
    const char *state = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (state && state[0] == '/') base = state;
    else if (const char *home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.local/state";
    else base = ".local/state";
    return base + "/vantor/addresses";
}

std::vector<std::string> load(const std::string &path, std::string &why) {
    why.clear();
    bool present = false;
    if (std::string no = refusal(path, present); !no.empty()) {
        why = no + "; not used";
        return {};
    }
    if (!present) return {};
    // O_NOFOLLOW: a link put there since the look above is not followed.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = path + ": " + systemError(errno) + "; not used";
        return {};
    }
    std::string text;
    char block[4096];
    for (ssize_t n; text.size() < kKept * (kLongest + 1) * 4 && (n = read(fd, block, sizeof block)) > 0;)
        text.append(block, static_cast<size_t>(n));
    close(fd);
    std::vector<std::string> found;
    for (size_t at = 0; at < text.size() && found.size() < kKept;) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (isAddress(line) && std::find(found.begin(), found.end(), line) == found.end()) found.push_back(line);
        at = end + 1;
    }
    return found;
}

bool remember(const std::string &path, const std::string &address, std::string &why) {
    why.clear();
    if (!isAddress(address)) return true;
    bool present = false;
    if (std::string no = refusal(path, present); !no.empty()) {
        why = no + "; not replaced";
        return false;
    }
    std::string ignored;
    std::vector<std::string> kept = load(path, ignored);
    if (!kept.empty() && kept.front() == address) return true;
    kept.erase(std::remove(kept.begin(), kept.end(), address), kept.end());
    kept.insert(kept.begin(), address);
    if (kept.size() > kKept) kept.resize(kKept);
    std::string text;
    for (const std::string &a : kept) text += a + "\n";

    if (!makeFolders(path)) {
        why = path + ": cannot make its folder: " + systemError(errno);
        return false;
    }
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());  // mode 0600
    if (fd < 0) {
        why = path + ": cannot be written: " + systemError(errno);
        return false;
    }
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    int error = written ? 0 : errno;
    if (fsync(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    close(fd);
    if (written && rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        why = path + ": cannot be written: " + systemError(error ? error : EIO);
    }
    return written;
}

}  // namespace vantor::addresses
