/*
 * Maps names to functions that build item lists, called afresh on every successful lookup.
 */
#include "core/itemsource.hpp"

#include <map>

namespace rte {

namespace {
std::map<std::string, ItemSource> &sources() {
    // Built on first use and never destroyed, so static initialisers may register in any order.
    static auto *m = new std::map<std::string, ItemSource>;
    return *m;
}
}  // namespace

// Registering a name again replaces its source.
void registerItemSource(const std::string &name, ItemSource source) { sources()[name] = std::move(source); }

std::vector<Item> itemsFromSource(const std::string &name, int dataType) {
    auto it = sources().find(name);
    if (it == sources().end()) return {};
    return it->second(dataType);
}

}  // namespace rte
