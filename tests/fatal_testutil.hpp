// Helpers of the tests that make an allocation fail in a death test.
#pragma once

#include <sys/resource.h>

#include <cstdio>

#include "rte_test.h"

namespace fataltest {

// In the child of a death test: every popup is echoed to stderr as
// "popup<title|text>" for the test to match, and the address space is
// limited to 512 MiB so that a large allocation fails.
inline void echoPopupsAndLimitMemory() {
    HL_OnPopup(
        [](int index, void *) {
            char title[64], text[256];
            HL_GetPopup(index, nullptr, title, sizeof title, text, sizeof text, nullptr);
            std::fprintf(stderr, "popup<%s|%s>", title, text);
        },
        nullptr);
    struct rlimit lim = {512u << 20, 512u << 20};
    setrlimit(RLIMIT_AS, &lim);
}

}  // namespace fataltest
