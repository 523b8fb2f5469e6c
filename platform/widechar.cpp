// Byte code pages to UTF-16 units, through iconv.
#include "widechar.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Converts CP949 or UTF-8 bytes to UTF-16 units behind a MultiByteToWideChar call. The arguments
// are checked first, then toUnits converts the whole text into a vector, and only a complete
// result that fits is copied out. Zero reports every failure.
const char *iconvName(unsigned int codePage) {
    switch (codePage) {
    case CP_ACP:
    case CP_949: return "CP949";
    case CP_UTF8: return "UTF-8";
    default: return nullptr;
    }
}

// The whole text as units; false on an invalid sequence when strict.
bool toUnits(const char *from, const char *src, size_t n, bool strict,
             std::vector<unsigned short> &units) {
    // Naming the byte order keeps iconv from putting a byte order mark before the text.
    iconv_t cd = iconv_open("UTF-16LE", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::vector<char> in(src, src + n);
    char *ip = in.data();
    size_t il = n;
    char buf[4096];
    bool ok = true;
    while (il > 0) {
        char *op = buf;
        size_t ol = sizeof buf;
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        // Output is taken before the error check, so units converted ahead of a bad byte are kept.
        // Bytes 00 AC join to 0xAC00.
        for (char *p = buf; p + 1 < op; p += 2)
            units.push_back(static_cast<unsigned short>(static_cast<unsigned char>(p[0]) |
                                                        static_cast<unsigned char>(p[1]) << 8));
        // A full buffer is no error: iconv has advanced ip and il, so the next round resumes
        // there.
        if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // EILSEQ, or EINVAL for a sequence cut off by the end of the text.
        if (strict) {
            ok = false;
            break;
        }
        // Each skipped byte yields one replacement unit: UTF-8 bytes 41 FF 42 become 0041 FFFD
        // 0042.
        units.push_back(0xFFFD);
        ++ip;
        --il;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return ok;
}

}  // namespace

extern "C" int MultiByteToWideChar(unsigned int codePage, unsigned long flags, const char *src,
                                   int srcLength, unsigned short *dst, int dstUnits) {
    const char *from = iconvName(codePage);
    if (!from || (flags & ~static_cast<unsigned long>(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) ||
        !src || srcLength == 0 || srcLength < -1 || dstUnits < 0 || (dstUnits > 0 && !dst))
        return 0;
    // With -1 the terminator is converted and counted too, so "ab" returns 3.
    size_t n = srcLength == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLength);
    std::vector<unsigned short> units;
    try {
        if (!toUnits(from, src, n, flags & MB_ERR_INVALID_CHARS, units)) return 0;
    } catch (...) {
        return 0;
    }
    // A zero dstUnits asks for the needed size, in units rather than characters.
    if (dstUnits == 0) return static_cast<int>(units.size());
    if (units.size() > static_cast<size_t>(dstUnits)) return 0;
    std::memcpy(dst, units.data(), units.size() * sizeof(unsigned short));
    return static_cast<int>(units.size());
}
