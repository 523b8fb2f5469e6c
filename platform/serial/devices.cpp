// The serial devices present right now, each with a short label and a
// description an operator can tell two adapters apart by; the folder where
// this user's simulated devices are published; and the item source
// "serial_ports" that offers the devices to a port selector.
//
// Offered, in this order and once each: links in this user's private link
// folder that lead to a pseudo-terminal (a gateway simulator publishes itself
// so), the adapters under /dev/serial/by-id, the other /dev/ttyUSB* and
// /dev/ttyACM*, and the /dev/ttyS* that have a port behind them (the kernel
// makes many that have none). Links anywhere else (another user's in /tmp,
// say) are never offered.
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/itemsource.hpp"
#include "text/copy.hpp"
#include "serial/escape.hpp"
#include "serial/port.hpp"

namespace rte::serial {

namespace {

// A port selector numbers its devices 1 to 8.
constexpr size_t kMaxPorts = 8;
constexpr size_t kMaxLabel = sizeof(RS232Device{}.label) - 1;

std::vector<std::string> entries(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

// Names with a number at the end sort by that number: ttyS2 before ttyS10.
bool naturalLess(const std::string &a, const std::string &b) {
    auto split = [](const std::string &s) {
        size_t i = s.size();
        while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') --i;
        long n = i < s.size() ? std::atol(s.c_str() + i) : -1;
        return std::make_pair(s.substr(0, i), n);
    };
    return split(a) < split(b);
}

std::string realPath(const std::string &path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

bool isCharDevice(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// A sysfs attribute's text without its closing line feed. A device names
// itself as it likes: a string may hold line feeds, tabs or escapes, kept
// here and escaped where the listing is made.
std::string attribute(const std::string &file) {
    std::ifstream f(file, std::ios::binary);
    char buf[1024];
    f.read(buf, sizeof buf);
    std::string s(buf, static_cast<size_t>(f.gcount()));
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

bool hasPortBehind(const std::string &ttyName) {
    std::ifstream f("/sys/class/tty/" + ttyName + "/type");
    int type = 0;
    return f >> type && type != 0;
}

// Maker, product, ids and serial number of the USB device behind a tty, from
// sysfs: the nearest folder above the tty's device that has an idVendor.
std::string usbDescription(const std::string &ttyName) {
    std::string dir = realPath("/sys/class/tty/" + ttyName + "/device");
    while (!dir.empty() && dir != "/sys" && dir != "/") {
        if (access((dir + "/idVendor").c_str(), R_OK) == 0) {
            std::string text;
            auto add = [&text](const std::string &part) {
                if (part.empty()) return;
                if (!text.empty()) text += ' ';
                text += part;
            };
            add(attribute(dir + "/manufacturer"));
            add(attribute(dir + "/product"));
            add("(" + attribute(dir + "/idVendor") + ":" + attribute(dir + "/idProduct") + ")");
            if (std::string serial = attribute(dir + "/serial"); !serial.empty()) add("serial " + serial);
            return text;
        }
        dir = dir.substr(0, dir.rfind('/'));
    }
    return "USB serial adapter";
}

class Listing {
public:
    // `device` is what to open, kept as it is; the label is `device` when it
    // fits, else the kernel's name of the device, and the description then
    // names `device`. Label and description are escaped (escapeText): a
    // name may hold anything but a slash and a zero.
    void add(const std::string &device, std::string description) {
        std::string real = realPath(device);
        if (real.empty() || !isCharDevice(real) || !seen_.insert(real).second) return;
        if (device.size() >= sizeof(RS232Device{}.path)) return;
        RS232Device d{};
        rte::copyText(device, d.path, sizeof d.path);
        std::string shown = escapeText(device);
        bool fits = shown.size() <= kMaxLabel;
        if (!fits) description += (description.empty() ? "" : ", ") + device;
        rte::copyText(fits ? shown : escapeText(real, kMaxLabel), d.label, sizeof d.label);
        rte::copyText(escapeText(description, sizeof d.description - 1), d.description, sizeof d.description);
        list_.push_back(d);
    }
    std::vector<RS232Device> list_;

private:
    std::set<std::string> seen_;
};

bool isPrivateFolder(const std::string &dir, std::string &why);

void addSimulatorLinks(Listing &l, std::string &note) {
    std::string dir;
    if (linkFolder(dir, false) != 0) {
        // A folder that is not there has nothing to offer; one that is
        // there and may not be trusted is passed over with a word.
        struct stat st {};
        std::string why;
        if (lstat(dir.c_str(), &st) == 0 && !isPrivateFolder(dir, why)) note = why + "; its links are not offered";
        return;
    }
    std::vector<std::string> names = entries(dir);
    std::sort(names.begin(), names.end());
    for (const std::string &n : names) {
        std::string path = dir + "/" + n;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
        if (realPath(path).rfind("/dev/pts/", 0) == 0) l.add(path, "gateway simulator");
    }
}

void addAdapters(Listing &l) {
    const std::string byId = "/dev/serial/by-id";
    std::vector<std::string> ids = entries(byId);
    std::sort(ids.begin(), ids.end());
    for (const std::string &n : ids) {
        std::string path = byId + "/" + n;
        std::string real = realPath(path);
        // A by-id name is mostly too long for a label: the kernel's name
        // is the label then, and the by-id name goes into the description.
        if (!real.empty()) l.add(path, usbDescription(real.substr(real.rfind('/') + 1)));
    }
    std::vector<std::string> devs;
    for (const std::string &n : entries("/dev"))
        if (n.rfind("ttyUSB", 0) == 0 || n.rfind("ttyACM", 0) == 0) devs.push_back(n);
    std::sort(devs.begin(), devs.end(), naturalLess);
    for (const std::string &n : devs) l.add("/dev/" + n, usbDescription(n));
}

void addBuiltInPorts(Listing &l) {
    std::vector<std::string> devs;
    for (const std::string &n : entries("/dev"))
        if (n.rfind("ttyS", 0) == 0 && n.size() > 4 && hasPortBehind(n)) devs.push_back(n);
    std::sort(devs.begin(), devs.end(), naturalLess);
    for (const std::string &n : devs) l.add("/dev/" + n, "built-in serial port");
}

std::vector<Item> serialPorts(int dataType) {
    std::string note;
    std::vector<RS232Device> found = listDevices(note);
    std::vector<Item> items;
    for (size_t i = 0; i < found.size() && i < kMaxPorts; ++i)
        items.push_back({found[i].label, Value::ofInt(static_cast<long long>(i + 1)).as(dataType)});
    return items;
}

const bool g_registered = (registerItemSource("serial_ports", serialPorts), true);

// A folder that only this user can reach: a real folder (not a link), ours,
// with no rights for group or others. Otherwise `why` says what it is.
bool isPrivateFolder(const std::string &dir, std::string &why) {
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) {
        why = escapeText(dir) + ": " + std::strerror(errno);
        return false;
    }
    std::string found;
    if (!S_ISDIR(st.st_mode)) {
        found = S_ISLNK(st.st_mode) ? "a link" : "not a folder";
    } else if (st.st_uid != getuid()) {
        const passwd *u = getpwuid(st.st_uid);
        found = "owned by " + (u ? escapeText(u->pw_name) : "uid " + std::to_string(st.st_uid));
    } else if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        found = std::string("mode ") + mode;
    } else {
        return true;
    }
    why = escapeText(dir) + ": not a private folder of this user (" + found +
          "; it must be a folder of the user's own, mode 0700)";
    return false;
}

}  // namespace

std::vector<RS232Device> listDevices(std::string &note) {
    note.clear();
    Listing l;
    addSimulatorLinks(l, note);
    addAdapters(l);
    addBuiltInPorts(l);
    return l.list_;
}

int linkFolder(std::string &dir, bool create) {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && runtime[0] == '/') {
        dir = std::string(runtime) + "/vantor";
    } else {
        const char *tmp = std::getenv("TMPDIR");
        dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantor-" + std::to_string(getuid());
    }
    if (create && mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return reportSystemError(dir, "cannot make the link folder", errno);
    std::string why;
    if (!isPrivateFolder(dir, why)) {
        if (create) setReason(why);
        return RS232_CannotOpen;
    }
    return 0;
}

}  // namespace rte::serial
