// Marking many picture rings at once, for both back ends. A picture ring
// shows itself marked while its current item's value is 3 to 5; marking is
// the program's answer to the operator's click (EVENT_LEFT_CLICK), so
// marking a range is a run of such clicks, each sent only to a ring not yet
// as the range should leave it.
//
// A click reaches the program only when the engine's loop turns; a ring
// clicked moments ago still shows its old state in the model until then.
// What the clicks will make of it is kept meanwhile, so two quick ranges
// over the same ring click it once, not twice.
#pragma once

#include <map>
#include <utility>

#include "core/model.hpp"
#include "core/module.hpp"

namespace rte {

inline bool markedInModel(const Control &c) {
    if (c.kind != Kind::PictureRing || c.index < 0 || c.index >= static_cast<int>(c.items.size())) return false;
    long long v = c.items[c.index].value.as(VAL_INTEGER).i;
    return v >= 3 && v <= 5;
}

class Marking {
public:
    // Whether the ring is marked, or will be once the clicks sent are done.
    bool marked(int panel, const Control &c) const {
        auto it = pending_.find({panel, c.id});
        return it != pending_.end() ? it->second : markedInModel(c);
    }
    // Clicks the ring through `click` (which posts the operator's click)
    // unless it is already as `target` has it. Returns whether it clicked.
    template <class Click>
    bool toward(int panel, const Control &c, bool target, Click &&click) {
        if (marked(panel, c) == target) return false;
        pending_[{panel, c.id}] = target;
        click();
        // Behind the click in the engine's queue: by then the model tells.
        std::pair<int, int> key{panel, c.id};
        module::engine().post([this, key] { pending_.erase(key); });
        return true;
    }

private:
    std::map<std::pair<int, int>, bool> pending_;
};

}  // namespace rte
