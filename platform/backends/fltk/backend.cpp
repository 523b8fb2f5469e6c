// The desktop back end on the FLTK toolkit (X11): every panel is a window,
// every control a view made by kind (desktop_*.cpp). The engine keeps the
// model and the loop; waiting is Fl::wait, which also watches the engine's
// descriptors, so serial reception goes on while windows are up. Operator
// actions reach the program only through the engine's operator calls, and
// focus and key events through its queue, never from inside the toolkit.
//
// One thing the toolkit does its own way: while a ring's drop-down list is
// open, the toolkit waits in a loop of its own, and the engine's timers and
// descriptors wait until the list closes (what arrives meanwhile waits in
// the system's buffers).
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Tooltip.H>
#include <FL/x.H>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "core/backend.hpp"
#include "text/codepage.hpp"
#include "backends/fltk/view.hpp"
#include "core/module.hpp"

namespace rte {

namespace {

using desktop::ControlView;

// A panel's window. The close box is the operator's EVENT_CLOSE; Escape,
// which the toolkit would also send here, is EVENT_CLOSE on a panel shown as
// a modal popup (it cancels a dialog) and nothing on another panel.
class PanelWindow : public Fl_Double_Window {
public:
    PanelWindow(int handle, int x, int y, int w, int h) : Fl_Double_Window(x, y, w, h), handle_(handle) {
        end();
        callback([](Fl_Widget *w, void *) {
            int h = static_cast<PanelWindow *>(w)->handle_;
            if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape && !module::engine().isPopupPanel(h)) return;
            module::engine().postOperatorPanel(h, [h](Panel &) { module::engine().firePanel(h, EVENT_CLOSE); });
        });
    }
    // A left press on the panel itself (no control took it) is the panel's
    // EVENT_LEFT_CLICK, with the window's mouse position.
    int handle(int event) override {
        int taken = Fl_Double_Window::handle(event);
        if (event != FL_PUSH || taken || Fl::event_button() != FL_LEFT_MOUSE) return taken;
        int h = handle_, x = Fl::event_x(), y = Fl::event_y();
        module::engine().postOperatorPanel(h, [h, x, y](Panel &) { module::engine().firePanel(h, EVENT_LEFT_CLICK, y, x); });
        return 1;
    }

    // A size the operator gave the window (the program's own sizes come
    // from the panel and change nothing here).
    void resize(int X, int Y, int W, int H) override {
        bool sized = W != w() || H != h();
        Fl_Double_Window::resize(X, Y, W, H);
        if (!sized) return;
        Panel *p = module::engine().panel(handle_);
        if (p && p->minWidth > 0 && (W != p->width || H != p->height))
            module::engine().postOperatorResize(handle_, W, H);
    }

private:
    int handle_;
};

PanelWindow *windowOf(const Panel &p) { return static_cast<PanelWindow *>(p.view); }
ControlView *viewOf(const Control &c) { return static_cast<ControlView *>(c.view); }

class DesktopBackend;
DesktopBackend *g_desktop = nullptr;

class DesktopBackend : public Backend {
public:
    const char *name() const override { return "desktop"; }

    DesktopBackend() {
        g_desktop = this;
        Fl::event_dispatch(dispatch);
    }
    ~DesktopBackend() override {
        Fl::event_dispatch(nullptr);
        g_desktop = nullptr;
        for (int fd : watched_) Fl::remove_fd(fd);
    }

    // -- Panels --------------------------------------------------------------

    void panelCreated(Panel &p) override {
        Fl_Group::current(nullptr);
        auto *win = new PanelWindow(p.handle, p.left, p.top, p.width, p.height);
        if (p.parent)
            if (Panel *parent = module::engine().panel(p.parent); parent && windowOf(*parent)) {
                windowOf(*parent)->add(win);
                win->hide();
            }
        p.view = win;
        panelChanged(p);
    }

    void panelDiscarded(Panel &p) override {
        PanelWindow *win = windowOf(p);
        if (!win) return;
        p.view = nullptr;
        win->hide();
        if (win->parent()) win->parent()->remove(win);
        Fl::delete_widget(win);
    }

