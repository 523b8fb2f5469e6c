// Which back end runs: the headless one when asked for (VQ_HEADLESS), the
// desktop one when a display is there.
#include <cstdlib>
#include <cstring>

#include "core/backend.hpp"

namespace rte {

namespace {
bool headlessRequested() {
    const char *v = std::getenv("VQ_HEADLESS");
    return v && *v && std::strcmp(v, "0") != 0;
}
bool displayPresent() {
    const char *d = std::getenv("DISPLAY");
    const char *w = std::getenv("WAYLAND_DISPLAY");
    return (d && *d) || (w && *w);
}
}  // namespace

std::unique_ptr<Backend> makeBackend(bool strict, std::string &why) {
    if (headlessRequested()) return makeHeadlessBackend(false);
    if (displayPresent()) {
        std::string reason;
        if (auto b = makeDesktopBackend(reason)) return b;
        if (strict) {
            why = reason;
            return nullptr;
        }
        return makeHeadlessBackend(true);
    }
    if (strict) {
        why = "no display found (DISPLAY is not set); run under a desktop session or Xvfb, "
              "or set VQ_HEADLESS=1 to run without one";
        return nullptr;
    }
    return makeHeadlessBackend(true);
}

}  // namespace rte
