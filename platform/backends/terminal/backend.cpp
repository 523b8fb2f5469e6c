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
//
// This file answers the engine and waits; the pieces that show and move
// are in backend.hpp.
#include <curses.h>
#include <poll.h>

#include <cerrno>
#include <cmath>
#include <set>
#include <vector>

#include "backends/terminal/backend.hpp"
#include "core/backend.hpp"
#include "core/module.hpp"

namespace rte {

namespace {

using term::viewOf;
using term::View;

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
        layers_.remove(p.handle);
        focus_.forget(p.handle);
        menu_.close();
        redraw();
    }
    void panelShown(Panel &p, bool) override {
        layers_.show(p.handle);
        redraw();
    }
    void panelHidden(Panel &p) override {
        layers_.remove(p.handle);
        menu_.close();
        redraw();
    }
    void panelChanged(Panel &) override { redraw(); }

    void controlCreated(Panel &p, Control &c) override {
        std::unique_ptr<View> view = term::makeView(p.handle, c);
        if (!view) return;
        c.view = view.release();
        term::Focus::assignShortcut(p, c);
        redraw();
    }
    void controlDiscarded(Panel &, Control &c) override {
        delete viewOf(c);
        c.view = nullptr;
        menu_.close();
        redraw();
    }
    void controlChanged(Panel &p, Control &c, int changes) override {
        if (View *v = viewOf(c)) {
            v->update(c, changes);
            if (changes & ChangeLook) term::Focus::assignShortcut(p, c);
        }
        redraw();
    }
    void activeControlChanged(Panel &, Control &) override { redraw(); }

    // -- Popups --------------------------------------------------------------

    void popupOpened(Popup &p) override {
        menu_.close();
        dialogs_.opened(p);
    }
    void popupClosed(Popup &p) override { dialogs_.closed(p); }

    // -- The loop ------------------------------------------------------------

    void watchFd(int fd) override { fds_.insert(fd); }
    void unwatchFd(int fd) override { fds_.erase(fd); }

    // The terminal, the engine's descriptors and what the program writes
    // to stderr meanwhile (kept for the end, see session.cpp).
    void wait(double seconds) override {
        session_.takeScreen();
        if (dirty_) render();
        std::vector<pollfd> pfds;
        pfds.push_back({0, POLLIN, 0});
        int held = session_.heldStderr();
        if (held >= 0) pfds.push_back({held, POLLIN, 0});
        size_t first = pfds.size();
        for (int fd : fds_) pfds.push_back({fd, POLLIN, 0});
        int ms = seconds < 0 ? -1 : static_cast<int>(std::ceil(seconds * 1000.0));
        int n = poll(pfds.data(), pfds.size(), ms);
        if (n > 0 && first == 2 && pfds[1].revents) session_.keepStderr();
        if (n < 0) {
            if (errno == EINTR) input_.readKeys();  // a resize comes as a key
            return;
        }
        if (n == 0) return;
        if (pfds[0].revents) input_.readKeys();
        for (size_t i = first; i < pfds.size(); ++i)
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

    void openMenu(const term::Box &anchor, std::vector<std::wstring> items, int current,
                  std::function<void(int)> pick) override {
        menu_.open(anchor, std::move(items), current, std::move(pick));
    }

private:
    // The panels bottom to top, the drop-down list over them and the popups
    // over everything; the cursor at the caret of the focused entry.
    void render() {
        dirty_ = false;
        erase();
        Panel *top = layers_.top();
        Control *focus = top ? focus_.of(*top) : nullptr;
        bool focusShown = !menu_.isOpen() && !dialogs_.any();
        layers_.draw(focus, focusShown);
        menu_.draw();
        dialogs_.draw();
        int cy, cx;
        if (focus && focusShown && viewOf(*focus)->caret(*focus, layers_.screenBox(*top, *focus), cy, cx) &&
            cy >= 0 && cy < LINES && cx >= 0 && cx < COLS) {
            curs_set(1);
            move(cy, cx);
        } else {
            curs_set(0);
        }
        refresh();
    }

    term::Session session_;
    std::set<int> fds_;
    term::Layers layers_;
    term::Focus focus_;
    term::DropDown menu_;
    term::Dialogs dialogs_;
    term::Input input_{layers_, focus_, menu_, dialogs_};
    bool dirty_ = true;
};

}  // namespace

std::unique_ptr<Backend> makeTerminalBackend(std::string &why) {
    auto b = std::make_unique<TerminalBackend>();
    if (!b->start(why)) return nullptr;
    return b;
}

}  // namespace rte
