// The terminal back end on curses (the wide-character library): for a
// console reached over SSH, with no display. The first panel shown fills
// the terminal; every other panel (a popup panel, say) is a framed window
// centred over it, and a message or question a dialog over everything.
// Each control is a view made by kind (one file each); the engine keeps the
// model and the loop, and waiting is a poll() of the terminal and the
// engine's descriptors, so serial reception goes on while a dialog is up.
//
// Keys: Tab and Shift-Tab move between controls (the node grid, a run of
// picture rings, is one stop), arrows move over the grid and between
// controls by place, a button's underlined letter (Alt-letter in an entry)
// presses it, Escape closes a popup panel (EVENT_CLOSE when it has a
// callback, else it is removed). A left click focuses and acts. Whatever
// changed is drawn again into the curses screen, which writes only the
// cells that differ.
#include <curses.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "backends/terminal/term.hpp"
#include "core/backend.hpp"
#include "core/module.hpp"

namespace rte {

namespace {

using term::Box;
using term::Key;
using term::View;

View *viewOf(const Control &c) { return static_cast<View *>(c.view); }

// A panel as drawn now: its screen area and where its cell (0, 0) lies.
struct Layer {
    int handle = 0;
    Box area;
    int originY = 0, originX = 0;
};

struct Menu {
    Box anchor, area;
    std::vector<std::wstring> items;
    int current = 0, offset = 0;
    std::function<void(int)> pick;
};

class TerminalBackend : public Backend, public term::Host {
public:
    TerminalBackend() { term::setHost(this); }
    ~TerminalBackend() override {
        term::setHost(nullptr);
        session_.end();
    }
    bool start(std::string &why) { return session_.start(why); }
    const char *name() const override { return "terminal"; }

    // -- Panels and controls -------------------------------------------------

    void panelCreated(Panel &) override { redraw(); }
    void panelDiscarded(Panel &p) override {
        shown_.erase(std::remove(shown_.begin(), shown_.end(), p.handle), shown_.end());
        gridFocus_.erase(p.handle);
        menu_.reset();
        redraw();
    }
    void panelShown(Panel &p, bool) override {
        shown_.erase(std::remove(shown_.begin(), shown_.end(), p.handle), shown_.end());
        shown_.push_back(p.handle);
        redraw();
    }
    void panelHidden(Panel &p) override {
        shown_.erase(std::remove(shown_.begin(), shown_.end(), p.handle), shown_.end());
        menu_.reset();
        redraw();
    }
    void panelChanged(Panel &) override { redraw(); }

    void controlCreated(Panel &p, Control &c) override {
        std::unique_ptr<View> view = term::makeView(p.handle, c);
        if (!view) return;
        c.view = view.release();
        assignShortcut(p, c);
        redraw();
    }
    void controlDiscarded(Panel &, Control &c) override {
        delete viewOf(c);
        c.view = nullptr;
        menu_.reset();
        redraw();
    }
    void controlChanged(Panel &p, Control &c, int changes) override {
        if (View *v = viewOf(c)) {
            v->update(c, changes);
            if (changes & ChangeLook) assignShortcut(p, c);
        }
        redraw();
    }
    void activeControlChanged(Panel &, Control &) override { redraw(); }

    // -- Popups --------------------------------------------------------------

    void popupOpened(Popup &p) override {
        popups_.push_back(&p);
        popupButton_ = 0;
        menu_.reset();
        module::engine().popupOnScreen();
        redraw();
    }
    void popupClosed(Popup &p) override {
        popups_.erase(std::remove(popups_.begin(), popups_.end(), &p), popups_.end());
        popupButton_ = 0;
        redraw();
    }

    // -- The loop ------------------------------------------------------------

    void watchFd(int fd) override { fds_.insert(fd); }
    void unwatchFd(int fd) override { fds_.erase(fd); }

    void wait(double seconds) override {
        if (dirty_) render();
        std::vector<pollfd> pfds;
        pfds.push_back({0, POLLIN, 0});
        for (int fd : fds_) pfds.push_back({fd, POLLIN, 0});
        int ms = seconds < 0 ? -1 : static_cast<int>(std::ceil(seconds * 1000.0));
        int n = poll(pfds.data(), pfds.size(), ms);
        if (n < 0) {
            if (errno == EINTR) readKeys();  // a resize comes as a key
            return;
        }
        if (n == 0) return;
        if (pfds[0].revents) readKeys();
        for (size_t i = 1; i < pfds.size(); ++i)
            if (pfds[i].revents && fds_.count(pfds[i].fd)) module::engine().fdReady(pfds[i].fd);
    }

