// Wide-character text files: 16-bit units stored low byte first, and the
// marker replacement over such files.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "vq_internal.hpp"
#include "widechar.h"

namespace {

// Units a single write of VQ_fputs_w_Temp carries at most.
constexpr size_t kMaxPutsUnits = 1024;

using Units = std::vector<unsigned short>;

// Either slash separates path parts.
FILE *openPath(const char *path, const char *mode) {
    std::string p = path;
    for (char &c : p)
        if (c == '\\') c = '/';
    return std::fopen(p.c_str(), mode);
}

Units widened(const char *text) {
    Units u(std::strlen(text) + 1);
    VQ_strcpy_w_Temp(u.data(), text);
    u.pop_back();
    return u;
}

// Units of the source file, with room to read again the units behind the
// first one of a failed partial match.
class UnitReader {
public:
    explicit UnitReader(FILE *fp) : fp_(fp) {}
    int next() {
        if (again_.empty()) return VQ_fgetc_w(fp_);
        int u = again_.back();
        again_.pop_back();
        return u;
    }
    // The units matched[1 ..] and then last are read again, in that order,
    // before anything still waiting to be read again.
    void rewind(const std::vector<int> &matched, int last) {
        again_.push_back(last);
        for (size_t i = matched.size(); i-- > 1;) again_.push_back(matched[i]);
    }

private:
    FILE *fp_;
    std::vector<int> again_;  // read from the back
};

// Streams src to dst, replacing the first marker pair. Returns 1 when a
// replacement was written, else 0.
int replaceFirstPair(FILE *in, FILE *out, const char *start, const char *end,
                     const char *replacement, unsigned int flags) {
    const Units startUnits = widened(start);
    const Units endUnits = widened(end);
    UnitReader reader(in);
    const Units *pattern = &startUnits;
    std::vector<int> matched;
    bool inside = false;
    bool done = false;
    int u;
    while ((u = reader.next()) != -1) {
        if (done) {
            VQ_fputc_w(u, out);
            continue;
        }
        if (!pattern->empty() && static_cast<unsigned short>(u) == (*pattern)[matched.size()]) {
            matched.push_back(u);
            if (matched.size() < pattern->size()) continue;
            matched.clear();
            if (!inside) {
                inside = true;
                if (flags & 2) VQ_fputs_w_Temp(start, out);
                if (endUnits.empty()) {
                    VQ_fputs_w_Temp(replacement, out);
                    done = true;
                } else {
                    pattern = &endUnits;
                }
            } else {
                VQ_fputs_w_Temp(replacement, out);
                if (flags & 1) VQ_fputs_w_Temp(end, out);
                done = true;
            }
            continue;
        }
        if (matched.empty()) {
            if (!inside) VQ_fputc_w(u, out);
            continue;
        }
        // A failed partial match: its first unit stands (outside a pair);
        // scanning resumes with the unit behind it.
        if (!inside) VQ_fputc_w(matched[0], out);
        reader.rewind(matched, u);
        matched.clear();
    }
    if (!inside)
        for (int m : matched) VQ_fputc_w(m, out);
    return done ? 1 : 0;
}

}  // namespace

extern "C" {

int VQ_fgetc_w(FILE *fp) noexcept {
    int lo = std::fgetc(fp);
    if (lo == EOF) return -1;
    int hi = std::fgetc(fp);
    if (hi == EOF) return -1;
    return static_cast<short>(static_cast<unsigned short>(lo | hi << 8));
}

int VQ_fputc_w(int unit, FILE *fp) noexcept {
    if (std::fputc(unit & 0xFF, fp) == EOF || std::fputc((unit >> 8) & 0xFF, fp) == EOF)
        return -1;
    return unit;
}

void VQ_strcpy_w_Temp(unsigned short *dst, const char *src) noexcept {
    size_t i = 0;
    for (; src[i]; ++i) dst[i] = static_cast<unsigned short>(static_cast<signed char>(src[i]));
    dst[i] = 0;
}

int VQ_fputs_w_Temp(const char *text, FILE *fp) noexcept {
    const int length = static_cast<int>(std::strlen(text));
    if (length == 0) return 0;
    int needed = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, length, nullptr, 0);
    if (needed <= 0) return 0;
    Units units;
    VQ_InnerGuarded([&] { units.resize(static_cast<size_t>(needed)); });
    MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, length, units.data(), needed);
    const size_t n = units.size() < kMaxPutsUnits ? units.size() : kMaxPutsUnits;
    for (size_t i = 0; i < n; ++i)
        if (VQ_fputc_w(units[i], fp) == -1) return -1;
    return static_cast<int>(n);
}

int VQ_ReplaceString_in_File_w(const char *src, const char *startMarker, const char *endMarker,
                               const char *replacement, const char *dst, unsigned int flags) noexcept {
    return VQ_InnerGuarded([&]() -> int {
        FILE *in = openPath(src, "rb");
        if (!in) return -1;
        FILE *out = openPath(dst, "wb");
        if (!out) {
            std::fclose(in);
            return -2;
        }
        int result = replaceFirstPair(in, out, startMarker, endMarker, replacement, flags);
        bool readFailed = std::ferror(in) != 0;
        std::fclose(in);
        bool writeFailed = std::ferror(out) != 0;
        if (std::fclose(out) != 0) writeFailed = true;
        if (readFailed) return -1;
        if (writeFailed) return -2;
        return result;
    });
}

}  // extern "C"
