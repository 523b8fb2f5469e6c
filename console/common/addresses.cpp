/*
 * Sorts gateway addresses into kinds by their scheme and strict checks on the rest, and keeps the
 * recently used ones in a small text file. The same check guards both directions of the file: a
 * name must pass it to be written, and each line must pass it again when read back. Nothing is
 * cached in memory; remembering an address reads the list, moves the address to the front and
 * replaces the whole file. Both reading and replacing first ask whether the file at that path may
 * be used.
 */
#include "addresses.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "folders.hpp"

namespace vantor::addresses {

namespace {

constexpr std::string_view kTcp = "tcp://", kRfc2217 = "rfc2217://";
// Longest address: what a port list's path holds.
constexpr size_t kLongest = 255;

// Bytes from 0x80 up fail whether char is signed or not. A colon passes, because bracketed IPv6
// hosts need it; the other callers exclude it themselves.
bool hostByte(char c) { return c > ' ' && c < 0x7f && c != '/' && c != '[' && c != ']'; }

bool goodPort(std::string_view p) {
    // The limit of five digits keeps strtol far from overflow, and the digit test refuses the
    // signs and blanks it would accept. "00080" passes as 80, while "65536" fails the range below.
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
    // lstat looks at the link itself, where stat would report on its target and hide it from the
    // check below.
    if (lstat(path.c_str(), &st) != 0) {
        // Only these two errors mean that no file is there. Any other, such as a folder that may
        // not be searched, refuses the path.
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
    // Starts after the leading slash and makes each parent in turn, but not the last component,
    // which is the file. Folders that exist keep their mode.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (mkdir(path.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return false;
    return true;
}

}  // namespace

namespace {

constexpr std::string_view kMqtt = "mqtt://", kMqtts = "mqtts://";

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// HOST:PORT, or with `portOptional` HOST alone; HOST a name, an IPv4 address
// or an IPv6 address in brackets.
bool goodHostPort(std::string_view rest, bool portOptional) {
    std::string_view host, port;
    bool havePort = true;
    // For "[::1]:502" the bracket closes at 4, so the host is "::1" and the port starts at 6.
    if (!rest.empty() && rest[0] == '[') {
        size_t close = rest.find(']');
        if (close == std::string_view::npos) return false;
        host = rest.substr(1, close - 1);
        if (close + 1 == rest.size()) havePort = false;
        else if (rest[close + 1] != ':') return false;
        else port = rest.substr(close + 2);
    } else {
        // "host:" counts as having a port, an empty one, so it is refused even where the port is
        // optional.
        size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) {
            host = rest;
            havePort = false;
        } else {
            host = rest.substr(0, colon);
            port = rest.substr(colon + 1);
        }
        // An IPv6 address must stand in brackets to tell its port apart.
        if (host.find(':') != std::string_view::npos) return false;
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), hostByte)) return false;
    return havePort ? goodPort(port) : portOptional;
}

// [USER@]HOST[:PORT] of a broker.
bool goodBroker(std::string_view authority) {
    // Splitting at the last '@' leaves any earlier one in the user part, which then fails. The ban
    // on ':' there also refuses "user:password@host".
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        std::string_view user = authority.substr(0, at);
        if (user.empty() || !std::all_of(user.begin(), user.end(), [](char c) {
                return hostByte(c) && c != ':' && c != '@';
            }))
            return false;
        authority = authority.substr(at + 1);
    }
    return goodHostPort(authority, true);
}

bool goodGatewayName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
}

// The scheme's length for mqtt:// and mqtts://, 0 for another.
size_t mqttScheme(std::string_view name) {
    return startsWith(name, kMqtt) ? kMqtt.size() : startsWith(name, kMqtts) ? kMqtts.size() : 0;
}

}  // namespace

Kind kindOf(std::string_view name) {
    if (name.size() > kLongest) return Kind::None;
    if (size_t scheme = mqttScheme(name)) {
        std::string_view rest = name.substr(scheme);
        // In "u@h:8883/site/a/gw1" the slashes are at 8 and 15: the broker is before the first,
        // the name after the last, and the prefix "site/a" between. With a single slash the two
        // positions coincide and there is no prefix to check.
        size_t slash = rest.find('/'), last = rest.rfind('/');
        if (slash == std::string_view::npos || !goodBroker(rest.substr(0, slash)) ||
            !goodGatewayName(rest.substr(last + 1)))
            return Kind::None;
        if (last > slash && !isTopicPrefix(rest.substr(slash + 1, last - slash - 1))) return Kind::None;
        return scheme == kMqtt.size() ? Kind::Mqtt : Kind::Mqtts;
    }
    Kind kind = startsWith(name, kTcp) ? Kind::RawTcp : startsWith(name, kRfc2217) ? Kind::Rfc2217 : Kind::None;
    if (kind == Kind::None) return Kind::None;
    return goodHostPort(name.substr(kind == Kind::RawTcp ? kTcp.size() : kRfc2217.size()), false) ? kind : Kind::None;
}

