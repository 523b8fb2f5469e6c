// The desktop back end as a module of the engine.
#include "core/module.hpp"

extern "C" RTE_MODULE_API void *RteOpenBackend(const char *build, void *host, char *why, size_t whySize) noexcept {
    return rte::module::open(build, host, why, whySize, rte::makeDesktopBackend);
}
