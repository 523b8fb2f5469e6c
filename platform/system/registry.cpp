// The registry's automatic-start key as desktop autostart entries.
#include "registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>
#include "core/guarded.hpp"

#include "system/savefile.hpp"

// Turns values written under the automatic-start registry key into .desktop files in the system
// autostart directory, one file per value. RegOpenKeyExA accepts that one key only, works out the
// directory and hands out a handle carrying it with the access asked for. RegSetValueExA splits
// the command line, converts each argument to UTF-8, quotes it for Exec and replaces the entry's
// file whole; RegDeleteValueA removes the file. Handles are recorded in g_open from open to
// RegCloseKey, and set and delete check that record before they look inside a handle.
struct RTE_RegKey {
    std::string dir;  // the autostart directory
    unsigned access;
};

namespace {

// In the form sameKey produces: lower case, '/' between parts, none at the end.
constexpr const char *kRunKey = "software/microsoft/windows/currentversion/run";
constexpr size_t kMaxValueName = 255;

std::set<HKEY> g_open;  // handles given out and not yet closed

// Only subKey is normalized, so want must already be in that form. "Software\Microsoft\" becomes
// "software/microsoft"; a null subKey compares as "".
bool sameKey(const char *subKey, const char *want) {
    std::string s = subKey ? subKey : "";
    for (char &c : s) {
        if (c == '\\') c = '/';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s == want;
}

// The first absolute path in XDG_CONFIG_DIRS wins, and /etc/xdg stands in when there is none. For
// "rel:/opt/xdg/:/etc/xdg", "rel" is passed over, "/opt/xdg/" is taken and loses its last slash,
// and the result is "/opt/xdg/autostart".
std::string autostartDir() {
    std::string base = "/etc/xdg";
    if (const char *dirs = std::getenv("XDG_CONFIG_DIRS")) {
        std::string all = dirs;
        size_t from = 0;
        while (from <= all.size()) {
            size_t colon = all.find(':', from);
            std::string one = all.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
            if (!one.empty() && one[0] == '/') {
                base = one;
                break;
            }
            // Without this stop, from would become npos + 1, which is 0, and the scan would start
            // over.
            if (colon == std::string::npos) break;
            from = colon + 1;
        }
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/autostart";
}

bool isDir(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether this process may write in dir, or create it in its parent.
bool mayWrite(const std::string &dir) {
    // Adding or removing a name in a directory takes both write and search permission on it.
    if (isDir(dir)) return eaccess(dir.c_str(), W_OK | X_OK) == 0;
    size_t slash = dir.find_last_of('/');
    std::string parent = slash == 0 || slash == std::string::npos ? std::string("/") : dir.substr(0, slash);
    // Only the last level may be missing, because RegSetValueExA creates just that one with a
    // single mkdir.
    return isDir(parent) && eaccess(parent.c_str(), W_OK | X_OK) == 0;
}

std::string utf8(const std::string &cp949, bool &ok) {
    // Room for three UTF-8 bytes per input byte, plus a terminator.
    std::vector<char> buf(cp949.size() * 3 + 1);
    int n = RTE_Cp949ToUtf8(cp949.c_str(), buf.data(), buf.size());
    ok = n >= 0;
    return ok ? std::string(buf.data(), static_cast<size_t>(n)) : std::string();
}

// The entry's file for a value name, or "" when the name is refused.
std::string entryPath(HKEY key, const char *valueName) {
    // The checks run on the name as passed in, so the length limit counts CP949 bytes, not UTF-8
    // ones. Refusing both separators keeps the entry directly inside key->dir. key is dereferenced
    // here, so callers check it with writable first.
    if (!valueName) return "";
    std::string name = valueName;
    if (name.empty() || name.size() > kMaxValueName) return "";
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return "";
    bool ok;
    std::string file = utf8(name, ok);
    return ok ? key->dir + "/" + file + ".desktop" : "";
}

// A command line split the way programs of the registry's platform split
// theirs: blanks separate, double quotes group, and a backslash escapes a
// double quote (2n backslashes before a quote are n backslashes).
std::vector<std::string> splitCommandLine(const std::string &line) {
    // Quotes may open and close in the middle of an argument, and a pair with nothing between them
    // gives an empty argument. An unclosed quote runs to the end of the line.
    std::vector<std::string> args;
    size_t i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            if (line[i] == '\\') {
                size_t n = 0;
                while (i < line.size() && line[i] == '\\') ++n, ++i;
                if (i < line.size() && line[i] == '"') {
                    // For a\\"b c" the run is n = 2: one backslash is kept, the quote stays unread
                    // and opens a group on the next round, and the argument is a\b c. With n = 1
                    // no backslash is kept and the quote is taken literally.
                    arg.append(n / 2, '\\');
                    if (n % 2) arg += line[i++];
                } else {
                    arg.append(n, '\\');
                }
            } else if (line[i] == '"') {
                quoted = !quoted;
                ++i;
            } else {
                arg += line[i++];
            }
        }
        args.push_back(arg);
    }
    return args;
}

// One argument of an Exec line: quoted when it holds a reserved character,
// '%' doubled, then escaped as a desktop entry string value.
std::string execArgument(const std::string &arg) {
    // Two layers are applied in the order a reader undoes them backwards: Exec quoting first,
    // string escaping second. The argument a$b becomes "a\$b" and then "a\\$b", quotes included.
    static const char *reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string out;
    // An empty argument is written as "", otherwise it would vanish from the line.
    bool quote = arg.empty() || arg.find_first_of(reserved) != std::string::npos;
    if (quote) out += '"';
    for (char c : arg) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        // A single '%' would start a field code in Exec; 100% is written as 100%%.
        if (c == '%') out += '%';
        out += c;
    }
    if (quote) out += '"';
    std::string escaped;
    for (char c : out) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

int fromErrno(int e) {
    return e == EACCES || e == EPERM || e == EROFS ? REG_AccessDenied : REG_IOError;
}

// Looks the handle up before reading its access, so a closed or unknown handle is never
// dereferenced.
bool writable(HKEY key) { return g_open.count(key) && (key->access & KEY_SET_VALUE); }

}  // namespace

extern "C" {

int RegOpenKeyExA(HKEY key, const char *subKey, unsigned options, unsigned access, HKEY *result) noexcept {
    return rte::guarded([&]() -> int {
        if (!result || options != 0) return REG_BadParameter;
        if (key != HKEY_LOCAL_MACHINE || !sameKey(subKey, kRunKey)) return REG_NotFound;
        std::string dir = autostartDir();
        // Write permission is tested only when KEY_SET_VALUE is asked for; a handle opened without
        // it can't set or delete later.
        if ((access & KEY_SET_VALUE) && !mayWrite(dir)) return REG_AccessDenied;
        HKEY k = new (std::nothrow) RTE_RegKey{dir, access};
        if (!k) return REG_IOError;
        g_open.insert(k);
        *result = k;
        return REG_NoError;
    }, static_cast<int>(REG_IOError));
}

int RegSetValueExA(HKEY key, const char *valueName, unsigned reserved, unsigned type,
                   const unsigned char *data, unsigned size) noexcept {
    return rte::guarded([&]() -> int {
        (void)reserved;
        // A live handle opened without KEY_SET_VALUE is denied; a handle not in g_open is a bad
        // parameter.
        if (!writable(key)) return g_open.count(key) ? REG_AccessDenied : REG_BadParameter;
        std::string path = entryPath(key, valueName);
        if (path.empty() || type != REG_SZ || (!data && size)) return REG_BadParameter;
        std::string line(reinterpret_cast<const char *>(data), size);
        // size may count the terminating NUL, so the text ends at the first one, or at size when
        // there is none.
        line = line.substr(0, line.find('\0'));
        for (unsigned char c : line)
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return REG_BadParameter;
        std::vector<std::string> args = splitCommandLine(line);
        if (args.empty()) return REG_BadParameter;
        std::string exec;
        for (const std::string &a : args) {
            bool ok;
            std::string u = utf8(a, ok);
            if (!ok) return REG_BadParameter;
            if (!exec.empty()) exec += ' ';
            exec += execArgument(u);
        }
        bool ok;
        // entryPath has already made this same conversion successfully, so ok needs no second
        // check. It also refused control characters and backslashes, which is why Name is written
        // without escaping.
        std::string name = utf8(valueName, ok);
        std::string entry = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec +
                            "\nTerminal=false\n";
        if (!isDir(key->dir) && mkdir(key->dir.c_str(), 0755) != 0 && errno != EEXIST)
            return fromErrno(errno);
        // The mode applies to a new entry only; an existing one keeps its permission bits.
        int e = rte::replaceFileWhole(path, entry, 0644);
        return e ? fromErrno(e) : REG_NoError;
    }, static_cast<int>(REG_IOError));
}

int RegDeleteValueA(HKEY key, const char *valueName) noexcept {
    return rte::guarded([&]() -> int {
        if (!writable(key)) return g_open.count(key) ? REG_AccessDenied : REG_BadParameter;
        std::string path = entryPath(key, valueName);
        if (path.empty()) return REG_BadParameter;
        if (unlink(path.c_str()) == 0) return REG_NoError;
        return errno == ENOENT || errno == ENOTDIR ? REG_NotFound : fromErrno(errno);
    }, static_cast<int>(REG_IOError));
}

int RegCloseKey(HKEY key) noexcept {
    if (key == HKEY_LOCAL_MACHINE) return REG_NoError;
    // Taking the handle out of g_open before the delete makes a repeated close return
    // REG_BadParameter instead of freeing it twice.
    if (!g_open.erase(key)) return REG_BadParameter;
    delete key;
    return REG_NoError;
}

}  // extern "C"