    void panelShown(Panel &p, bool modal) override {
        PanelWindow *win = windowOf(p);
        if (!win) return;
        if (win->shown() && modal != (win->modal() != 0)) win->hide();
        if (modal) win->set_modal();
        else win->clear_modal_states();
        win->show();
        if (!win->parent()) p.intAttrs[ATTR_SYSTEM_WINDOW_HANDLE] = static_cast<long long>(fl_xid(win));
    }

    void panelHidden(Panel &p) override {
        if (PanelWindow *win = windowOf(p)) win->hide();
    }

    void panelChanged(Panel &p) override {
        PanelWindow *win = windowOf(p);
        if (!win) return;
        std::string title = toUtf8(p.title);
        if (!win->label() || title != win->label()) win->copy_label(title.c_str());
        if (win->x() != p.left || win->y() != p.top || win->w() != p.width || win->h() != p.height)
            win->resize(p.left, p.top, p.width, p.height);
        if (p.minWidth > 0) win->size_range(p.minWidth, p.minHeight);
        else win->size_range(p.width, p.height, p.width, p.height);
    }

    // -- Controls ------------------------------------------------------------

    void controlCreated(Panel &p, Control &c) override {
        PanelWindow *win = windowOf(p);
        if (!win) return;
        std::unique_ptr<ControlView> view = desktop::makeView(p.handle, c);
        if (!view) return;
        if (Fl_Widget *w = view->widget()) {
            if (labelAbove(c.kind)) {
                // In the strip above the control that GetCtrlBoundingRect counts.
                w->align(FL_ALIGN_TOP_LEFT);
                w->labelsize(desktop::kLabelSize);
            }
            win->add(w);
            applyLook(c, *w);
            widgets_[w] = {p.handle, c.id};
        }
        c.view = view.release();
        win->redraw();
    }

    void controlDiscarded(Panel &p, Control &c) override {
        ControlView *view = viewOf(c);
        if (!view) return;
        c.view = nullptr;
        if (Fl_Widget *w = view->widget()) {
            widgets_.erase(w);
            if (PanelWindow *win = windowOf(p)) {
                win->remove(w);
                win->redraw();
            }
            Fl::delete_widget(w);
        }
        delete view;
    }

    void controlChanged(Panel &p, Control &c, int changes) override {
        ControlView *view = viewOf(c);
        if (!view) return;
        Fl_Widget *w = view->widget();
        if (w && (changes & ChangeGeometry)) w->resize(c.left, c.top, c.width, c.height);
        view->update(c, changes);
        if (!w) return;
        if (changes & (ChangeLook | ChangeGeometry)) {
            applyLook(c, *w);
            // Labels above controls belong to the window's drawing.
            if (PanelWindow *win = windowOf(p)) win->redraw();
        } else {
            w->redraw();
        }
    }

    void activeControlChanged(Panel &, Control &c) override {
        ControlView *view = viewOf(c);
        Fl_Widget *w = view ? view->widget() : nullptr;
        if (!w || !w->take_focus()) return;
        focus_ = {view->panel(), view->control()};  // the program's choice: no focus events
    }

    // -- Popups --------------------------------------------------------------

    void popupOpened(Popup &p) override {
        BackendHost &e = module::engine();
        Fl_Window *over = Fl::modal();
        if (!over)
            if (Panel *main = e.panel(e.mainPanel())) over = windowOf(*main);
        desktop::openPopupWindow(p, over);
        module::engine().popupOnScreen();
    }

    void popupClosed(Popup &p) override { desktop::closePopupWindow(p); }

    // -- The loop ------------------------------------------------------------

    void watchFd(int fd) override {
        if (!watched_.insert(fd).second) return;
        listen(fd);
    }

    void unwatchFd(int fd) override {
        if (!watched_.erase(fd)) return;
        if (!ready_.erase(fd)) Fl::remove_fd(fd, FL_READ);
    }

