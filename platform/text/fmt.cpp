// The formatting service, for the forms the system uses:
//   Fmt(buffer, "%s<literal %i literal %f[p2] literal %s", ...)
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/guarded.hpp"
#include "rte.h"

// The target must have room for the whole result and its NUL. Returns how many arguments were
// used, or -1.
extern "C" int Fmt(void *target, const char *format, ...) noexcept {
    if (!target || !format) return -1;
    const char *lt = std::strchr(format, '<');
    if (!lt || std::strncmp(format, "%s", 2) != 0) return -1;
    va_list ap;
    va_start(ap, format);
    int result = rte::guarded([&]() -> int {
        std::string out;
        int used = 0;
        for (const char *p = lt + 1; *p; ++p) {
            if (*p != '%') {
                out.push_back(*p);
                continue;
            }
            // The letter comes before its bracket. In %f[p2] conv is 'f', the scan reads 2 after
            // the 'p', and p is left on ']' for the loop to step over.
            char conv = *++p;
            if (!conv) break;
            int precision = -1;
            if (p[1] == '[') {
                const char *close = std::strchr(p + 1, ']');
                if (close) {
                    for (const char *m = p + 2; m < close; ++m)
                        if (*m == 'p') precision = std::atoi(m + 1);
                    p = close;
                }
            }
            char buf[512];
            switch (conv) {
            case 'i': case 'd':
                std::snprintf(buf, sizeof buf, "%d", va_arg(ap, int));
                out += buf;
                ++used;
                break;
            // A char passed through the dots arrives as an int.
            case 'c':
                out.push_back(static_cast<char>(va_arg(ap, int)));
                ++used;
                break;
            case 'f':
                // 3.14159 gives 3.14 with [p2] and 3.14159 without a precision.
                if (precision >= 0) std::snprintf(buf, sizeof buf, "%.*f", precision, va_arg(ap, double));
                else std::snprintf(buf, sizeof buf, "%g", va_arg(ap, double));
                out += buf;
                ++used;
                break;
            case 's': {
                const char *s = va_arg(ap, const char *);
                out += s ? s : "";
                ++used;
                break;
            }
            case '%':
                out.push_back('%');
                break;
            // An unknown letter is copied with its percent sign and takes no argument.
            default:
                out.push_back('%');
                out.push_back(conv);
                break;
            }
        }
        // Written only now, so an argument may point at the target itself: its old text has
        // already been read.
        std::memcpy(target, out.c_str(), out.size() + 1);
        return used;
    }, -1);
    // Outside the guard, so it runs after a failure too.
    va_end(ap);
    return result;
}
