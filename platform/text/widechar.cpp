// Byte code pages to UTF-16 units, through iconv.
#include "widechar.h"

#include <cstring>
#include <string>
#include <vector>

#include "text/codepage.hpp"
#include "core/guarded.hpp"

namespace {

const char *iconvName(unsigned int codePage) {
    switch (codePage) {
    case CP_ACP:
    case CP_949: return "CP949";
    case CP_UTF8: return "UTF-8";
    default: return nullptr;
    }
}

// The whole text as units; false on an invalid sequence when strict
// (otherwise each bad byte becomes U+FFFD).
bool toUnits(const char *from, const char *src, size_t n, bool strict,
             std::vector<unsigned short> &units) {
    std::string bytes;
    // convertText appends this to its output as it stands, so it has to be in UTF-16LE already.
    const char *replacement = strict ? nullptr : "\xFD\xFF";  // U+FFFD, little-endian
    if (!rte::convertText("UTF-16LE", from, std::string(src, n), bytes, replacement) && strict)
        return false;
    // Low byte first: 00 AC becomes 0xAC00. An odd last byte is left out.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<unsigned short>(static_cast<unsigned char>(bytes[i]) |
                                                    static_cast<unsigned char>(bytes[i + 1]) << 8));
    return true;
}

}  // namespace

extern "C" int MultiByteToWideChar(unsigned int codePage, unsigned long flags, const char *src,
                                   int srcLength, unsigned short *dst, int dstUnits) noexcept {
    const char *from = iconvName(codePage);
    // Only the two listed flags are accepted, and -1 is the one negative length, for text that
    // ends in a NUL.
    if (!from || (flags & ~static_cast<unsigned long>(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) ||
        !src || srcLength == 0 || srcLength < -1 || dstUnits < 0 || (dstUnits > 0 && !dst))
        return 0;
    // With -1 the NUL is converted and counted too: "AB" gives 3 units, but 2 when the length is
    // given as 2.
    size_t n = srcLength == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLength);
    std::vector<unsigned short> units;
    if (!rte::guarded([&] { return toUnits(from, src, n, flags & MB_ERR_INVALID_CHARS, units); }, false))
        return 0;
    // A dstUnits of 0 asks for the size needed and writes nothing.
    if (dstUnits == 0) return static_cast<int>(units.size());
    // A result that does not fit is not cut short: dst stays untouched and the call returns 0.
    if (units.size() > static_cast<size_t>(dstUnits)) return 0;
    std::memcpy(dst, units.data(), units.size() * sizeof(unsigned short));
    return static_cast<int>(units.size());
}
