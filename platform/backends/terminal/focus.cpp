// The focus in a panel and moving it: Tab and Shift-Tab go through the
// controls in creation order (a run of picture rings, the node grid, is one
// stop, entered where the focus last was in it); the arrows go to the
// nearest control in their direction; a button's underlined letter presses
// it without moving the focus.
#include <curses.h>

#include <climits>
#include <cstdlib>
#include <cwctype>
#include <set>

#include "backends/terminal/backend.hpp"
#include "core/module.hpp"

namespace rte::term {

bool Focus::reachable(const Control &c) {
    View *v = viewOf(c);
    return v && c.visible && !c.dimmed && v->focusable(c);
}

Control *Focus::of(Panel &p) {
    if (Control *c = p.control(p.activeControl); c && reachable(*c)) return c;
    Control *any = nullptr;
    for (int id : p.order) {
        Control *c = p.control(id);
        if (!c || !reachable(*c)) continue;
        if (!viewOf(*c)->takesText()) {
            p.activeControl = id;
            return c;
        }
        if (!any) any = c;
    }
    if (any) p.activeControl = any->id;
    return any;
}

void Focus::set(Panel &p, Control &c) {
    Control *before = p.control(p.activeControl);
    if (before == &c) return;
    if (before && viewOf(*before)) viewOf(*before)->leave();
    p.activeControl = c.id;
    if (c.kind == Kind::PictureRing) gridFocus_[p.handle] = c.id;
    BackendHost &e = module::engine();
    int ph = p.handle, was = before ? before->id : 0, now = c.id;
    if (was) e.post([ph, was] { module::engine().fireCtrl(ph, was, EVENT_LOST_FOCUS); });
    e.post([ph, now] { module::engine().fireCtrl(ph, now, EVENT_GOT_FOCUS); });
    host().redraw();
}

void Focus::tab(Panel &p, int step) {
    std::vector<int> stops;
    int current = -1;
    Control *focus = of(p);
    Kind last = Kind::Decoration;
    for (int id : p.order) {
        Control *c = p.control(id);
        if (!c || !reachable(*c)) {
            last = Kind::Decoration;
            continue;
        }
        bool sameRun = c->kind == Kind::PictureRing && last == Kind::PictureRing;
        last = c->kind;
        if (!sameRun) stops.push_back(id);
        if (c == focus) current = static_cast<int>(stops.size()) - 1;
    }
    if (stops.empty()) return;
    int n = static_cast<int>(stops.size());
    int next = current < 0 ? 0 : ((current + step) % n + n) % n;
    Control *c = p.control(stops[next]);
    if (c->kind == Kind::PictureRing)
        if (Control *g = p.control(gridFocus_[p.handle]); g && reachable(*g)) c = g;
    set(p, *c);
}

// Rows count more than columns for Left and Right, and the other way round
// for Up and Down.
void Focus::arrow(Panel &p, int code) {
    Control *focus = of(p);
    if (!focus) return;
    Box from = controlCells(p, *focus);
    Control *best = nullptr;
    long bestScore = LONG_MAX;
    for (int id : p.order) {
        Control *c = p.control(id);
        if (!c || c == focus || !reachable(*c)) continue;
        Box to = controlCells(p, *c);
        long along, across;
        switch (code) {
        case KEY_RIGHT: along = to.left - from.left; across = std::abs(to.top - from.top) * 16L; break;
        case KEY_LEFT: along = from.left - to.left; across = std::abs(to.top - from.top) * 16L; break;
        case KEY_DOWN: along = to.top - from.top; across = std::abs(to.left - from.left); break;
        default: along = from.top - to.top; across = std::abs(to.left - from.left); break;
        }
        if (along <= 0) continue;
        long score = along * 4 + across;
        if (score < bestScore) {
            bestScore = score;
            best = c;
        }
    }
    if (best) set(p, *best);
}

void Focus::assignShortcut(Panel &p, Control &c) {
    View *v = viewOf(c);
    if (!v || c.kind != Kind::Button) return;
    v->shortcut = 0;
    std::set<wchar_t> taken;
    for (int id : p.order)
        if (Control *o = p.control(id); o && o != &c && viewOf(*o) && viewOf(*o)->shortcut)
            taken.insert(viewOf(*o)->shortcut);
    for (wchar_t ch : wide(c.label)) {
        wchar_t lower = static_cast<wchar_t>(std::towlower(ch));
        if (lower < 128 && std::iswalpha(lower) && !taken.count(lower)) {
            v->shortcut = lower;
            return;
        }
    }
}

// The focus stays where it is, as with a desktop's accelerator keys.
bool Focus::pressShortcut(Panel &p, wchar_t ch) {
    wchar_t lower = static_cast<wchar_t>(std::towlower(ch));
    for (int id : p.order) {
        Control *c = p.control(id);
        if (!c || !viewOf(*c) || viewOf(*c)->shortcut != lower || !c->visible || c->dimmed) continue;
        module::engine().postOperatorClick(p.handle, id);
        return true;
    }
    return false;
}

void Focus::forget(int panel) { gridFocus_.erase(panel); }

}  // namespace rte::term
