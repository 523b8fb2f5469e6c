// The network adapters, read from the interface list of getifaddrs.
#include "adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "text/copy.hpp"
#include "core/guarded.hpp"

namespace {

std::string dotted(const sockaddr *sa) {
    char buf[INET_ADDRSTRLEN] = "0.0.0.0";
    if (sa && sa->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(sa)->sin_addr, buf, sizeof buf);
    return buf;
}

// Records with their next pointers still unset, in interface order.
bool readAdapters(std::vector<AdapterInfo> &out) {
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    for (ifaddrs *a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
        if (a->ifa_flags & IFF_LOOPBACK) continue;
        const auto *ll = reinterpret_cast<const sockaddr_ll *>(a->ifa_addr);
        size_t len = std::min<size_t>(ll->sll_halen, ADAPTER_ADDRESS_LEN);
        if (std::all_of(ll->sll_addr, ll->sll_addr + len, [](unsigned char b) { return b == 0; }))
            continue;  // no hardware address (also when len is 0)
        AdapterInfo info{};
        info.index = static_cast<unsigned int>(ll->sll_ifindex);
        rte::copyText(a->ifa_name, info.name, sizeof info.name);
        info.addressLength = static_cast<unsigned int>(len);
        std::memcpy(info.address, ll->sll_addr, len);
        // Stays in place for an adapter that the IPv4 pass below finds no address for.
        rte::copyText("0.0.0.0", info.ipAddress, sizeof info.ipAddress);
        rte::copyText("0.0.0.0", info.ipMask, sizeof info.ipMask);
        out.push_back(info);
    }
    // The first IPv4 address of each adapter. An address of an alias
    // carries the alias label ("eth0:1") as its name.
    for (AdapterInfo &info : out)
        for (ifaddrs *a = list; a; a = a->ifa_next) {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
            std::string name = a->ifa_name;
            // "eth0:1" is cut at position 4 to "eth0"; without a colon, find gives npos and the
            // whole name stays.
            name = name.substr(0, name.find(':'));
            if (name != info.name) continue;
            rte::copyText(dotted(a->ifa_addr), info.ipAddress, sizeof info.ipAddress);
            rte::copyText(dotted(a->ifa_netmask), info.ipMask, sizeof info.ipMask);
            break;
        }
    // Both passes read from the list, so it can be freed only here.
    freeifaddrs(list);
    std::stable_sort(out.begin(), out.end(),
                     [](const AdapterInfo &x, const AdapterInfo &y) { return x.index < y.index; });
    return true;
}

}  // namespace

// Meant to be called twice: a null info or too small a size stores the bytes needed in *size and
// returns ADAPTERS_BufferOverflow, and the next call passes an array that large. With no adapters,
// *size is left alone.
extern "C" unsigned long GetAdaptersInfo(AdapterInfo *info, unsigned long *size) noexcept {
    if (!size) return ADAPTERS_InvalidParameter;
    std::vector<AdapterInfo> adapters;
    if (!rte::guarded([&] { return readAdapters(adapters); }, false)) return ADAPTERS_NotSupported;
    if (adapters.empty()) return ADAPTERS_NoData;
    const unsigned long needed = adapters.size() * sizeof(AdapterInfo);
    if (!info || *size < needed) {
        *size = needed;
        return ADAPTERS_BufferOverflow;
    }
    for (size_t i = 0; i < adapters.size(); ++i) {
        info[i] = adapters[i];
        // The links point into the caller's own array, so they hold only while it stays where it
        // is. With two adapters, info[0].next is &info[1] and info[1].next is null.
        info[i].next = i + 1 < adapters.size() ? &info[i + 1] : nullptr;
    }
    return ADAPTERS_NoError;
}
