// Internals shared by the library's families; not part of the interface.
#pragma once

#include "VQManip.h"

// The one way the library ends the process: an allocation failed. Shows
// the message in the object's language (0 Korean, 1 English, anything else
// none) and exits with a failure status, so that whatever started the
// program sees that it did not end normally.
[[noreturn]] void VQ_InnerFatalNoMemory(int language);
// The same with a message of the caller's (CP949).
[[noreturn]] void VQ_InnerFatalMessage(const char *title, const char *text);

#include <climits>
#include <string>

// The one guard of the library's exported functions: running out of memory
// inside the body (a string or a list that could not grow) takes the fatal
// path, so that no exception leaves the library.
template <class F>
auto VQ_InnerGuarded(F &&body) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        VQ_InnerFatalNoMemory(VQ_LANGUAGE_ENGLISH);
    }
}

// double to int, saturating where the conversion itself would be undefined
// (not a number, which compares false with everything: 0).
inline int VQ_InnerToIntSaturated(double v) {
    if (v > -2147483649.0 && v < 2147483648.0) return static_cast<int>(v);
    return v > 0 ? INT_MAX : v < 0 ? INT_MIN : 0;
}

// A UTF-8 literal as CP949 bytes, converted at its first use and kept for
// the life of the process. Use only with string literals.
std::string VQ_InnerCp949(const char *utf8) noexcept;
#define VQ_KO(lit)                                                  \
    ([]() -> const char * {                                         \
        static const std::string converted = VQ_InnerCp949(lit);    \
        return converted.c_str();                                   \
    }())
