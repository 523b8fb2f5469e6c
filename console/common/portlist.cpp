#include "portlist.hpp"

#include <errno.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "addresses.hpp"
#include "text.hpp"

namespace vantor {

std::vector<RS232Device> presentDevices() {
    std::vector<RS232Device> found(16);
    int count = GetRS232Devices(found.data(), static_cast<int>(found.size()));
    if (count > static_cast<int>(found.size())) {
        found.resize(static_cast<size_t>(count));
        count = GetRS232Devices(found.data(), count);
    }
    found.resize(static_cast<size_t>(std::clamp(count, 0, static_cast<int>(found.size()))));
    // A place the serial layer passed over is named on stderr, so that a
    // device missing from the list has its reason; the list itself stays
    // as it is for scripts.
    char note[1024] = "";
    if (GetRS232ErrorReason(note, sizeof note) > 0)
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, printable(note).c_str());
    return found;
}

std::vector<RS232Device> usedAddresses(std::string *problem) {
    std::string why;
    std::vector<RS232Device> found;
    for (const std::string &address : addresses::load(addresses::defaultPath(), why)) {
        RS232Device d{};
        std::snprintf(d.path, sizeof d.path, "%s", address.c_str());
        constexpr size_t kRoom = sizeof d.label - 1;
        std::string label = address.size() <= kRoom ? address : "..." + address.substr(address.size() - (kRoom - 3));
        std::snprintf(d.label, sizeof d.label, "%s", label.c_str());
        std::snprintf(d.description, sizeof d.description, "%s", addresses::describe(addresses::kindOf(address)));
        found.push_back(d);
    }
    if (problem) *problem = why;
    else if (!why.empty()) std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, printable(why).c_str());
    return found;
}

bool brokerGateways(const std::string &broker, const std::string &prefix, std::vector<RS232Device> &out,
                    std::string &why) {
    // Room for a large site at once: each asking is a connection to the broker.
    std::vector<RS232Device> found(256);
    int n = GetRS232Gateways(broker.c_str(), prefix.c_str(), found.data(), static_cast<int>(found.size()));
    // More than there was room for: asked again with room for all.
    if (n > static_cast<int>(found.size())) {
        found.resize(static_cast<size_t>(n));
        n = GetRS232Gateways(broker.c_str(), prefix.c_str(), found.data(), n);
    }
    if (n < 0) {
        char reason[512] = "";
        GetRS232ErrorReason(reason, sizeof reason);
        why = reason;
        return false;
    }
    found.resize(std::min(static_cast<size_t>(n), found.size()));
    out.insert(out.end(), found.begin(), found.end());
    return true;
}

void addUnlisted(std::vector<RS232Device> &list, const std::vector<RS232Device> &more, size_t most) {
    for (const RS232Device &d : more) {
        if (list.size() >= most) return;
        bool listed = false;
        for (const RS232Device &e : list) listed = listed || std::strcmp(e.path, d.path) == 0;
        if (!listed) list.push_back(d);
    }
}

}  // namespace vantor