    void mouse(int &x, int &y, int &buttons) override {
        x = term::lastMouse().x;
        y = term::lastMouse().y;
        buttons = term::lastMouse().buttons;
    }

    WindowSystem &windowSystem() override { return term::windowSystem(); }

    // -- Host ----------------------------------------------------------------

    void redraw() override { dirty_ = true; }

    void openMenu(const Box &anchor, std::vector<std::wstring> items, int current,
                  std::function<void(int)> pick) override {
        if (items.empty()) return;
        menu_ = std::make_unique<Menu>();
        menu_->anchor = anchor;
        menu_->items = std::move(items);
        menu_->current = std::clamp(current, 0, static_cast<int>(menu_->items.size()) - 1);
        menu_->pick = std::move(pick);
        redraw();
    }

private:
    // -- Layers and focus ----------------------------------------------------

    std::vector<Panel *> visiblePanels() {
        std::vector<Panel *> out;
        for (int h : shown_)
            if (Panel *p = module::engine().panel(h); p && p->visible) out.push_back(p);
        return out;
    }

    Panel *topPanel() {
        auto panels = visiblePanels();
        return panels.empty() ? nullptr : panels.back();
    }

    const Layer *layerOf(int handle) const {
        for (auto &l : layers_)
            if (l.handle == handle) return &l;
        return nullptr;
    }

    Box screenBox(const Panel &p, const Control &c) const {
        Box b = term::controlCells(p, c);
        if (const Layer *l = layerOf(p.handle)) {
            b.top += l->originY;
            b.left += l->originX;
        }
        return b;
    }

    static bool reachable(const Control &c) {
        View *v = viewOf(c);
        return v && c.visible && !c.dimmed && v->focusable(c);
    }

