// The one way the C interfaces keep exceptions in: every exported function
// that builds strings, lists or engine objects runs its body through
// guarded(), so that running out of memory becomes the family's code.
#pragma once

namespace rte {

// Runs a callable, turning any exception into `fallback`.
template <class F, class R>
R guarded(F &&fn, R fallback) noexcept {
    try {
        return fn();
    } catch (...) {
        return fallback;
    }
}

// The same for a body with no result: an exception ends it quietly.
template <class F>
void guarded(F &&fn) noexcept {
    try {
        fn();
    } catch (...) {
    }
}

}  // namespace rte
