// Picture ring: one of six pictures, chosen by the value of the current
// item (0 to 5), with the control's label (a node number) beneath it.
//
//   0 off     a hollow ring          3 off, marked     the same pictures,
//   1 on      a filled disc          4 on, marked      inverted: light on a
//   2 third   a triangle with "!"    5 third, marked   dark ground, in a
//                                                       thick frame, ticked
//
// Shape tells the state and brightness tells the mark, so neither needs
// colour; colour (green on, amber third) only helps. A value outside 0 to 5
// shows the item's label instead. A left click, or space or Enter while it
// has the focus, is the operator's click (EVENT_LEFT_CLICK).
#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "text/codepage.hpp"
#include "backends/fltk/view.hpp"

namespace rte::desktop {

namespace {

constexpr int kNumberSize = 11;

struct Look {
    Fl_Color ground, frame, ink, on, third;
};

Look lookFor(bool marked, bool active) {
    Look l = marked ? Look{fl_rgb_color(24, 36, 92), fl_rgb_color(0, 0, 0), FL_WHITE, fl_rgb_color(90, 230, 90),
                           fl_rgb_color(255, 190, 40)}
                    : Look{fl_rgb_color(246, 246, 242), fl_rgb_color(150, 150, 150), fl_rgb_color(40, 40, 40),
                           fl_rgb_color(20, 150, 20), fl_rgb_color(225, 130, 0)};
    if (!active) {
        l.ground = fl_inactive(l.ground);
        l.frame = fl_inactive(l.frame);
        l.ink = fl_inactive(l.ink);
        l.on = fl_inactive(l.on);
        l.third = fl_inactive(l.third);
    }
    return l;
}

class PictureRing : public Fl_Widget {
public:
    PictureRing(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {
        box(FL_NO_BOX);
        set_visible_focus();
    }

    int picture = 0;        // 0 to 5, or -1: draw `itemLabel`
    std::string number;     // UTF-8
    std::string itemLabel;  // UTF-8

    int handle(int event) override {
        switch (event) {
        case FL_PUSH:
            if (Fl::event_button() != FL_LEFT_MOUSE) return 0;
            if (Fl::visible_focus() && visible_focus()) take_focus();
            do_callback();
            return 1;
        case FL_KEYBOARD:
            if (Fl::focus() != this) return 0;
            if (Fl::event_key() == ' ' || Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) {
                do_callback();
                return 1;
            }
            return 0;
        case FL_FOCUS:
        case FL_UNFOCUS:
            redraw();
            return visible_focus() ? 1 : 0;
        default:
            return Fl_Widget::handle(event);
        }
    }

protected:
    void draw() override {
        bool marked = picture >= 3;
        Look l = lookFor(marked, active_r());
        int X = x(), Y = y(), W = w(), H = h();
        fl_push_clip(X, Y, W, H);
        fl_rectf(X, Y, W, H, l.ground);
        if (Fl::focus() == this) {
            fl_color(marked ? FL_WHITE : FL_BLACK);
            fl_line_style(FL_DOT, 1);
            fl_rect(X + 4, Y + 4, W - 8, H - 8);
            fl_line_style(0);
        }

        // The picture above, the number beneath, both clear of the frame.
        int numberH = kNumberSize + 2;
        int numberY = Y + H - numberH - 3;
        int gh = numberY - Y;
        int cx = X + W / 2, cy = Y + 2 + gh / 2;
        int r = std::max(3, std::min(W, gh) / 2 - 3);
        if (picture >= 0) {
            drawState(picture % 3, cx, cy, r, l);
        } else {
            fl_color(l.ink);
            fl_font(FL_HELVETICA, kNumberSize);
            fl_draw(itemLabel.c_str(), X + 2, Y + 2, W - 4, gh - 2, FL_ALIGN_CENTER | FL_ALIGN_CLIP, nullptr, 0);
        }
        fl_color(l.ink);
        fl_font(marked ? FL_HELVETICA_BOLD : FL_HELVETICA, kNumberSize);
        fl_draw(number.c_str(), X, numberY, W, numberH, FL_ALIGN_CENTER, nullptr, 0);

        if (marked) {
            // A thick frame and a tick in the corner.
            fl_color(FL_BLACK);
            fl_line_style(FL_SOLID, 3);
            fl_rect(X + 1, Y + 1, W - 2, H - 2);
            fl_color(l.ink);
            fl_line_style(FL_SOLID, 2);
            fl_line(X + W - 10, Y + 7, X + W - 8, Y + 9, X + W - 4, Y + 5);
            fl_line_style(0);
        } else {
            fl_color(l.frame);
            fl_rect(X, Y, W, H);
        }
        fl_pop_clip();
    }

private:
    static void drawState(int state, int cx, int cy, int r, const Look &l) {
        switch (state) {
        case 0:  // off: a hollow ring
            fl_color(l.ink);
            fl_line_style(FL_SOLID, 2);
            fl_arc(cx - r, cy - r, 2 * r, 2 * r, 0, 360);
            fl_line_style(0);
            break;
        case 1:  // on: a filled disc with a rim
            fl_color(l.on);
            fl_pie(cx - r, cy - r, 2 * r, 2 * r, 0, 360);
            fl_color(l.ink);
            fl_line_style(FL_SOLID, 2);
            fl_arc(cx - r, cy - r, 2 * r, 2 * r, 0, 360);
            fl_line_style(0);
            break;
        default: {  // third state: a warning triangle
            int top = cy - r, bottom = cy + r - 1;
            fl_color(l.third);
            fl_polygon(cx, top, cx + r + 1, bottom, cx - r - 1, bottom);
            fl_color(l.ink);
            fl_line_style(FL_SOLID, 2);
            fl_loop(cx, top, cx + r + 1, bottom, cx - r - 1, bottom);
            fl_line(cx, top + r * 2 / 3, cx, bottom - r / 2);
            fl_line_style(0);
            fl_rectf(cx - 1, bottom - r / 2 + 2, 2, 2);
            break;
        }
        }
    }
};

class PictureRingView : public ControlView {
public:
    PictureRingView(int panel, const Control &c)
        : ControlView(panel, c.id), ring_(new PictureRing(c.left, c.top, c.width, c.height)) {
        ring_->callback([](Fl_Widget *, void *self) { static_cast<PictureRingView *>(self)->click(); }, this);
        update(c, ChangeAll);
    }
    Fl_Widget *widget() override { return ring_; }

    void update(const Control &c, int changes) override {
        if (changes & ChangeLook) {
            ring_->number = toUtf8(c.label);
        }
        if (changes & (ChangeValue | ChangeItems)) {
            int picture = -1;
            std::string label;
            if (c.index >= 0 && c.index < static_cast<int>(c.items.size())) {
                const Item &it = c.items[c.index];
                long long v = it.value.as(VAL_INTEGER).i;
                if (v >= 0 && v <= 5) picture = static_cast<int>(v);
                label = toUtf8(it.label);
            }
            ring_->picture = picture;
            ring_->itemLabel = label;
        }
        ring_->redraw();
    }

private:
    PictureRing *ring_;
};

}  // namespace

std::unique_ptr<ControlView> makePictureRingView(int panel, const Control &c) {
    return std::make_unique<PictureRingView>(panel, c);
}

}  // namespace rte::desktop
