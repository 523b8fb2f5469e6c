// Which back end runs: the one VQ_BACKEND names; the headless one when
// asked for (VQ_HEADLESS); the desktop one when a display is there; at a
// program's start without a display, the terminal when standard input and
// output are one. The desktop and terminal back ends are modules, opened
// here when chosen.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/backend.hpp"
#include "core/engine.hpp"
#include "rte_module.h"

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

// The folder of the back-end modules: vqrte/ beside this library, as the
// loader found it; empty when the library cannot tell where it is (never a
// folder relative to wherever the program runs).
std::string moduleFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&makeBackend), &info) || !info.dli_fname) return {};
    std::string library = info.dli_fname;
    size_t slash = library.rfind('/');
    if (slash == std::string::npos) return {};
    return library.substr(0, slash) + "/vqrte";
}

// Opens the module `name` and starts its back end. A module once opened
// stays: its libraries may have registered work for the process's end.
std::unique_ptr<Backend> openModule(const char *name, std::string &why) {
    std::string folder = moduleFolder();
    if (folder.empty()) {
        why = std::string("cannot load the ") + name + " back end: the engine cannot tell its own folder";
        return nullptr;
    }
    std::string path = folder + "/" + name + ".so";
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char *error = dlerror();
        why = std::string("cannot load the ") + name + " back end: " + (error ? error : path.c_str());
        return nullptr;
    }
    auto open = reinterpret_cast<RteOpenBackendFn>(dlsym(module, "RteOpenBackend"));
    if (!open) {
        why = path + " is no back-end module of this engine";
        return nullptr;
    }
    char reason[1024] = "";
    void *b = open(VQ_MODULE_BUILD, static_cast<BackendHost *>(&Engine::get()), reason, sizeof reason);
    if (!b) {
        why = reason;
        return nullptr;
    }
    return std::unique_ptr<Backend>(static_cast<Backend *>(b));
}

std::unique_ptr<Backend> desktop(std::string &why) {
    if (!VQ_HAVE_DESKTOP) {
        why = "this build has no desktop back end; set VQ_HEADLESS=1 to run without a display";
        return nullptr;
    }
    return openModule("desktop", why);
}

std::unique_ptr<Backend> terminal(std::string &why) {
    if (!VQ_HAVE_TERMINAL) {
        why = "this build has no terminal back end (it was built without ncursesw)";
        return nullptr;
    }
    return openModule("terminal", why);
}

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
            auto b = terminal(reason);
            return orStandIn(std::move(b), strict, "cannot run in the terminal: " + reason, why);
        }
        if (std::strcmp(named, "desktop") == 0) {
            auto b = desktop(reason);
            return orStandIn(std::move(b), strict, reason, why);
        }
        if (std::strcmp(named, "headless") == 0) return makeHeadlessBackend(false);
        return orStandIn(nullptr, strict,
                         std::string("VQ_BACKEND=") + named + " is none of terminal, desktop and headless", why);
    }
    if (headlessRequested()) return makeHeadlessBackend(false);
    if (displayPresent()) {
        auto b = desktop(reason);
        return orStandIn(std::move(b), strict, reason, why);
    }
    if (strict && terminalPresent()) {
        if (auto b = terminal(reason)) return b;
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
