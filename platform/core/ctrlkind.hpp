// Running a service on a control of one kind, with the engine's statuses
// for a bad panel, a bad control or a control of another kind.
#pragma once

#include "core/engine.hpp"

namespace rte {

// fn(Panel &, Control &) returns the status; no exception leaves.
template <class F>
int withControlOfKind(int panel, int control, Kind kind, F &&fn) {
    return guarded([&]() -> int {
        Engine &e = Engine::get();
        int st;
        Control *c = e.control(panel, control, st);
        if (!c) return st;
        if (c->kind != kind) return UIE_NotAllowed;
        return fn(*e.panel(panel), *c);
    }, static_cast<int>(UIE_OutOfMemory));
}

}  // namespace rte
