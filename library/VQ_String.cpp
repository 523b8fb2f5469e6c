// VQ_String: the string family - whitespace, characters, index edits, path
// pieces, line ends, HTML, marker replacement, items, numbers and date texts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "vq_internal.h"
#include "vq_text.h"

namespace {

inline unsigned char ub(char c) { return static_cast<unsigned char>(c); }

// Copies a result built aside into the caller's buffer; lets functions whose
// output grows use the same buffer for input and output.
void putResult(const std::string &s, char *dst) { std::memcpy(dst, s.c_str(), s.size() + 1); }

// Index of the last separator in path, or -1.
long lastSeparator(const char *path) {
    long last = -1;
    for (long i = 0; path[i]; ++i)
        if (VQ_InnerIsSep(path[i])) last = i;
    return last;
}

}  // namespace

// ===========================================================================
// Whitespace and trimming
// ===========================================================================

void VQ_LTrim(const char *src, char *dst) {
    while (*src && VQ_InnerIsWS(ub(*src))) ++src;
    std::memmove(dst, src, std::strlen(src) + 1);
}

void VQ_RTrim(const char *src, char *dst) {
    size_t len = std::strlen(src);
    size_t keep = len;
    while (keep > 0 && VQ_InnerIsWS(ub(src[keep - 1]))) --keep;
    std::memmove(dst, src, keep);
    std::memset(dst + keep, 0, len - keep + 1);
}

void VQ_Trim(const char *src, char *dst) {
    VQ_LTrim(src, dst);
    VQ_RTrim(dst, dst);
}

void VQ_WS_to_space(const char *src, char *dst) {
    size_t i = 0;
    for (; src[i]; ++i) dst[i] = VQ_InnerIsWS(ub(src[i])) ? ' ' : src[i];
    dst[i] = '\0';
}

void VQ_Limit_ContWS(const char *src, char *dst, int n) {
    int run = 0;
    size_t out = 0;
    for (size_t i = 0; src[i]; ++i) {
        if (VQ_InnerIsWS(ub(src[i]))) {
            if (run++ >= n) continue;
        } else {
            run = 0;
        }
        dst[out++] = src[i];
    }
    dst[out] = '\0';
}

// ===========================================================================
// Characters
// ===========================================================================

int VQ_str_SrchChar(const char *src, char ch) {
    for (; *src; ++src)
        if (*src == ch) return 1;
    return 0;
}

int VQStr_CountChar(const char *src, char ch) {
    int count = 0;
    for (; *src; ++src) count += *src == ch;
    return count;
}

int VQ_Search_colon(const char *src) { return VQStr_CountChar(src, ':'); }

int VQStr_ReplaceChar(const char *src, char *dst, char from, char to) {
    int count = 0;
    size_t i = 0;
    for (; src[i]; ++i) {
        bool hit = src[i] == from;
        count += hit;
        dst[i] = hit ? to : src[i];
    }
    dst[i] = '\0';
    return count;
}

int VQStr_DelChar_in_String(const char *src, char *dst, char ch) {
    int out = 0;
    for (size_t i = 0; src[i]; ++i)
        if (src[i] != ch) dst[out++] = src[i];
    dst[out] = '\0';
    return out;
}

int VQStr_strnchr(const char *src, char ch, int n) {
    int seen = 0;
    int i = 0;
    for (; src[i]; ++i)
        if (src[i] == ch && ++seen >= n) return i;
    return i;
}

int VQStr_GetString_to_strnchr(const char *src, char *dst, char ch, int n) {
    int len = VQStr_strnchr(src, ch, n);
    std::memmove(dst, src, static_cast<size_t>(len));
    dst[len] = '\0';
    return len;
}

void VQStr_Uppercase(const char *src, char *dst) {
    size_t i = 0;
    for (; src[i]; ++i) dst[i] = (src[i] >= 'a' && src[i] <= 'z') ? static_cast<char>(src[i] - 'a' + 'A') : src[i];
    dst[i] = '\0';
}

void VQStr_Lowercase(const char *src, char *dst) {
    size_t i = 0;
    for (; src[i]; ++i) dst[i] = (src[i] >= 'A' && src[i] <= 'Z') ? static_cast<char>(src[i] - 'A' + 'a') : src[i];
    dst[i] = '\0';
}

int VQStr_isdigit(const char *src) {
    for (; *src; ++src)
        if (!VQ_InnerIsDigit(ub(*src))) return 0;
    return 1;
}

// ===========================================================================
// Editing by index
// ===========================================================================

namespace {
// The range from..to-1 clipped to 0..len.
void clipRange(long len, int &from, int &to) {
    from = static_cast<int>(std::clamp<long>(from, 0, len));
    to = static_cast<int>(std::clamp<long>(to, from, len));
}
}  // namespace

void VQStr_FillChar_for_IndexRange(const char *src, char *dst, char ch, int from, int to) {
    size_t len = std::strlen(src);
    std::memmove(dst, src, len + 1);
    clipRange(static_cast<long>(len), from, to);
    std::memset(dst + from, ch, static_cast<size_t>(to - from));
}

