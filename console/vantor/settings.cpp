#include "settings.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "Vantor_uir.h"
#include "addresses.hpp"
#include "folders.hpp"
#include "inifile.h"

namespace vantor::settings {

namespace {

// How a setting is read, checked and written.
enum class Kind {
    Whole,    // an int from low to high
    Check,    // a check box: 0 or 1 (true/false, yes/no, on/off read too)
    Seconds,  // a double from low to high
    Path,     // "" or an absolute path of printable bytes
    Port,     // a Path, or a network address (tcp://HOST:PORT, rfc2217://HOST:PORT, mqtt://...)
    Broker,   // "" or a broker's URL (mqtt://[USER@]HOST[:PORT], mqtts://...)
    Prefix,   // a topic prefix: levels split by '/', without '+' and '#'
};

// When the configuration popup shows or reads a setting's control.
enum Popup : unsigned {
    kNone = 0,
    kShown = 1,           // set from the record at each opening but the first
    kShownOnRequest = 2,  // set from the record only when asked
    kReadAtCommit = 4,    // read before the port is opened
    kReadWhenOpen = 8,    // read once the port is open
    kWrittenWhenSet = 16, // not a popup's: written only when set or in the file already, so that a
                          // file of an older version comes back as it was
};

struct Field {
    const char *section, *key;
    Kind kind;
    int control;  // CFGPANEL_*, 0 for none
    unsigned popup;
    int Settings::*whole = nullptr;
    double Settings::*seconds = nullptr;
    std::string Settings::*text = nullptr;
    double low = 0, high = 0;
};

// Longest path kept (PATH_MAX less its NUL).
constexpr int kPathMax = 4095;

constexpr Field whole(const char *section, const char *key, int Settings::*m, int low, int high, int control,
                      unsigned popup) {
    return {section, key, Kind::Whole, control, popup, m, nullptr, nullptr, double(low), double(high)};
}
constexpr Field seconds(const char *section, const char *key, double Settings::*m, double low, double high,
                        int control, unsigned popup) {
    return {section, key, Kind::Seconds, control, popup, nullptr, m, nullptr, low, high};
}
constexpr Field check(const char *section, const char *key, int Settings::*m, int control = 0,
                      unsigned popup = kNone) {
    return {section, key, Kind::Check, control, popup, m, nullptr, nullptr, 0, 1};
}
constexpr Field path(const char *section, const char *key, std::string Settings::*m, Kind kind = Kind::Path) {
    return {section, key, kind, 0, kNone, nullptr, nullptr, m, 0, kPathMax};
}

constexpr Field optional(Field f) {
    f.popup |= kWrittenWhenSet;
    return f;
}

constexpr unsigned kPortControl = kShown | kReadAtCommit, kLineControl = kShown | kReadWhenOpen;

// Every setting once, in the order of the popup's controls (the order the
// popup is filled and read in); the file is written sorted.
const Field kFields[] = {
    whole("port", "number", &Settings::number, 1, 8, CFGPANEL_PORT, kPortControl),
    whole("port", "baud", &Settings::baud, 1, 4000000, CFGPANEL_BAUDRATE, kPortControl),
    whole("port", "parity", &Settings::parity, 0, 4, CFGPANEL_PARITY, kPortControl),
    whole("port", "data_bits", &Settings::dataBits, 5, 8, CFGPANEL_DATABITS, kPortControl),
    whole("port", "stop_bits", &Settings::stopBits, 1, 2, CFGPANEL_STOPBITS, kPortControl),
    whole("port", "input_queue", &Settings::inputQueue, 1, 1 << 24, CFGPANEL_INPUTQ, kPortControl),
    whole("port", "output_queue", &Settings::outputQueue, 1, 1 << 24, CFGPANEL_OUTPUTQ, kPortControl),
    whole("port", "cts_mode", &Settings::ctsMode, 0, 1, CFGPANEL_CTSMODE, kLineControl),
    whole("port", "x_mode", &Settings::xMode, 0, 1, CFGPANEL_XMODE, kLineControl),
    seconds("port", "timeout", &Settings::timeout, 0, 3600, CFGPANEL_TIMEOUT, kShownOnRequest | kReadWhenOpen),
    path("port", "device", &Settings::device, Kind::Port),
    check("port", "open_at_start", &Settings::openAtStart, CFGPANEL_OPENATSTART, kPortControl),
    check("console", "reply_popups", &Settings::replyPopups),
    path("console", "log_file", &Settings::logFile),
    optional(path("mqtt", "url", &Settings::mqttUrl, Kind::Broker)),
    optional(path("mqtt", "topic_prefix", &Settings::topicPrefix, Kind::Prefix)),
};

const Settings kDefaults{};

std::string number(double v) {
    char text[32];
    auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
    return std::string(text, r.ptr);
}

std::string name(const Field &f) { return std::string("[") + f.section + "] " + f.key; }

// What a value of the field must be, after "is not".
std::string range(const Field &f) {
    switch (f.kind) {
    case Kind::Whole: return "a number from " + number(f.low) + " to " + number(f.high);
    case Kind::Check: return "0 or 1";
    case Kind::Seconds: return "a number of seconds from " + number(f.low) + " to " + number(f.high);
    case Kind::Path: break;
    case Kind::Port:
        return "an absolute path of printable characters (at most " + number(f.high) +
               " bytes) or a network address (tcp://HOST:PORT, rfc2217://HOST:PORT or mqtt://HOST[:PORT]/NAME)";
    case Kind::Broker: return "a broker's URL (mqtt://[USER@]HOST[:PORT] or mqtts://...)";
    case Kind::Prefix: return "a topic prefix (levels split by '/', without '+', '#' or blanks)";
    }
    return "an absolute path of printable characters (at most " + number(f.high) + " bytes)";
}

std::string defaultText(const Field &f) {
    switch (f.kind) {
    case Kind::Whole:
    case Kind::Check: return number(kDefaults.*f.whole);
    case Kind::Seconds: return number(kDefaults.*f.seconds);
    case Kind::Path:
    case Kind::Port:
    case Kind::Broker:
    case Kind::Prefix: break;
    }
    const std::string &text = kDefaults.*f.text;
    return text.empty() ? "(none)" : text;
}

bool goodPath(std::string_view p, double longest) {
    if (p.empty()) return true;
    if (p[0] != '/' || p.size() > longest) return false;
    for (unsigned char c : p)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

bool goodText(Kind kind, std::string_view v, double longest) {
    switch (kind) {
    case Kind::Port: return goodPath(v, longest) || addresses::isAddress(v);
    case Kind::Broker: return v.empty() || addresses::isBrokerUrl(v);
    case Kind::Prefix: return addresses::isTopicPrefix(v);
    default: return goodPath(v, longest);
    }
}

enum class Found { Used, Missing, Bad };

// One field from the document into the record; the record is unchanged
// unless the value is there and good.
Found readField(IniText ini, const Field &f, Settings &s) {
    switch (f.kind) {
    case Kind::Whole:
    case Kind::Check: {
        int v = 0, r = Ini_GetInt(ini, f.section, f.key, &v);
        if (r == INI_BadValue && f.kind == Kind::Check) r = Ini_GetBoolean(ini, f.section, f.key, &v);
        if (r == 0) return Found::Missing;
        if (r != 1 || v < f.low || v > f.high) return Found::Bad;
        s.*f.whole = v;
        return Found::Used;
    }
    case Kind::Seconds: {
        double v = 0;
        int r = Ini_GetDouble(ini, f.section, f.key, &v);
        if (r == 0) return Found::Missing;
        if (r != 1 || !(v >= f.low && v <= f.high)) return Found::Bad;
        s.*f.seconds = v;
        return Found::Used;
    }
    case Kind::Path:
    case Kind::Port:
    case Kind::Broker:
    case Kind::Prefix: break;
    }
    char *v = nullptr;
    int r = Ini_GetStringCopy(ini, f.section, f.key, &v);
    bool good = r == 1 && v && goodText(f.kind, v, f.high);
    Found found = r == 0 ? Found::Missing : good ? Found::Used : Found::Bad;
    if (found == Found::Used) s.*f.text = v;
    std::free(v);
    return found;
}

bool present(IniText ini, const Field &f) {
    char *v = nullptr;
    int r = Ini_GetStringCopy(ini, f.section, f.key, &v);
    std::free(v);
    return r != 0;
}

int writeField(IniText ini, const Field &f, const Settings &s) {
    switch (f.kind) {
    case Kind::Whole:
    case Kind::Check: return Ini_PutInt(ini, f.section, f.key, s.*f.whole);
    case Kind::Seconds: return Ini_PutDouble(ini, f.section, f.key, s.*f.seconds);
    case Kind::Path:
    case Kind::Port:
    case Kind::Broker:
    case Kind::Prefix: break;
    }
    return Ini_PutString(ini, f.section, f.key, (s.*f.text).c_str());
}

void toControl(int panel, const Field &f, const Settings &s) {
    if (f.kind == Kind::Seconds) SetCtrlVal(panel, f.control, s.*f.seconds);
    else SetCtrlVal(panel, f.control, s.*f.whole);
}

void fromControls(int panel, Settings &s, unsigned step) {
    for (const Field &f : kFields) {
        if (!(f.popup & step)) continue;
        if (f.kind == Kind::Seconds) GetCtrlVal(panel, f.control, &(s.*f.seconds));
        else GetCtrlVal(panel, f.control, &(s.*f.whole));
    }
}

std::string fileError(int code) {
    switch (code) {
    case UTIL_NotFound: return "not found";
    case UTIL_AccessDenied: return "permission denied";
    case UTIL_DiskFull: return "the disk is full";
    case UTIL_BadPath: return "not a valid path";
    case INI_OutOfMemory: return "out of memory";
    default: return "input/output error";
    }
}

bool makeFolders(const std::string &path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (mkdir(path.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return false;
    return true;
}

std::string dirOf(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the file at `path`, or a link on the way to it, may have been put
// there by another user: it stands in a folder anyone may write (sticky, as
// /tmp) and belongs neither to this user nor to the folder's owner. Such a
// file would choose the device and the log file this user writes to.
bool plantedByAnother(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {}, ds {};
        std::string dir = dirOf(path);
        if (lstat(path.c_str(), &st) != 0 || stat(dir.c_str(), &ds) != 0) return false;
        bool shared = (ds.st_mode & S_ISVTX) && (ds.st_mode & S_IWOTH);
        if (shared && st.st_uid != ds.st_uid && st.st_uid != geteuid()) return true;
        if (!S_ISLNK(st.st_mode)) return false;
        char target[4096];
        ssize_t n = readlink(path.c_str(), target, sizeof target);
        if (n <= 0 || static_cast<size_t>(n) == sizeof target) return false;
        std::string next(target, static_cast<size_t>(n));
        path = next[0] == '/' ? next : dir + "/" + next;
    }
    return false;
}

// The file into the document: 0, UTIL_NotFound, or why it cannot be read.
// Only a regular file is opened: a FIFO there would block the console.
int readFile(IniText ini, const std::string &path, std::string &why) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        int code = errno == ENOENT || errno == ENOTDIR ? UTIL_NotFound
                   : errno == EACCES                   ? UTIL_AccessDenied
                   : errno == ENAMETOOLONG             ? UTIL_BadPath
                                                       : UTIL_IOError;
        if (code != UTIL_NotFound) why = path + ": cannot be read: " + fileError(code);
        return code;
    }
    if (!S_ISREG(st.st_mode)) {
        why = path + ": cannot be read: not a regular file";
        return UTIL_BadPath;
    }
    if (plantedByAnother(path)) {
        why = path + ": cannot be read: another user's file in a folder anyone may write";
        return UTIL_AccessDenied;
    }
    int code = Ini_ReadFromFile(ini, path.c_str());
    if (code < 0 && code != UTIL_NotFound) why = path + ": cannot be read: " + fileError(code);
    return code;
}

}  // namespace

std::string defaultPath() {
    std::string base = userFolder("XDG_CONFIG_HOME", ".config");
    return base.empty() ? "" : base + "/vantor/vantor.ini";
}

Reading read(const std::string &path) {
    Reading r;
    IniText ini = Ini_New(1);
    std::string why;
    int code = ini ? readFile(ini, path, why) : INI_OutOfMemory;
    if (code == UTIL_NotFound) {
        r.file = Reading::File::Missing;
    } else if (code < 0) {
        r.file = Reading::File::Unreadable;
        r.problems.push_back((why.empty() ? path + ": cannot be read: out of memory" : why) +
                             "; the defaults are used");
    } else {
        r.file = Reading::File::Read;
        for (const Field &f : kFields)
            if (readField(ini, f, r.values) == Found::Bad)
                r.problems.push_back(name(f) + " is not " + range(f) + "; the default " + defaultText(f) +
                                     " is used");
    }
    Ini_Dispose(ini);
    return r;
}

bool save(const std::string &path, const Settings &s, std::string &why) {
    if (path.empty()) {
        why = "the user has no home folder to keep them in";
        return false;
    }
    IniText ini = Ini_New(1);
    if (!ini) {
        why = "out of memory";
        return false;
    }
    // What the file holds beside our keys stays; a file that cannot be read
    // would lose it, so it is left as it is.
    std::string unreadable;
    int code = readFile(ini, path, unreadable);
    if (code < 0 && code != UTIL_NotFound) {
        why = unreadable + ", so it is not overwritten";
        Ini_Dispose(ini);
        return false;
    }
    code = 0;
    for (const Field &f : kFields) {
        bool written = !(f.popup & kWrittenWhenSet) || present(ini, f) ||
                       !(f.text ? s.*f.text == kDefaults.*f.text : s.*f.whole == kDefaults.*f.whole);
        if (code == 0 && written) code = writeField(ini, f, s);
    }
    if (code == 0) code = makeFolders(path) ? Ini_WriteToFile(ini, path.c_str()) : UTIL_AccessDenied;
    Ini_Dispose(ini);
    if (code < 0) why = path + ": cannot be written: " + fileError(code);
    return code >= 0;
}

void toPopup(int panel, const Settings &s, bool withTimeLimit) {
    for (const Field &f : kFields)
        if ((f.popup & kShown) || (withTimeLimit && (f.popup & kShownOnRequest)))
            toControl(panel, f, s);
}

void fromPopup(int panel, Settings &s) { fromControls(panel, s, kReadAtCommit); }

void fromPopupOpened(int panel, Settings &s) { fromControls(panel, s, kReadWhenOpen); }

}  // namespace vantor::settings
