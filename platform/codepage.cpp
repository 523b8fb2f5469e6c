/*
 * Converts text between CP949 and UTF-8 through iconv, as whole strings for C++ callers and into a
 * supplied buffer for C callers. The string functions put a question mark for a byte that cannot
 * be converted and go on, while the validity check and the C functions stop there and report
 * failure.
 */
#include "codepage.hpp"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "rte.h"

namespace rte {

namespace {

// Converts with iconv; undecodable input is replaced byte by byte.
bool convert(const char *to, const char *from, const std::string &in, std::string &out,
             bool stopOnError) {
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Without a converter the input is handed on unchanged, and toUtf8 and toCp949 return it
        // as it is.
        out = in;
        return false;
    }
    bool ok = true;
    std::string src = in;
    char *ip = src.data();
    size_t il = src.size();
    char buf[1024];
    while (il > 0) {
        char *op = buf;
        size_t ol = sizeof buf;
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        out.append(buf, op - buf);
        if (r == static_cast<size_t>(-1)) {
            // A full buffer is no error: ip and il already stand past the converted part, so the
            // loop goes on from there.
            if (errno == E2BIG) continue;
            ok = false;
            if (stopOnError) break;
            out.push_back('?');
            // Skip one byte of a bad sequence and start afresh.
            ++ip;
            --il;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return ok;
}

}  // namespace

std::string toUtf8(const std::string &cp949) {
    std::string out;
    convert("UTF-8", "CP949", cp949, out, false);
    return out;
}

std::string toCp949(const std::string &utf8) {
    std::string out;
    convert("CP949", "UTF-8", utf8, out, false);
    return out;
}

bool validCp949(const std::string &cp949) {
    std::string out;
    return convert("UTF-8", "CP949", cp949, out, true);
}

}  // namespace rte

namespace {
// Returns -1 on failure, the full length without a buffer, else the bytes copied, terminator not
// counted: 6 bytes into a dstSize of 4 copy 3 and return 3.
int copyOut(bool ok, const std::string &s, char *dst, size_t dstSize) {
    if (!ok) return -1;
    if (dst && dstSize) {
        size_t n = s.size() < dstSize - 1 ? s.size() : dstSize - 1;
        std::memcpy(dst, s.data(), n);
        dst[n] = 0;
        return static_cast<int>(n);
    }
    return static_cast<int>(s.size());
}
}  // namespace

extern "C" int RTE_Utf8ToCp949(const char *utf8, char *dst, size_t dstSize) {
    if (!utf8) return -1;
    std::string out;
    bool ok = rte::convert("CP949", "UTF-8", utf8, out, true);
    return copyOut(ok, out, dst, dstSize);
}

extern "C" int RTE_Cp949ToUtf8(const char *cp949, char *dst, size_t dstSize) {
    if (!cp949) return -1;
    std::string out;
    bool ok = rte::convert("UTF-8", "CP949", cp949, out, true);
    return copyOut(ok, out, dst, dstSize);
}
