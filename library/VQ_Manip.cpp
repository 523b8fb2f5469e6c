// VQ_Manip: the library's general family file.
#include "vq_internal.h"

// ===========================================================================
// Panel, control, graph and message helpers
// ===========================================================================



// (end of the panel, control, graph and message helpers)










// ===========================================================================
// Interpolation, units and numeric helpers
// ===========================================================================

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// double to int, saturating where the conversion itself would be undefined.
int toIntSaturated(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    return static_cast<int>(v);
}

double lineThrough(double x0, double y0, double x1, double y1, double x) {
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

struct UnitPrefix {
    double below;   // magnitudes under this bound take the row
    double factor;
    const char *prefix;
};

}  // namespace

extern "C" {

double VQ_LinearInterp(const double *x, const double *y, int n, double value) {
    if (n < 1) return 0.0;
    if (n == 1) return y[0];
    if (value < x[0]) return lineThrough(x[0], y[0], x[1], y[1], value);
    if (value > x[n - 1]) return lineThrough(x[n - 2], y[n - 2], x[n - 1], y[n - 1], value);
    int lower = -1, upper = -1;
    for (int i = 0; i < n; ++i) {
        if (x[i] == value) return y[i];
        if (x[i] < value && (lower < 0 || x[i] >= x[lower])) lower = i;
        if (x[i] > value && (upper < 0 || x[i] < x[upper])) upper = i;
    }
    if (lower < 0 || upper < 0) return std::nan("");  // value is not a number
    return lineThrough(x[lower], y[lower], x[upper], y[upper], value);
}

double VQ_LinearInterp_NotSortedArrayY(const double *a, const double *b, int n, double value) {
    if (n < 1) return 0.0;
    if (value == b[0]) return a[0];
    int found = -1;
    if (value > b[0]) {
        for (int i = 1; i < n && found < 0; ++i)
            if (b[i] > value) found = i;
        if (found < 0) return a[0];
        const double xs[2] = {b[0], b[found]}, ys[2] = {a[0], a[found]};
        return VQ_LinearInterp(xs, ys, 2, value);
    }
    for (int i = 1; i < n && found < 0; ++i)
        if (b[i] < value) found = i;
    if (found < 0) return a[n - 1];
    const double xs[2] = {b[found], b[0]}, ys[2] = {a[found], a[0]};
    return VQ_LinearInterp(xs, ys, 2, value);
}

double VQ_Adj_val_unit(double value, const char *unit, char *dst, int brackets) {
    static const UnitPrefix rows[] = {
        {1e-15, 1e18, "a"}, {1e-12, 1e15, "f"}, {1e-9, 1e12, "p"},  {1e-6, 1e9, "n"},
        {0.001, 1e6, nullptr}, {1.0, 1000.0, "m"}, {1000.0, 1.0, ""}, {1e6, 0.001, "k"},
        {1e9, 1e-6, "M"},    {1e12, 1e-9, "G"},    {1e15, 1e-12, "T"}, {1e18, 1e-15, "P"},
    };
    double a = std::fabs(value);
    double factor = 1.0;
    const char *prefix = "";
    if (a > 0.0) {  // zero and NaN keep the plain unit
        factor = 1e-18;
        prefix = "E";
        for (const UnitPrefix &row : rows)
            if (a < row.below) {
                factor = row.factor;
                prefix = row.prefix ? row.prefix : VQ_KO("μ");
                break;
            }
    }
    std::sprintf(dst, "%s%s%s%s", brackets ? "[" : "", prefix, unit, brackets ? "]" : "");
    return value * factor;
}

int VQ_ceil(double value) {
    int t = toIntSaturated(value);
    return value - t > 0.0 && t < INT_MAX ? t + 1 : t;
}

int VQ_Calc_Stime(int hours, int minutes, int seconds) { return hours * 3600 + minutes * 60 + seconds; }

void VQ_Extract_HMS_from_Stime(int stime, int *hours, int *minutes, int *seconds) {
    *hours = stime / 3600;
    *minutes = (stime / 60) % 60;
    *seconds = stime % 60;
}

double VQ_Calc_Htime(int hours, int minutes, int seconds) {
    return hours + minutes / 60.0 + seconds / 3600.0;
}

void VQ_Extract_HMS_from_Htime(double htime, int *hours, int *minutes, int *seconds) {
    Extract_HMS_from_Htime(htime, hours, minutes, seconds);
}

double VQ_Calc_LonLatDegree(int degrees, int minutes, double seconds) {
    return degrees + minutes / 60.0 + seconds / 3600.0;
}

void VQ_Extract_DMS_from_LonLatDegree(double value, int *degrees, int *minutes, double *seconds) {
    *degrees = toIntSaturated(value);
    double m = 60.0 * (value - *degrees);
    *minutes = toIntSaturated(m);
    *seconds = 60.0 * (m - *minutes);
}

char *VQ_GenStr_WindDirection(double direction, char *dst) {
    // Clockwise from north in steps of 22.5 degrees.
    static const char *const names[16] = {
        VQ_KO("북"), VQ_KO("북북동"), VQ_KO("북동"), VQ_KO("북동동"),
        VQ_KO("동"), VQ_KO("남동동"), VQ_KO("남동"), VQ_KO("남남동"),
        VQ_KO("남"), VQ_KO("남남서"), VQ_KO("남서"), VQ_KO("남서서"),
        VQ_KO("서"), VQ_KO("북서서"), VQ_KO("북서"), VQ_KO("북북서"),
    };
    dst[0] = '\0';
    int index = direction >= 348.75 ? 0 : toIntSaturated((direction + 11.25) / 22.5);
    if (index >= 0 && index < 16 && !std::isnan(direction))
        std::strcpy(dst, names[index]);
    return dst;
}

char *VQStr_GenNumString(char *dst, int value, int width) {
    char digits[16];
    int len = std::snprintf(digits, sizeof digits, "%d", value);
    int pad = width > len ? width - len : 0;
    std::memset(dst, '0', static_cast<size_t>(pad));
    std::memcpy(dst + pad, digits, static_cast<size_t>(len) + 1);
    return dst;
}

void VQ_Swap_int(int *a, int *b) {
    int t = *a;
    *a = *b;
    *b = t;
}

void VQ_Swap_double(double *a, double *b) {
    double t = *a;
    *a = *b;
    *b = t;
}

void VQ_Swap_String(char *a, char *b, int n) {
    if (n == -1) n = static_cast<int>(std::max(std::strlen(a), std::strlen(b)));
    if (n < 0) return;
    for (int i = 0; i < n; ++i) std::swap(a[i], b[i]);
    a[n] = '\0';
    b[n] = '\0';
}

void VQ_SetBit_uc(unsigned char *value, int bit, int on) {
    if (bit < 0 || bit > 7) return;
    if (on == 1) *value = static_cast<unsigned char>(*value | (1u << bit));
    else *value = static_cast<unsigned char>(*value & ~(1u << bit));
}

int VQ_GetBit_uc(int value, int bit) {
    if (bit < 0 || bit > 7) return 0;
    return (value & 0xFF) >> bit & 1;
}

void VQ_SetBit_us(unsigned short *value, int bit, int on) {
    if (bit < 0 || bit > 15) return;
    if (on == 1) *value = static_cast<unsigned short>(*value | (1u << bit));
    else *value = static_cast<unsigned short>(*value & ~(1u << bit));
}

int VQ_GetBit_us(int value, int bit) {
    if (bit < 0 || bit > 15) return 0;
    return (value & 0xFFFF) >> bit & 1;
}

int VQ_ThinkVal(const char *text) {
    const auto *s = reinterpret_cast<const signed char *>(text);
    if (s[0] == 0) return 0;
    int v = static_cast<int>(std::sin(static_cast<double>(s[0]))) + 1;
    if (s[1] == 0) return v;
    v += 2 * s[1];
    for (const signed char *p = s + 2; *p; ++p) v += *p;
    return v;
}

}  // extern "C"

// (end of the interpolation, units and numeric helpers)










// ===========================================================================
// File, directory and item-file helpers
// ===========================================================================



// (end of the file, directory and item-file helpers)