const char *describe(Kind kind) {
    switch (kind) {
    case Kind::RawTcp: return "network (raw TCP)";
    case Kind::Rfc2217: return "network (RFC 2217)";
    case Kind::Mqtt: return "MQTT gateway";
    case Kind::Mqtts: return "MQTT gateway (TLS)";
    case Kind::None: break;
    }
    return "";
}

bool isBrokerUrl(std::string_view url) {
    size_t scheme = mqttScheme(url);
    if (scheme == 0 || url.size() > kLongest) return false;
    std::string_view rest = url.substr(scheme);
    // Drops one slash at most; a second would stay in the host or port and be refused there.
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    return goodBroker(rest);
}

bool isTopicPrefix(std::string_view prefix) {
    if (prefix.empty() || prefix.size() > kLongest) return false;
    size_t level = 0;
    // Runs one step past the end so that the last level is closed like the others. `level` is
    // where the current level starts, so meeting a separator right there means an empty one: "/a",
    // "a//b" and "a/" all fail.
    for (size_t i = 0; i <= prefix.size(); ++i) {
        if (i == prefix.size() || prefix[i] == '/') {
            if (i == level) return false;
            level = i + 1;
            continue;
        }
        char c = prefix[i];
        if (c <= ' ' || c >= 0x7f || c == '+' || c == '#') return false;
    }
    return true;
}

std::string defaultPath() {
    std::string base = userFolder("XDG_STATE_HOME", ".local/state");
    return base.empty() ? "" : base + "/vantor/addresses";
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
    // A link swapped in after the check ends here as an error. O_NONBLOCK keeps the open from
    // waiting if a FIFO has taken the file's place.
    if (fd < 0) {
        why = path + ": " + systemError(errno) + "; not used";
        return {};
    }
    std::string text;
    char block[4096];
    // Stops asking for more once 8 * 256 * 4 = 8192 bytes are in, which bounds the memory a huge
    // file can take. A read error ends the loop as the end of the file does.
    for (ssize_t n; text.size() < kKept * (kLongest + 1) * 4 && (n = read(fd, block, sizeof block)) > 0;)
        text.append(block, static_cast<size_t>(n));
    close(fd);
    std::vector<std::string> found;
    for (size_t at = 0; at < text.size() && found.size() < kKept;) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // The first of equal lines is kept, which is the newest, and skipped lines do not count
        // towards kKept.
        if (isAddress(line) && std::find(found.begin(), found.end(), line) == found.end()) found.push_back(line);
        at = end + 1;
    }
    return found;
}

bool remember(const std::string &path, const std::string &address, std::string &why) {
    why.clear();
    // A valid address holds no control bytes, so it cannot contain a newline and break the format
    // of one address a line.
    if (!isAddress(address)) return true;
    if (path.empty()) {
        why = "the user has no home folder to keep it in";
        return false;
    }
    bool present = false;
    if (std::string no = refusal(path, present); !no.empty()) {
        why = no + "; not replaced";
        return false;
    }
    std::string ignored;
    std::vector<std::string> kept = load(path, ignored);
    // Already the newest: the file is left untouched.
    if (!kept.empty() && kept.front() == address) return true;
    // Erasing before inserting moves a known address instead of doubling it: with a, b, c stored,
    // remembering c gives c, a, b. A new address on a full list makes nine, and the last is cut.
    kept.erase(std::remove(kept.begin(), kept.end(), address), kept.end());
    kept.insert(kept.begin(), address);
    if (kept.size() > kKept) kept.resize(kKept);
    std::string text;
    for (const std::string &a : kept) text += a + "\n";

    if (!makeFolders(path)) {
        why = path + ": cannot make its folder: " + systemError(errno);
        return false;
    }
    // The temporary file sits in the same folder, since rename cannot cross file systems. mkstemp
    // fills in the X's in place, so this string then names the real file for the rename and unlink
    // below.
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());  // mode 0600
    if (fd < 0) {
        why = path + ": cannot be written: " + systemError(errno);
        return false;
    }
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    int error = written ? 0 : errno;
    // The data must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file. An earlier write error is kept over one from fsync.
    if (fsync(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    close(fd);
    // The rename swaps the list in one step, so a reader finds the old list or the new one whole.
    // On failure the old file stays and the temporary one is removed.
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
