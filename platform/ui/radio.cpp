// A radio group made out of a tree control: its items become mutually
// exclusive options, one of which (or none) is marked. The marked option is
// the control's current item, so SetCtrlIndex marks one as well.
#include "core/engine.hpp"
#include "rte.h"

using namespace rte;

extern "C" {

int Radio_ConvertFromTree(int panel, int control) noexcept {
    return guarded([&]() -> int {
        Engine &e = Engine::get();
        int st;
        Control *c = e.control(panel, control, st);
        if (!c) return st;
        if (c->kind == Kind::RadioGroup) return 0;
        if (c->kind != Kind::Tree) return UIE_NotAllowed;
        Panel &p = *e.panel(panel);
        e.backend().controlDiscarded(p, *c);
        c->style = CTRL_RADIO_GROUP;
        c->kind = Kind::RadioGroup;
        std::vector<Item> &items = c->items.edit();
        for (size_t i = 0; i < items.size(); ++i) items[i].value = Value::ofInt(static_cast<long long>(i));
        c->dataType = VAL_INTEGER;
        if (c->index >= static_cast<int>(c->items.size())) c->index = -1;
        e.backend().controlCreated(p, *c);
        return 0;
    }, static_cast<int>(UIE_OutOfMemory));
}

int Radio_GetMarkedOption(int panel, int control, int *index) noexcept {
    return guarded([&]() -> int {
        int st;
        Control *c = Engine::get().control(panel, control, st);
        if (!c) return st;
        if (c->kind != Kind::RadioGroup) return UIE_NotAllowed;
        if (index) *index = c->index;
        return 0;
    }, static_cast<int>(UIE_OutOfMemory));
}

int Radio_SetMarkedOption(int panel, int control, int index) noexcept {
    return guarded([&]() -> int {
        Engine &e = Engine::get();
        int st;
        Control *c = e.control(panel, control, st);
        if (!c) return st;
        if (c->kind != Kind::RadioGroup) return UIE_NotAllowed;
        if (index < -1 || index >= static_cast<int>(c->items.size())) return UIE_IndexOutOfRange;
        c->index = index;
        e.backend().controlChanged(*e.panel(panel), *c, ChangeValue);
        return 0;
    }, static_cast<int>(UIE_OutOfMemory));
}

}  // extern "C"
