// Builds without the wide-character curses library have no terminal back end.
#include "core/backend.hpp"

namespace rte {

std::unique_ptr<Backend> makeTerminalBackend(std::string &why) {
    why = "this build has no terminal back end (it was built without ncursesw)";
    return nullptr;
}

}  // namespace rte
