// The focus in a panel and moving it: Tab and Shift-Tab go through the
// controls in creation order (a run of picture rings, the node grid, is one
// stop, entered where the focus last was in it); the arrows go to the
// nearest control in their direction; in the node grid, Home, End and the
// pages go to its edges and Shift marks on the way; a button's underlined
// letter presses it without moving the focus.
#include <curses.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cwctype>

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

namespace {

// The nearest control in an arrow's direction from `focus`, of the kind
// when `only` is set. Rows count more than columns for Left and Right, and
// the other way round for Up and Down.
Control *nearest(Panel &p, Control *focus, int code, const Kind *only) {
    Box from = controlCells(p, *focus);
    Control *best = nullptr;
    long bestScore = LONG_MAX;
    for (int id : p.order) {
        Control *c = p.control(id);
        if (!c || c == focus || !Focus::reachable(*c) || (only && c->kind != *only)) continue;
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
    return best;
}

}  // namespace

void Focus::arrow(Panel &p, int code) {
    Control *focus = of(p);
    if (!focus) return;
    if (Control *best = nearest(p, focus, code, nullptr)) set(p, *best);
}

bool Focus::grid(Panel &p, int code) {
    static const std::map<int, int> kShifted = {
        {KEY_SHOME, KEY_HOME}, {KEY_SEND, KEY_END}, {KEY_SPREVIOUS, KEY_PPAGE}, {KEY_SNEXT, KEY_NPAGE},
        {KEY_SLEFT, KEY_LEFT}, {KEY_SRIGHT, KEY_RIGHT}, {KEY_SR, KEY_UP}, {KEY_SF, KEY_DOWN}};
    bool mark = kShifted.count(code) > 0;
    int move = mark ? kShifted.at(code) : code;
    if (!mark && move != KEY_HOME && move != KEY_END && move != KEY_PPAGE && move != KEY_NPAGE) return false;
    Control *from = of(p);
    if (!from || from->kind != Kind::PictureRing) return false;
    Box at = controlCells(p, *from);

    struct Ring {
        Control *c;
        Box b;
    };
    std::vector<Ring> rings;
    for (int id : p.order)
        if (Control *c = p.control(id); c && c->kind == Kind::PictureRing && reachable(*c))
            rings.push_back({c, controlCells(p, *c)});

    // Where the key goes, and the rings on the way there (in the row for
    // Home and End, in the column for the pages).
    Control *to = nullptr;
    std::vector<Ring> passed;
    if (move == KEY_HOME || move == KEY_END) {
        for (const Ring &r : rings) {
            if (r.b.top != at.top) continue;
            bool beyond = move == KEY_HOME ? r.b.left <= at.left : r.b.left >= at.left;
            if (!beyond) continue;
            passed.push_back(r);
        }
    } else if (move == KEY_PPAGE || move == KEY_NPAGE) {
        int row = at.top;
        for (const Ring &r : rings)
            row = move == KEY_PPAGE ? std::min(row, r.b.top) : std::max(row, r.b.top);
        for (const Ring &r : rings) {
            bool between = move == KEY_PPAGE ? r.b.top >= row && r.b.top <= at.top : r.b.top <= row && r.b.top >= at.top;
            if (between && r.b.left == at.left) passed.push_back(r);
        }
        // A last row shorter than the rest: its ring nearest the column.
        const Ring *end = nullptr;
        for (const Ring &r : rings)
            if (r.b.top == row && (!end || std::abs(r.b.left - at.left) < std::abs(end->b.left - at.left))) end = &r;
        if (end && end->b.left != at.left) passed.push_back(*end);
    } else {
        static const Kind ring = Kind::PictureRing;
        if (Control *c = nearest(p, from, move, &ring)) passed.push_back({c, controlCells(p, *c)});
    }
    auto distance = [&](const Ring &r) { return std::abs(r.b.top - at.top) * 1000L + std::abs(r.b.left - at.left); };
    std::sort(passed.begin(), passed.end(), [&](const Ring &a, const Ring &b) { return distance(a) < distance(b); });
    if (!passed.empty()) to = passed.back().c;

    if (mark) {
        int ph = p.handle;
        auto click = [ph](Control &c) {
            int id = c.id;
            return [ph, id] { module::engine().postOperatorClick(ph, id); };
        };
        marking_.toward(ph, *from, true, click(*from));
        for (const Ring &r : passed) marking_.toward(ph, *r.c, true, click(*r.c));
    }
    if (to) set(p, *to);
    host().redraw();
    return true;
}

void Focus::assignShortcut(Panel &p, Control &c) {
    View *v = viewOf(c);
    if (!v || c.kind != Kind::Button) return;
    v->shortcut = 0;
    // Shortcuts are ASCII letters: the ones other controls have.
    bool taken[128] = {};
    for (auto &[id, o] : p.controls)
        if (View *ov = viewOf(*o); ov && o.get() != &c && ov->shortcut > 0 && ov->shortcut < 128)
            taken[ov->shortcut] = true;
    for (wchar_t ch : wide(c.label)) {
        wchar_t lower = static_cast<wchar_t>(std::towlower(ch));
        if (lower > 0 && lower < 128 && std::iswalpha(lower) && !taken[lower]) {
            v->shortcut = lower;
            return;
        }
    }
}

Control *Focus::shortcutOf(Panel &p, wchar_t ch) {
    wchar_t lower = static_cast<wchar_t>(std::towlower(ch));
    for (int id : p.order) {
        Control *c = p.control(id);
        if (c && viewOf(*c) && viewOf(*c)->shortcut == lower && c->visible && !c->dimmed) return c;
    }
    return nullptr;
}

// The focus stays where it is, as with a desktop's accelerator keys.
bool Focus::pressShortcut(Panel &p, wchar_t ch) {
    Control *c = shortcutOf(p, ch);
    if (!c) return false;
    module::engine().postOperatorClick(p.handle, c->id);
    return true;
}

void Focus::forget(int panel) { gridFocus_.erase(panel); }

}  // namespace rte::term
