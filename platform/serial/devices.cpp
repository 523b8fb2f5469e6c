// The item source "serial_ports": the serial devices present when a panel
// loads, each with a port number 1 to 8, for a port selector.
//
// Offered, in this order and once each: links in the temporary directory
// that lead to a pseudo-terminal (a gateway simulator publishes itself so),
// the adapters under /dev/serial/by-id (by that name when it fits a device
// name buffer, else by the kernel's name), the other /dev/ttyUSB* and
// /dev/ttyACM*, and the /dev/ttyS* that have a port behind them (the kernel
// makes many that have none).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/itemsource.hpp"

namespace rte {

namespace {

constexpr size_t kMaxPorts = 8;
// The console keeps a device name in 30 bytes with its terminating zero.
constexpr size_t kMaxLabel = 29;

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

bool hasPortBehind(const std::string &ttyName) {
    std::ifstream f("/sys/class/tty/" + ttyName + "/type");
    int type = 0;
    return f >> type && type != 0;
}

class Listing {
public:
    void add(const std::string &label, const std::string &device) {
        if (names_.size() >= kMaxPorts || label.size() > kMaxLabel) return;
        std::string real = realPath(device);
        if (real.empty() || !isCharDevice(real) || !seen_.insert(real).second) return;
        names_.push_back(label);
    }
    const std::vector<std::string> &names() const { return names_; }

private:
    std::vector<std::string> names_;
    std::set<std::string> seen_;
};

void addSimulatorLinks(Listing &l) {
    std::vector<std::string> dirs{"/tmp"};
    if (const char *t = std::getenv("TMPDIR"); t && *t && realPath(t) != "/tmp") dirs.insert(dirs.begin(), t);
    for (const std::string &dir : dirs) {
        std::vector<std::string> names = entries(dir);
        std::sort(names.begin(), names.end());
        for (const std::string &n : names) {
            std::string path = dir + "/" + n;
            struct stat st {};
            if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
            if (realPath(path).rfind("/dev/pts/", 0) == 0) l.add(path, path);
        }
    }
}

void addAdapters(Listing &l) {
    const std::string byId = "/dev/serial/by-id";
    std::vector<std::string> ids = entries(byId);
    std::sort(ids.begin(), ids.end());
    for (const std::string &n : ids) {
        std::string path = byId + "/" + n;
        l.add(path.size() <= kMaxLabel ? path : realPath(path), path);
    }
    std::vector<std::string> devs;
    for (const std::string &n : entries("/dev"))
        if (n.rfind("ttyUSB", 0) == 0 || n.rfind("ttyACM", 0) == 0) devs.push_back(n);
    std::sort(devs.begin(), devs.end(), naturalLess);
    for (const std::string &n : devs) l.add("/dev/" + n, "/dev/" + n);
}

void addBuiltInPorts(Listing &l) {
    std::vector<std::string> devs;
    for (const std::string &n : entries("/dev"))
        if (n.rfind("ttyS", 0) == 0 && n.size() > 4 && hasPortBehind(n)) devs.push_back(n);
    std::sort(devs.begin(), devs.end(), naturalLess);
    for (const std::string &n : devs) l.add("/dev/" + n, "/dev/" + n);
}

std::vector<Item> serialPorts(int dataType) {
    Listing l;
    addSimulatorLinks(l);
    addAdapters(l);
    addBuiltInPorts(l);
    std::vector<Item> items;
    for (size_t i = 0; i < l.names().size(); ++i)
        items.push_back({l.names()[i], Value::ofInt(static_cast<long long>(i + 1)).as(dataType)});
    return items;
}

const bool g_registered = (registerItemSource("serial_ports", serialPorts), true);

}  // namespace

}  // namespace rte