void VQStr_GetString_for_IndexRange(const char *src, char *dst, int from, int to) {
    clipRange(static_cast<long>(std::strlen(src)), from, to);
    std::memmove(dst, src + from, static_cast<size_t>(to - from));
    dst[to - from] = '\0';
}

void VQStr_InsertString(const char *src, char *dst, const char *insert, int pos) {
    constexpr size_t kWork = 1024;  // the result is built here, cut to fit
    std::string work(src);
    if (pos >= 0 && static_cast<size_t>(pos) < work.size()) work.insert(static_cast<size_t>(pos), insert);
    if (work.size() > kWork - 1) work.resize(kWork - 1);
    putResult(work, dst);
}

char *VQ_InsertChar_before_String(char *str, char ch) {
    std::memmove(str + 1, str, std::strlen(str) + 1);
    str[0] = ch;
    return str;
}

// ===========================================================================
// Paths
// ===========================================================================

void VQ_Get_Path(const char *path, char *dst) {
    long sep = lastSeparator(path);
    size_t n = sep < 0 ? std::strlen(path) : static_cast<size_t>(sep);
    std::memmove(dst, path, n);
    dst[n] = '\0';
}

void VQ_GetDirectoryName_Only(const char *path, char *dst) {
    size_t n = static_cast<size_t>(lastSeparator(path) + 1);
    std::memmove(dst, path, n);
    dst[n] = '\0';
}

void VQ_GetDirectoryName_Only2(const char *path, char *dst, int keep) {
    VQ_GetDirectoryName_Only(path, dst);
    if (keep) return;
    size_t n = std::strlen(dst);
    for (int k = 0; k < 2 && n > 0 && VQ_InnerIsSep(dst[n - 1]); ++k) dst[--n] = '\0';
}

char *VQ_Extract_Filename_only(const char *path, char *dst) {
    Extract_Filename_only(path, dst);
    return dst;
}

void VQ_Reduce_Pathname(const char *path, int width, char *dst) {
    std::string p(path);
    long len = static_cast<long>(p.size());
    if (len < 6) {  // too short to hold the drive, the dots and a tail
        putResult(p, dst);
        return;
    }
    long nameLen = len - (lastSeparator(path) + 1);
    long shown = std::max<long>(width, nameLen + 6);
    long tail = std::min(len, shown) - 6;
    putResult(p.substr(0, 3) + "..." + p.substr(static_cast<size_t>(len - tail)), dst);
}

void VQ_Reduce_Pathname2(const char *path, int width, char *dst) {
    std::string p(path);
    size_t w = static_cast<size_t>(std::max(width, 10));
    if (p.size() > w) p = p.substr(0, 7) + "..." + p.substr(p.size() - (w - 10));
    putResult(p, dst);
}

// ===========================================================================
// Line ends and HTML
// ===========================================================================

char *VQ_Conv_String_to_ASCII_Symbol(const char *src, char *dst) {
    std::string out;
    for (; *src; ++src) {
        if (*src == '\n') out += "<LF>";
        else if (*src == '\r') out += "<CR>";
        else out += *src;
    }
    putResult(out, dst);
    return dst;
}

char *VQ_Conv_CRLF_to_LF(const char *src, char *dst) {
    VQStr_DelChar_in_String(src, dst, '\r');
    return dst;
}

int VQ_Del_nl(char *str, int mode) {
    size_t len = std::strlen(str);
    switch (mode) {
        case 2:
            if (len > 0 && str[len - 1] == '\n') {
                str[len - 1] = '\0';
                return 1;
            }
            return 0;
        case 1: {
            char *nl = std::strrchr(str, '\n');
            if (!nl) return 0;
            std::memmove(nl, nl + 1, std::strlen(nl + 1) + 1);
            return 1;
        }
        case 0: {
            int removed = VQStr_CountChar(str, '\n');
            VQStr_DelChar_in_String(str, str, '\n');
            return removed;
        }
        default: return 0;
    }
}

char *VQ_sgets(char *dst, int n, const char *src) {
    long limit = n == -1 ? static_cast<long>(std::strlen(src)) : static_cast<long>(n) - 1;
    long i = 0;
    while (i < limit) {
        char c = src[i];
        dst[i++] = c;
        if (c == '\0') return dst;
        if (c == '\n') break;
    }
    if (limit >= 0) dst[i] = '\0';
    return dst;
}

int VQPHP_htmlentities(int allow_tags, const char *src, char *dst) {
    std::string out;
    for (size_t i = 0; src[i]; ++i) {
        char c = src[i];
        switch (c) {
            case '\n': out += "<BR>"; break;
            case ' ': out += (i >= 2 && src[i - 1] == ' ') ? "&nbsp;" : " "; break;
            case '"': out += "&quot;"; break;
            case '&': out += "&amp;"; break;
            case '\'': out += "&#039;"; break;
            case '>': out += "&gt;"; break;
            case '<': {
                const char *close = std::strchr(src + i + 1, '>');
                bool asTag = allow_tags && close && src[i + 1] != ' ' && src[i + 1] != '\n';
                if (!asTag) {
                    out += "&lt;";
                    break;
                }
                size_t end = static_cast<size_t>(close - src);
                out.append(src + i, end - i + 1);
                i = end;
                break;
            }
            default: out += c;
        }
    }
    putResult(out, dst);
    return 1;
}
