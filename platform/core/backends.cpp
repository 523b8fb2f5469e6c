// Which back end runs: the one VQ_BACKEND names; the headless one when
// asked for (VQ_HEADLESS); the desktop one when a display is there; at a
// program's start without a display, the terminal when standard input and
// output are one.
#include <unistd.h>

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
bool terminalPresent() { return isatty(0) && isatty(1); }

// A back end that could not start: the reason at a program's start, the
// headless stand-in otherwise.
std::unique_ptr<Backend> orStandIn(std::unique_ptr<Backend> b, bool strict, const std::string &reason,
                                   std::string &why) {
    if (b) return b;
    if (strict) {
        why = reason;
        return nullptr;
    }
    return makeHeadlessBackend(true);
}
}  // namespace

std::unique_ptr<Backend> makeBackend(bool strict, std::string &why) {
    std::string reason;
    if (const char *named = std::getenv("VQ_BACKEND"); named && *named) {
        if (std::strcmp(named, "terminal") == 0) {
            auto b = makeTerminalBackend(reason);
            return orStandIn(std::move(b), strict, "cannot run in the terminal: " + reason, why);
        }
        if (std::strcmp(named, "desktop") == 0) {
            auto b = makeDesktopBackend(reason);
            return orStandIn(std::move(b), strict, reason, why);
        }
        if (std::strcmp(named, "headless") == 0) return makeHeadlessBackend(false);
        return orStandIn(nullptr, strict,
                         std::string("VQ_BACKEND=") + named + " is none of terminal, desktop and headless", why);
    }
    if (headlessRequested()) return makeHeadlessBackend(false);
    if (displayPresent()) {
        auto b = makeDesktopBackend(reason);
        return orStandIn(std::move(b), strict, reason, why);
    }
    if (strict && terminalPresent()) {
        if (auto b = makeTerminalBackend(reason)) return b;
        why = "no display found (DISPLAY is not set), and cannot run in the terminal: " + reason;
        return nullptr;
    }
    return orStandIn(nullptr, strict,
                     "no display found (DISPLAY is not set) and no terminal on standard input and output; "
                     "run under a desktop session or Xvfb, in a terminal (--terminal), or set VQ_HEADLESS=1 "
                     "to run without one",
                     why);
}

}  // namespace rte
