// The input method's composition window, one per panel window. Headless,
// the form is only recorded; on the desktop the input method is told where
// composition starts.
#include <map>

#include "core/engine.hpp"
#include "rte_test.h"
#include "core/winsys.hpp"

using namespace rte;

namespace {

struct ImeState {
    ImmCompositionForm form{};
    int sets = 0;
};

std::map<int, ImeState> &contexts() {
    static std::map<int, ImeState> m;
    return m;
}

// The panel whose window handle this is.
Panel *panelOfWindow(int window) {
    for (auto &[h, p] : Engine::get().panels()) {
        int w = h;
        GetPanelAttribute(h, ATTR_SYSTEM_WINDOW_HANDLE, &w);
        if (w == window) return p.get();
    }
    return nullptr;
}

}  // namespace

extern "C" {

HIMC ImmGetContext(int window) noexcept {
    return guarded([&]() -> int {
        if (!panelOfWindow(window)) return 0;
        contexts()[window];
        return window;
    }, 0);
}

int ImmGetCompositionWindow(HIMC context, ImmCompositionForm *form) noexcept {
    auto it = contexts().find(context);
    if (it == contexts().end() || !form) return 0;
    *form = it->second.form;
    return 1;
}

int ImmSetCompositionWindow(HIMC context, const ImmCompositionForm *form) noexcept {
    return guarded([&]() -> int {
        auto it = contexts().find(context);
        if (it == contexts().end() || !form) return 0;
        Panel *p = panelOfWindow(context);
        if (!p) return 0;
        it->second.form = *form;
        ++it->second.sets;
        if (form->style & (IME_CFS_POINT | IME_CFS_RECT)) windowSystem().imeSpot(*p, form->current.x, form->current.y);
        return 1;
    }, 0);
}

int HL_GetCompositionWindow(int window, ImmCompositionForm *form) noexcept {
    auto it = contexts().find(window);
    if (it == contexts().end() || it->second.sets == 0) return 0;
    if (form) *form = it->second.form;
    return it->second.sets;
}

}  // extern "C"
