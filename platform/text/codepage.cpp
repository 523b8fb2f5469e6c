#include "text/codepage.hpp"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "rte.h"
#include "text/copy.hpp"
#include "core/guarded.hpp"

namespace rte {

namespace {

// Encodings whose first 128 codes are ASCII's, each in one byte.
bool keepsAscii(const char *encoding) { return !std::strcmp(encoding, "UTF-8") || !std::strcmp(encoding, "CP949"); }

bool isAscii(const std::string &s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// The converter from one encoding to another, opened at its first use and
// kept for the thread: opening one costs more than most conversions. Null
// when iconv does not know the pair.
iconv_t converter(const char *to, const char *from) {
    struct Converter {
        std::string to, from;
        iconv_t cd;
    };
    struct Open {
        std::vector<Converter> converters;
        ~Open() {
            for (auto &c : converters) iconv_close(c.cd);
        }
    };
    thread_local Open open;
    for (auto &c : open.converters)
        if (c.to == to && c.from == from) {
            iconv(c.cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
            return c.cd;
        }
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    open.converters.push_back({to, from, cd});
    return cd;
}

}  // namespace

bool convertText(const char *to, const char *from, const std::string &in, std::string &out,
                 const char *replacement) {
    out.clear();
    // Most texts are plain ASCII, the same bytes in either encoding.
    if (keepsAscii(to) && keepsAscii(from) && isAscii(in)) {
        out = in;
        return true;
    }
    iconv_t cd = converter(to, from);
    if (!cd) {
        out = in;
        return false;
    }
    bool ok = true;
    std::string src = in;
    char *ip = src.data();
    size_t il = src.size();
    char buf[4096];
    while (il > 0) {
        char *op = buf;
        size_t ol = sizeof buf;
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        out.append(buf, op - buf);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ, or EINVAL for a sequence cut off by the end of the text.
            ok = false;
            if (!replacement) break;
            out += replacement;
            // Skip one byte of the bad sequence and start afresh.
            ++ip;
            --il;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return ok;
}

std::string toUtf8(const std::string &cp949) {
    std::string out;
    convertText("UTF-8", "CP949", cp949, out, "?");
    return out;
}

std::string toCp949(const std::string &utf8) {
    std::string out;
    convertText("CP949", "UTF-8", utf8, out, "?");
    return out;
}

}  // namespace rte

namespace {
// Converts NUL-terminated text into the caller's buffer: the length of the
// result (what it would be when dst is null or dstSize 0), or -1.
int convertInto(const char *to, const char *from, const char *text, char *dst, size_t dstSize) {
    return rte::guarded([&]() -> int {
        if (!text) return -1;
        std::string out;
        if (!rte::convertText(to, from, text, out, nullptr)) return -1;
        if (!dst || !dstSize) return static_cast<int>(out.size());
        return static_cast<int>(rte::copyText(out, dst, dstSize));
    }, -1);
}
}  // namespace

extern "C" int RTE_Utf8ToCp949(const char *utf8, char *dst, size_t dstSize) noexcept {
    return convertInto("CP949", "UTF-8", utf8, dst, dstSize);
}

extern "C" int RTE_Cp949ToUtf8(const char *cp949, char *dst, size_t dstSize) noexcept {
    return convertInto("UTF-8", "CP949", cp949, dst, dstSize);
}
