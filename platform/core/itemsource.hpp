// Item lists that a resource file asks for by name (`items_from`), filled
// when the panel loads: for example the serial devices present right now.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/model.hpp"

namespace rte {

using ItemSource = std::function<std::vector<Item>(int dataType)>;

void registerItemSource(const std::string &name, ItemSource source);
// The items of a registered source, or none when the name is unknown or the
// source has nothing to offer (the resource file's own items then stay).
std::vector<Item> itemsFromSource(const std::string &name, int dataType);

}  // namespace rte
