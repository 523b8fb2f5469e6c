// Which view a back end makes for a control of each kind: one table per
// back end, one row a kind, checked while compiling. A kind added to the
// model without a row in every back end's table stops the build there, and
// a kind named twice does too; a kind no one sees (a timer) names no maker.
//
//   constexpr auto kViews = viewTable<View>({
//       {Kind::Button, makeButtonView},
//       {Kind::Timer, nullptr},
//       ...
//   });
//   std::unique_ptr<View> makeView(int panel, const Control &c) { return makeFrom(kViews, panel, c); }
#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "core/model.hpp"

namespace rte {

template <class View>
using ViewMaker = std::unique_ptr<View> (*)(int panel, const Control &c);

template <class View>
struct ViewRow {
    Kind kind;
    ViewMaker<View> make;  // null: controls of the kind have no view
};

template <class View>
using ViewTable = std::array<ViewMaker<View>, kKindCount>;

// The table indexed by kind. Evaluated while compiling: a row missing or
// doubled is a throw there, which the compiler reports as an error at the
// line that says which.
template <class View, std::size_t N>
consteval ViewTable<View> viewTable(const ViewRow<View> (&rows)[N]) {
    ViewTable<View> table{};
    std::array<bool, kKindCount> named{};
    for (const ViewRow<View> &row : rows) {
        auto i = static_cast<std::size_t>(row.kind);
        if (i >= kKindCount) throw "a row names a kind the model does not have";
        if (named[i]) throw "a control kind has two rows in the view table";
        named[i] = true;
        table[i] = row.make;
    }
    for (bool b : named)
        if (!b) throw "a control kind has no row in the view table";
    return table;
}

// The view for a control, or null for a kind without one.
template <class View>
std::unique_ptr<View> makeFrom(const ViewTable<View> &table, int panel, const Control &c) {
    auto i = static_cast<std::size_t>(c.kind);
    if (i >= table.size() || !table[i]) return nullptr;
    return table[i](panel, c);
}

}  // namespace rte
