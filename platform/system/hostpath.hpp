// Paths as the host opens them: both '/' and '\' separate parts on input,
// the host wants '/'. Header-only, so that the utility library can share it.
#pragma once

#include <algorithm>
#include <string>

namespace rte {

inline std::string hostPath(std::string p) {
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

inline std::string hostPath(const char *p) { return hostPath(std::string(p ? p : "")); }

}  // namespace rte
