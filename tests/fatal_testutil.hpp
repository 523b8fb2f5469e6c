// Helpers of the tests that make an allocation fail in a death test.
#pragma once

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "rte_test.h"

#if defined(__SANITIZE_ADDRESS__)
#define FATALTEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FATALTEST_ASAN 1
#endif
#endif

namespace fataltest {

// Before the death tests: the address sanitizer keeps its own address
// space, so it is told to refuse large allocations instead (read by the
// child process when it starts).
inline void prepare() {
#ifdef FATALTEST_ASAN
    setenv("ASAN_OPTIONS", "allocator_may_return_null=1:max_allocation_size_mb=256", 1);
#endif
}

// In the child of a death test: every popup is echoed to stderr as
// "popup<title|text>" for the test to match, and the address space is
// limited to 512 MiB so that a large allocation fails.
inline void echoPopups() {
    HL_OnPopup(
        [](int index, void *) {
            char title[64], text[256];
            HL_GetPopup(index, nullptr, title, sizeof title, text, sizeof text, nullptr);
            std::fprintf(stderr, "popup<%s|%s>", title, text);
        },
        nullptr);
}

inline void echoPopupsAndLimitMemory() {
    echoPopups();
#ifndef FATALTEST_ASAN
    struct rlimit lim = {512u << 20, 512u << 20};
    setrlimit(RLIMIT_AS, &lim);
#endif
}

}  // namespace fataltest
