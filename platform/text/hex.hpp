// Hexadecimal digits read as a number, for the escapes of the files and
// addresses the platform reads (\xHH, %HH, \uHHHH).
#pragma once

#include <charconv>
#include <string_view>
#include <system_error>

namespace rte {

// `digits`, all of it, as a number: false for anything else (no digit, a
// sign, a prefix, a blank, a value too large for T).
template <typename T>
bool fromHex(std::string_view digits, T &out) {
    const char *end = digits.data() + digits.size();
    auto [stop, ec] = std::from_chars(digits.data(), end, out, 16);
    return !digits.empty() && ec == std::errc() && stop == end;
}

}  // namespace rte
