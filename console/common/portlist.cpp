#include "portlist.hpp"

#include <errno.h>

#include <algorithm>
#include <cstdio>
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

}  // namespace vantor
