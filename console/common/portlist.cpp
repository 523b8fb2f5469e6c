#include "portlist.hpp"

#include <algorithm>

namespace vantor {

std::vector<RS232Device> presentDevices() {
    std::vector<RS232Device> found(16);
    int count = GetRS232Devices(found.data(), static_cast<int>(found.size()));
    if (count > static_cast<int>(found.size())) {
        found.resize(static_cast<size_t>(count));
        count = GetRS232Devices(found.data(), count);
    }
    found.resize(static_cast<size_t>(std::clamp(count, 0, static_cast<int>(found.size()))));
    return found;
}

}  // namespace vantor
