// Keys and the mouse, handed to what they are for: a popup when one is up,
// else the drop-down list when it is open, else the top panel (its focused
// view first, then Tab, Escape, the arrows and the buttons' letters).
// Escape and a letter at once is Alt and the letter, which presses a button
// even from an entry, once the entry has committed what was typed in it. Every key is also the focused control's
// EVENT_KEYPRESS, and a click on a panel outside its controls the panel's
// EVENT_LEFT_CLICK.
#include <curses.h>

#include <cwctype>

#include "backends/terminal/backend.hpp"
#include "core/module.hpp"

namespace rte::term {

void Input::readKeys() {
    wint_t ch;
    int r;
    while ((r = get_wch(&ch)) != ERR) {
        Key k;
        if (r == KEY_CODE_YES) k.code = static_cast<int>(ch);
        else k.ch = static_cast<wchar_t>(ch);
        bool alt = false;
        if (k.is(27)) {
            wint_t next;
            int r2 = get_wch(&next);
            if (r2 == OK && next > 32 && next < 127) {
                k.ch = static_cast<wchar_t>(next);
                alt = true;
            } else if (r2 != ERR) {
                onKey(k, false);
                k = Key{};
                if (r2 == KEY_CODE_YES) k.code = static_cast<int>(next);
                else k.ch = static_cast<wchar_t>(next);
            }
        }
        onKey(k, alt);
    }
}

void Input::onKey(const Key &k, bool alt) {
    if (k.code == KEY_RESIZE) {
        host().redraw();
        return;
    }
    if (k.code == KEY_MOUSE) {
        onMouse();
        return;
    }
    if (dialogs_.any()) {
        dialogs_.key(k);
        return;
    }
    if (menu_.isOpen()) {
        menu_.key(k);
        return;
    }
    Panel *p = layers_.top();
    if (!p) return;
    Control *focus = focus_.of(*p);
    View *v = focus ? viewOf(*focus) : nullptr;
    host().redraw();
    if (focus) {
        int ph = p->handle, id = focus->id, data = k.code ? k.code : static_cast<int>(k.ch);
        module::engine().post([ph, id, data] { module::engine().fireCtrl(ph, id, EVENT_KEYPRESS, data); });
    }
    if (k.is(L'\t')) return focus_.tab(*p, 1);
    if (k.code == KEY_BTAB) return focus_.tab(*p, -1);
    if (v && !alt && v->key(*focus, layers_.screenBox(*p, *focus), k)) return;
    if (k.is(27)) return escape(*p);
    if (focus && focus->kind == Kind::PictureRing && focus_.grid(*p, k.code)) return;
    if (k.code == KEY_UP || k.code == KEY_DOWN || k.code == KEY_LEFT || k.code == KEY_RIGHT)
        return focus_.arrow(*p, k.code);
    if (k.code != 0 || !std::iswalpha(k.ch) || (!alt && v && v->takesText())) return;
    // Alt and a button's letter from an entry: what was typed there is
    // committed first, as Enter would, so the button acts on it.
    if (v && v->takesText() && Focus::shortcutOf(*p, k.ch)) {
        Key enter;
        enter.code = KEY_ENTER;
        v->key(*focus, layers_.screenBox(*p, *focus), enter);
    }
    Focus::pressShortcut(*p, k.ch);
}

// Escape on a popup panel: its EVENT_CLOSE when it has a callback, else the
// popup is removed.
void Input::escape(Panel &p) {
    BackendHost &e = module::engine();
    if (!e.isPopupPanel(p.handle)) return;
    int h = p.handle;
    e.postOperatorPanel(h, [h](Panel &panel) {
        if (panel.callback) module::engine().firePanel(h, EVENT_CLOSE);
        else module::engine().removePopup(false);
    });
}

void Input::onMouse() {
    MEVENT ev;
    if (getmouse(&ev) != OK) return;
    MouseState &m = lastMouse();
    m.x = ev.x;
    m.y = ev.y;
    if (ev.bstate & (BUTTON1_PRESSED)) m.buttons |= 1;
    if (ev.bstate & (BUTTON1_RELEASED | BUTTON1_CLICKED)) m.buttons &= ~1;
    if (ev.bstate & BUTTON3_PRESSED) m.buttons |= 2;
    if (ev.bstate & BUTTON3_RELEASED) m.buttons &= ~2;
    if (!(ev.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED))) return;
    host().redraw();
    if (dialogs_.any()) return dialogs_.click(ev.y, ev.x);
    if (menu_.isOpen()) return menu_.click(ev.y, ev.x);
    Panel *p = layers_.top();
    const Layer *l = p ? layers_.layerOf(p->handle) : nullptr;
    if (!p || !l || !l->area.contains(ev.y, ev.x)) return;
    for (auto it = p->order.rbegin(); it != p->order.rend(); ++it) {
        Control *c = p->control(*it);
        if (!c || !c->visible || !viewOf(*c)) continue;
        Box b = layers_.screenBox(*p, *c);
        if (!b.contains(ev.y, ev.x)) continue;
        if (c->dimmed) return;
        if (viewOf(*c)->focusable(*c)) focus_.set(*p, *c);
        viewOf(*c)->click(*c, b, ev.y, ev.x);
        return;
    }
    int h = p->handle, y = ev.y - l->originY, x = ev.x - l->originX;
    module::engine().postOperatorPanel(h, [h, y, x](Panel &) { module::engine().firePanel(h, EVENT_LEFT_CLICK, y, x); });
}

}  // namespace rte::term
