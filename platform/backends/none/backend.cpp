// Builds without a desktop toolkit have no desktop back end.
#include "core/backend.hpp"

namespace rte {

std::unique_ptr<Backend> makeDesktopBackend(std::string &why) {
    why = "this build has no desktop back end; set VQ_HEADLESS=1 to run without a display";
    return nullptr;
}

}  // namespace rte