    // The panel's focus: its active control when that can have it, else the
    // first control that can (one that takes no text, where there is one,
    // so that the buttons' letters work from the start).
    Control *focusOf(Panel &p) {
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

    void setFocus(Panel &p, Control &c) {
        Control *before = p.control(p.activeControl);
        if (before == &c) return;
        if (before && viewOf(*before)) viewOf(*before)->leave();
        p.activeControl = c.id;
        if (c.kind == Kind::PictureRing) gridFocus_[p.handle] = c.id;
        BackendHost &e = module::engine();
        int ph = p.handle, was = before ? before->id : 0, now = c.id;
        if (was) e.post([ph, was] { module::engine().fireCtrl(ph, was, EVENT_LOST_FOCUS); });
        e.post([ph, now] { module::engine().fireCtrl(ph, now, EVENT_GOT_FOCUS); });
        redraw();
    }

    // Tab stops in creation order; a run of picture rings is one stop,
    // entered where the focus last was in it.
    void tab(Panel &p, int step) {
        std::vector<int> stops;
        int current = -1;
        Control *focus = focusOf(p);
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
        setFocus(p, *c);
    }

    // The nearest control in the arrow's direction, rows counting more than
    // columns for Left and Right, and the other way round for Up and Down.
    void arrow(Panel &p, int code) {
        Control *focus = focusOf(p);
        if (!focus) return;
        Box from = term::controlCells(p, *focus);
        Control *best = nullptr;
        long bestScore = LONG_MAX;
        for (int id : p.order) {
            Control *c = p.control(id);
            if (!c || c == focus || !reachable(*c)) continue;
            Box to = term::controlCells(p, *c);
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
        if (best) setFocus(p, *best);
    }

    // A button's shortcut: the first letter of its label no other button
    // of the panel has.
    void assignShortcut(Panel &p, Control &c) {
        View *v = viewOf(c);
        if (!v || c.kind != Kind::Button) return;
        v->shortcut = 0;
        std::set<wchar_t> taken;
        for (int id : p.order)
            if (Control *o = p.control(id); o && o != &c && viewOf(*o) && viewOf(*o)->shortcut)
                taken.insert(viewOf(*o)->shortcut);
        for (wchar_t ch : term::wide(c.label)) {
            wchar_t lower = static_cast<wchar_t>(std::towlower(ch));
            if (lower < 128 && std::iswalpha(lower) && !taken.count(lower)) {
                v->shortcut = lower;
                return;
            }
        }
    }

    // The focus stays where it is, as with a desktop's accelerator keys.
    bool pressShortcut(Panel &p, wchar_t ch) {
        wchar_t lower = static_cast<wchar_t>(std::towlower(ch));
        for (int id : p.order) {
            Control *c = p.control(id);
            if (!c || !viewOf(*c) || viewOf(*c)->shortcut != lower || !c->visible || c->dimmed) continue;
            module::engine().postOperatorClick(p.handle, id);
            return true;
        }
        return false;
    }

    // -- Keys and the mouse --------------------------------------------------

    void readKeys() {
        wint_t ch;
        int r;
        while ((r = get_wch(&ch)) != ERR) {
            Key k;
            if (r == KEY_CODE_YES) k.code = static_cast<int>(ch);
            else k.ch = static_cast<wchar_t>(ch);
            bool alt = false;
            if (k.is(27)) {
                // Escape and a letter at once is Alt and the letter.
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

    void onKey(const Key &k, bool alt) {
        if (k.code == KEY_RESIZE) {
            redraw();
            return;
        }
        if (k.code == KEY_MOUSE) {
            onMouse();
            return;
        }
        if (!popups_.empty()) {
            term::popupKey(*popups_.back(), popupButton_, k);
            redraw();
            return;
        }
        if (menu_) {
            menuKey(k);
            return;
        }
        Panel *p = topPanel();
        if (!p) return;
        Control *focus = focusOf(*p);
        View *v = focus ? viewOf(*focus) : nullptr;
        redraw();
        if (focus) {
            int ph = p->handle, id = focus->id, data = k.code ? k.code : static_cast<int>(k.ch);
            module::engine().post([ph, id, data] { module::engine().fireCtrl(ph, id, EVENT_KEYPRESS, data); });
        }
        if (k.is(L'\t')) return tab(*p, 1);
        if (k.code == KEY_BTAB) return tab(*p, -1);
        if (v && !alt && v->key(*focus, screenBox(*p, *focus), k)) return;
        if (k.is(27)) return escape(*p);
        if (k.code == KEY_UP || k.code == KEY_DOWN || k.code == KEY_LEFT || k.code == KEY_RIGHT)
            return arrow(*p, k.code);
        if (k.code == 0 && std::iswalpha(k.ch) && (alt || !v || !v->takesText())) pressShortcut(*p, k.ch);
    }

    // Escape on a popup panel: its EVENT_CLOSE when it has a callback, else
    // the popup is removed.
    void escape(Panel &p) {
        BackendHost &e = module::engine();
        if (!e.isPopupPanel(p.handle)) return;
        int h = p.handle;
        e.postOperatorPanel(h, [h](Panel &panel) {
            if (panel.callback) module::engine().firePanel(h, EVENT_CLOSE);
            else module::engine().removePopup(false);
        });
    }

    void menuKey(const Key &k) {
        Menu &m = *menu_;
        int n = static_cast<int>(m.items.size());
        if (k.code == KEY_UP) m.current = std::max(0, m.current - 1);
        else if (k.code == KEY_DOWN) m.current = std::min(n - 1, m.current + 1);
        else if (k.code == KEY_HOME || k.code == KEY_PPAGE) m.current = 0;
        else if (k.code == KEY_END || k.code == KEY_NPAGE) m.current = n - 1;
        else if (term::isEnter(k) || k.is(L' ')) pickMenu(m.current);
        else if (k.is(27) || k.is(L'\t')) menu_.reset();
        redraw();
    }

    void pickMenu(int index) {
        auto pick = std::move(menu_->pick);
        menu_.reset();
        if (pick) pick(index);
        redraw();
    }

    void onMouse() {
        MEVENT ev;
        if (getmouse(&ev) != OK) return;
        term::MouseState &m = term::lastMouse();
        m.x = ev.x;
        m.y = ev.y;
        if (ev.bstate & (BUTTON1_PRESSED)) m.buttons |= 1;
        if (ev.bstate & (BUTTON1_RELEASED | BUTTON1_CLICKED)) m.buttons &= ~1;
        if (ev.bstate & BUTTON3_PRESSED) m.buttons |= 2;
        if (ev.bstate & BUTTON3_RELEASED) m.buttons &= ~2;
        if (!(ev.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED))) return;
        redraw();
        if (!popups_.empty()) {
            for (size_t i = 0; i < popupButtons_.size(); ++i)
                if (popupButtons_[i].contains(ev.y, ev.x)) {
                    popupButton_ = static_cast<int>(i);
                    term::popupKey(*popups_.back(), popupButton_, Key{0, L'\n'});
                }
            return;
        }
        if (menu_) {
            int row = ev.y - menu_->area.top - 1;
            if (menu_->area.contains(ev.y, ev.x) && row >= 0 && menu_->offset + row < static_cast<int>(menu_->items.size()))
                pickMenu(menu_->offset + row);
            else menu_.reset();
            return;
        }
        Panel *p = topPanel();
        const Layer *l = p ? layerOf(p->handle) : nullptr;
        if (!p || !l || !l->area.contains(ev.y, ev.x)) return;
        for (auto it = p->order.rbegin(); it != p->order.rend(); ++it) {
            Control *c = p->control(*it);
            if (!c || !c->visible || !viewOf(*c)) continue;
            Box b = screenBox(*p, *c);
            if (!b.contains(ev.y, ev.x)) continue;
            if (c->dimmed) return;
            if (viewOf(*c)->focusable(*c)) setFocus(*p, *c);
            viewOf(*c)->click(*c, b, ev.y, ev.x);
            return;
        }
        int h = p->handle, y = ev.y - l->originY, x = ev.x - l->originX;
        module::engine().postOperatorPanel(h, [h, y, x](Panel &) { module::engine().firePanel(h, EVENT_LEFT_CLICK, y, x); });
    }

    // -- Drawing -------------------------------------------------------------

    void render() {
        dirty_ = false;
        erase();
        layers_.clear();
        auto panels = visiblePanels();
        Panel *top = panels.empty() ? nullptr : panels.back();
        Control *focus = top ? focusOf(*top) : nullptr;
        std::wstring notice;
        for (size_t i = 0; i < panels.size(); ++i) {
            Panel &p = *panels[i];
            Layer l;
            l.handle = p.handle;
            int pw, ph;
            term::panelCells(p, pw, ph);
            if (i == 0) {
                l.area = Box{0, 0, COLS, LINES};
                placeBase(p, pw, ph, l, notice, &p == top ? focus : nullptr);
            } else {
                int w = std::min(pw + 2, COLS), h = std::min(ph + 2, LINES);
                l.area = Box{std::max(0, (LINES - h) / 2), std::max(0, (COLS - w) / 2), w, h};
                l.originY = l.area.top + 1;
                l.originX = l.area.left + 1;
                frame(l.area, term::wide(p.title));
            }
            layers_.push_back(l);
            for (int id : p.order) {
                Control *c = p.control(id);
                if (!c || !c->visible || !viewOf(*c)) continue;
                Box b = screenBox(p, *c);
                if (i > 0) b = clip(b, Box{l.area.top + 1, l.area.left + 1, l.area.width - 2, l.area.height - 2});
                if (b.width <= 0 || b.height <= 0 || b.top >= LINES || b.left >= COLS) continue;
                viewOf(*c)->draw(*c, b, c == focus && !menu_ && popups_.empty());
            }
        }
        if (!notice.empty()) term::put(LINES - 1, 0, notice, COLS, A_REVERSE);
        if (menu_) drawMenu();
        for (Popup *p : popups_) term::drawPopup(*p, p == popups_.back() ? popupButton_ : -1, popupButtons_);
        int cy, cx;
        if (focus && !menu_ && popups_.empty() && viewOf(*focus)->caret(*focus, screenBox(*top, *focus), cy, cx) &&
            cy >= 0 && cy < LINES && cx >= 0 && cx < COLS) {
            curs_set(1);
            move(cy, cx);
        } else {
            curs_set(0);
        }
        refresh();
    }

    static Box clip(Box b, const Box &to) {
        int bottom = std::min(b.top + b.height, to.top + to.height), right = std::min(b.left + b.width, to.left + to.width);
        b.top = std::max(b.top, to.top);
        b.left = std::max(b.left, to.left);
        b.height = bottom - b.top;
        b.width = right - b.left;
        return b;
    }

    // The first panel fills the terminal; when it is larger, the view
    // follows the focus and the last row says how large it must be.
    void placeBase(Panel &p, int pw, int ph, Layer &l, std::wstring &notice, Control *focus) {
        int rows = LINES, cols = COLS;
        if (pw > COLS || ph > LINES) {
            rows = std::max(1, LINES - 1);
            notice = L" " + std::to_wstring(pw) + L"x" + std::to_wstring(ph) + L" cells needed, this terminal has " +
                     std::to_wstring(COLS) + L"x" + std::to_wstring(LINES) + L": the view follows the focus ";
        }
        if (focus) {
            Box b = term::controlCells(p, *focus);
            if (b.top < scrollY_) scrollY_ = b.top;
            if (b.top + b.height > scrollY_ + rows) scrollY_ = b.top + b.height - rows;
            if (b.left < scrollX_) scrollX_ = b.left;
            if (b.left + b.width > scrollX_ + cols) scrollX_ = b.left + b.width - cols;
        }
        scrollY_ = std::clamp(scrollY_, 0, std::max(0, ph - rows));
        scrollX_ = std::clamp(scrollX_, 0, std::max(0, pw - cols));
        l.originY = -scrollY_;
        l.originX = -scrollX_;
    }

    void frame(const Box &a, const std::wstring &title) {
        for (int r = 0; r < a.height; ++r) term::blank(a.top + r, a.left, a.width);
        int attrs = term::colour(term::PairFrame) | A_BOLD;
        attron(attrs);
        mvhline(a.top, a.left + 1, ACS_HLINE, a.width - 2);
        mvhline(a.top + a.height - 1, a.left + 1, ACS_HLINE, a.width - 2);
        mvvline(a.top + 1, a.left, ACS_VLINE, a.height - 2);
        mvvline(a.top + 1, a.left + a.width - 1, ACS_VLINE, a.height - 2);
        mvaddch(a.top, a.left, ACS_ULCORNER);
        mvaddch(a.top, a.left + a.width - 1, ACS_URCORNER);
        mvaddch(a.top + a.height - 1, a.left, ACS_LLCORNER);
        mvaddch(a.top + a.height - 1, a.left + a.width - 1, ACS_LRCORNER);
        attroff(attrs);
        if (!title.empty()) {
            int tw = std::min(term::columns(title) + 2, a.width - 2);
            term::put(a.top, a.left + (a.width - tw) / 2, L" " + title + L" ", tw, A_BOLD);
        }
    }

    // A drop-down list below its field (above when there is no room).
    void drawMenu() {
        Menu &m = *menu_;
        int n = static_cast<int>(m.items.size());
        int w = m.anchor.width;
        for (auto &it : m.items) w = std::max(w, term::columns(it) + 2);
        w = std::min(w + 2, COLS);
        int below = LINES - (m.anchor.top + 1), above = m.anchor.top;
        int rows = std::min(n, std::max(1, std::max(below, above) - 2));
        int top = below >= rows + 2 || below >= above ? m.anchor.top + 1 : m.anchor.top - rows - 2;
        int left = std::min(m.anchor.left, std::max(0, COLS - w));
        m.area = Box{std::max(0, top), left, w, rows + 2};
        if (m.current < m.offset) m.offset = m.current;
        if (m.current >= m.offset + rows) m.offset = m.current - rows + 1;
        frame(m.area, L"");
        for (int r = 0; r < rows && m.offset + r < n; ++r) {
            int i = m.offset + r;
            int a = i == m.current ? A_REVERSE | A_BOLD : 0;
            term::blank(m.area.top + 1 + r, left + 1, w - 2, a);
            term::put(m.area.top + 1 + r, left + 2, m.items[i], w - 3, a);
        }
    }

    term::Session session_;
    std::set<int> fds_;
    std::vector<int> shown_;              // panels in the order shown: drawn bottom to top
    std::vector<Layer> layers_;           // as last drawn
    std::map<int, int> gridFocus_;        // panel -> picture ring last focused in it
    std::vector<Popup *> popups_;
    int popupButton_ = 0;
    std::vector<Box> popupButtons_;
    std::unique_ptr<Menu> menu_;
    int scrollY_ = 0, scrollX_ = 0;
    bool dirty_ = true;
};

}  // namespace

std::unique_ptr<Backend> makeTerminalBackend(std::string &why) {
    auto b = std::make_unique<TerminalBackend>();
    if (!b->start(why)) return nullptr;
    return b;
}

}  // namespace rte
