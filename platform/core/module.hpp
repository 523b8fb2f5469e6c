// The inside of a back-end module: the engine it was opened by, and the
// body of its entry point. Included by the modules' own sources only.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "core/host.hpp"
#include "text/copy.hpp"
#include "rte_module.h"

namespace rte::module {

// The engine that opened this module.
inline BackendHost *g_host = nullptr;
inline BackendHost &engine() { return *g_host; }

// RteOpenBackend of a module whose back end `make` starts.
template <class Make>
void *open(const char *build, void *host, char *why, size_t whySize, Make make) noexcept {
    std::string reason;
    try {
        if (!build || std::strcmp(build, VQ_MODULE_BUILD) != 0) {
            reason = std::string("the back-end module is of version ") + VQ_MODULE_BUILD + ", the engine of " +
                     (build ? build : "none");
        } else {
            g_host = static_cast<BackendHost *>(host);
            if (std::unique_ptr<Backend> b = make(reason)) return b.release();
        }
    } catch (...) {
        reason = "out of memory";
    }
    copyText(reason, why, whySize);
    return nullptr;
}

}  // namespace rte::module
