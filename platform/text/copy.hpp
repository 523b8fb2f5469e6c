// Text handed out into a caller's buffer.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace rte {

// Copies at most cap - 1 bytes of s and a NUL into dst; nothing when dst is
// null or cap is 0. Returns the bytes copied (the NUL not counted).
inline size_t copyText(std::string_view s, char *dst, size_t cap) {
    if (!dst || cap == 0) return 0;
    size_t n = s.size() < cap - 1 ? s.size() : cap - 1;
    std::memcpy(dst, s.data(), n);
    dst[n] = '\0';
    return n;
}

}  // namespace rte