    void wait(double seconds) override {
        Fl::wait(seconds < 0 ? 1e20 : seconds);
        trackFocus();
        // Handlers run here, outside the toolkit's own dispatch, so that one
        // may open a popup and wait in a loop of its own (which watches its
        // descriptor again, as the headless loop does).
        std::vector<int> ready(ready_.begin(), ready_.end());
        ready_.clear();
        for (int fd : ready)
            if (watched_.count(fd)) {
                listen(fd);
                module::engine().fdReady(fd);
            }
    }

    WindowSystem &windowSystem() override { return desktop::windowSystem(); }

    void mouse(int &x, int &y, int &buttons) override {
        Window root, child;
        int wx, wy;
        unsigned mask = 0;
        x = y = buttons = 0;
        if (!XQueryPointer(fl_display, RootWindow(fl_display, fl_screen), &root, &child, &x, &y, &wx, &wy, &mask))
            return;
        if (mask & Button1Mask) buttons |= 1;
        if (mask & Button3Mask) buttons |= 2;
        if (mask & Button2Mask) buttons |= 4;
    }

private:
    // Every event passes here on its way to a window. A key for a control
    // of ours is also its EVENT_KEYPRESS (event data 1: the toolkit's key
    // code, the character for printable keys), delivered after the control
    // has taken the key.
    static int dispatch(int event, Fl_Window *w) {
        if (event == FL_KEYBOARD && g_desktop) {
            auto target = g_desktop->controlOf(Fl::focus());
            if (target.first) {
                int key = Fl::event_key();
                module::engine().post([target, key] { module::engine().fireCtrl(target.first, target.second, EVENT_KEYPRESS, key); });
            }
        }
        return Fl::handle_(event, w);
    }

    // The (panel, control) a widget belongs to, or (0, 0).
    std::pair<int, int> controlOf(Fl_Widget *w) const {
        for (; w; w = w->parent())
            if (auto it = widgets_.find(w); it != widgets_.end()) return it->second;
        return {0, 0};
    }

    // The control that has the keyboard focus becomes its panel's active
    // control, and gets EVENT_GOT_FOCUS (the one before, EVENT_LOST_FOCUS).
    void trackFocus() {
        std::pair<int, int> now = controlOf(Fl::focus());
        if (now == focus_) return;
        BackendHost &e = module::engine();
        auto before = focus_;
        focus_ = now;
        if (before.first) e.post([before] { module::engine().fireCtrl(before.first, before.second, EVENT_LOST_FOCUS); });
        if (now.first) {
            if (Panel *p = e.panel(now.first)) p->activeControl = now.second;
            e.post([now] { module::engine().fireCtrl(now.first, now.second, EVENT_GOT_FOCUS); });
        }
    }

    // A ready descriptor is taken off the toolkit's list until the engine
    // has read it, so that a loop of the toolkit's own (an open drop-down
    // list) does not spin on it meanwhile.
    void listen(int fd) {
        Fl::add_fd(fd, FL_READ, [](int fd, void *self) {
            Fl::remove_fd(fd, FL_READ);
            static_cast<DesktopBackend *>(self)->ready_.insert(fd);
        }, this);
    }

    static void applyLook(const Control &c, Fl_Widget &w) {
        if (c.visible) w.show();
        else w.hide();
        if (c.dimmed) w.deactivate();
        else w.activate();
    }

    std::set<int> watched_, ready_;
    std::map<Fl_Widget *, std::pair<int, int>> widgets_;  // (panel, control) of each view's widget
    std::pair<int, int> focus_{0, 0};
};

}  // namespace

std::unique_ptr<Backend> makeDesktopBackend(std::string &why) {
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        const char *name = std::getenv("DISPLAY");
        why = std::string("cannot open the display \"") + (name ? name : "") +
              "\"; run under a desktop session or Xvfb, or set VQ_HEADLESS=1 to run without one";
        return nullptr;
    }
    fl_open_display(d);
    Fl_Window::default_xclass(program_invocation_short_name);
    // A face with Hangul for every text; the toolkit's bold face likewise.
    Fl::set_font(FL_HELVETICA, " NanumGothic");
    Fl::set_font(FL_HELVETICA_BOLD, "BNanumGothic");
    Fl::visible_focus(1);
    Fl_Tooltip::disable();
    return std::make_unique<DesktopBackend>();
}

}  // namespace rte
