// MessagePopup and ConfirmPopup on the desktop: a modal window over the
// caller's window with the text and OK, or Yes and No. Enter gives the
// default answer (OK, Yes); Escape and the close box give OK for a message
// and No for a question. The engine's loop keeps running meanwhile.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "core/backend.hpp"
#include "text/codepage.hpp"
#include "backends/fltk/view.hpp"

namespace rte::desktop {

namespace {

constexpr int kMargin = 16, kButtonW = 84, kButtonH = 28, kMaxTextW = 640;

void answer(Popup &p, int value) {
    p.answer = value;
    p.answered = true;
}

class PopupWindow : public Fl_Double_Window {
public:
    PopupWindow(Popup &p, int w, int h) : Fl_Double_Window(w, h), popup_(p) {}
    int handle(int event) override {
        if (event == FL_SHORTCUT && Fl::event_key() == FL_Escape) {
            dismiss();
            return 1;
        }
        return Fl_Double_Window::handle(event);
    }
    void dismiss() { answer(popup_, popup_.kind == PopupKind::Confirm ? 0 : 1); }

private:
    Popup &popup_;
};

}  // namespace

void openPopupWindow(Popup &p, Fl_Window *over) {
    std::string text = labelText(p.text);
    fl_font(FL_HELVETICA, kTextSize);
    int tw = 0, th = 0;
    fl_measure(text.c_str(), tw, th, 0);
    bool wrap = tw > kMaxTextW;
    if (wrap) {
        tw = kMaxTextW;
        th = 0;
        fl_measure(text.c_str(), tw, th, 0);
    }
    int buttons = p.kind == PopupKind::Confirm ? 2 : 1;
    int w = std::max(tw + 2 * kMargin, buttons * (kButtonW + 10) + 2 * kMargin);
    w = std::max(w, 240);
    int h = th + 3 * kMargin + kButtonH;

    auto *win = new PopupWindow(p, w, h);
    win->box(FL_UP_BOX);  // an edge of its own, also where no window manager draws one
    win->copy_label(toUtf8(p.title).c_str());
    auto *box = new Fl_Box(kMargin, kMargin, w - 2 * kMargin, th);
    box->labelsize(kTextSize);
    box->copy_label(text.c_str());
    box->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | (wrap ? FL_ALIGN_WRAP : 0));

    int by = h - kMargin - kButtonH;
    auto *yes = new Fl_Return_Button(0, by, kButtonW, kButtonH, buttons == 2 ? "Yes" : "OK");
    yes->callback([](Fl_Widget *, void *pp) { answer(*static_cast<Popup *>(pp), 1); }, &p);
    if (buttons == 2) {
        yes->position(w / 2 - kButtonW - 5, by);
        auto *no = new Fl_Button(w / 2 + 5, by, kButtonW, kButtonH, "No");
        no->callback([](Fl_Widget *, void *pp) { answer(*static_cast<Popup *>(pp), 0); }, &p);
    } else {
        yes->position((w - kButtonW) / 2, by);
    }
    win->end();
    win->callback([](Fl_Widget *w, void *) { static_cast<PopupWindow *>(w)->dismiss(); });
    win->set_modal();

    int x, y;
    if (over && over->shown()) {
        x = over->x() + (over->w() - w) / 2;
        y = over->y() + (over->h() - h) / 3;
    } else {
        int sx, sy, sw, sh;
        Fl::screen_work_area(sx, sy, sw, sh);
        x = sx + (sw - w) / 2;
        y = sy + (sh - h) / 3;
    }
    win->position(std::max(0, x), std::max(0, y));
    win->show();
    yes->take_focus();
    p.view = win;
}

void closePopupWindow(Popup &p) {
    auto *win = static_cast<Fl_Window *>(p.view);
    if (!win) return;
    p.view = nullptr;
    win->hide();
    Fl::delete_widget(win);
}

}  // namespace rte::desktop
