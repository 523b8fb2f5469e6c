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
// shows the item's label instead. A control given ATTR_ATTENTION is framed
// in dashes inside its border, with a '?' in its top left corner. One given
// ATTR_VALUE_UNKNOWN (a node never heard from) shows, whatever its value, a
// ring of dots with nothing inside: neither the solid ring of "off" nor any
// other picture; marked, on the marked ground in the thick frame.
//
// A left click, or space or Enter while it has the focus, is the operator's
// click (EVENT_LEFT_CLICK). Marking many at once stays a run of such clicks,
// so a program sees nothing new: a click with Shift held clicks every
// picture ring of the panel from the one clicked last to this one (by
// control id) that is not yet as this one's click will make it (marked or
// not); with the button held down, each picture ring the pointer enters
// is clicked once when it is not yet as the pressed one's click made it.
#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "text/codepage.hpp"
#include "backends/fltk/view.hpp"
#include "backends/marking.hpp"
#include "core/module.hpp"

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

// The picture ring clicked last in each panel: where a Shift-click's range
// starts.
std::map<int, int> g_lastClicked;
Marking g_marking;

// A drag with the button down: the mark the pressed ring's click gives, and
// the rings already passed.
struct Drag {
    int panel = 0;
    bool target = false;
    std::set<int> passed;
};
Drag g_drag;

class PictureRing : public Fl_Widget {
public:
    PictureRing(int panel, int control, int x, int y, int w, int h)
        : Fl_Widget(x, y, w, h), panel_(panel), control_(control) {
        box(FL_NO_BOX);
        set_visible_focus();
    }

    int picture = 0;        // 0 to 5, or -1: draw `itemLabel`
    bool attention = false;
    bool unknown = false;   // the value says nothing yet
    std::string number;     // UTF-8
    std::string itemLabel;  // UTF-8

    int handle(int event) override {
        switch (event) {
        case FL_PUSH:
            if (Fl::event_button() != FL_LEFT_MOUSE) return 0;
            if (Fl::visible_focus() && visible_focus()) take_focus();
            press(Fl::event_state(FL_SHIFT) != 0);
            return 1;
        case FL_DRAG:
            if (g_drag.panel == panel_) dragOver();
            return 1;
        case FL_RELEASE:
            // The toolkit may hand over the last move of a quick drag only
            // after the release: the ring under the release was passed too.
            if (g_drag.panel == panel_) dragOver();
            g_drag = Drag{};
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
        int focusInset = attention ? 7 : 4;
        if (Fl::focus() == this) {
            fl_color(marked ? FL_WHITE : FL_BLACK);
            fl_line_style(FL_DOT, 1);
            fl_rect(X + focusInset, Y + focusInset, W - 2 * focusInset, H - 2 * focusInset);
            fl_line_style(0);
        }
        if (attention) {
            // Dashes inside the border and a question mark in the corner.
            fl_color(l.ink);
            fl_line_style(FL_DASH, 2);
            fl_rect(X + 4, Y + 4, W - 8, H - 8);
            fl_line_style(0);
            fl_font(FL_HELVETICA_BOLD, kNumberSize);
            fl_draw("?", X + 7, Y + 6, 8, kNumberSize + 1, FL_ALIGN_CENTER, nullptr, 0);
        }

        // The picture above, the number beneath, both clear of the frame.
        int numberH = kNumberSize + 2;
        int numberY = Y + H - numberH - 3;
        int gh = numberY - Y;
        int cx = X + W / 2, cy = Y + 2 + gh / 2;
        int r = std::max(3, std::min(W, gh) / 2 - 3);
        if (picture >= 0 && unknown) {
            drawUnknown(cx, cy, r, l);
        } else if (picture >= 0) {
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
    // The operator's press on this ring: alone, its click; with Shift, the
    // range from the ring clicked last. Either way a drag may go on from here.
    void press(bool range) {
        BackendHost &e = module::engine();
        Panel *p = e.panel(panel_);
        int st;
        Control *self = e.control(panel_, control_, st);
        if (!p || !self) return;
        bool target = !g_marking.marked(panel_, *self);
        auto last = g_lastClicked.find(panel_);
        int from = range && last != g_lastClicked.end() && e.control(panel_, last->second, st) ? last->second : control_;
        int lo = std::min(from, control_), hi = std::max(from, control_);
        // The ring pressed is clicked last, so its callback sees the range done.
        for (auto &entry : p->controls) {
            int id = entry.first;
            Control *c = &*entry.second;
            if (id >= lo && id <= hi && id != control_ && c->kind == Kind::PictureRing && c->visible && !c->dimmed)
                g_marking.toward(panel_, *c, target, [&] { clickRing(*c); });
        }
        g_marking.toward(panel_, *self, target, [&] { clickRing(*self); });
        g_drag = Drag{panel_, target, {control_}};
    }

    // The button held down: the ring under the pointer, when it is a
    // picture ring of this panel not yet passed.
    void dragOver() {
        Fl_Group *g = parent();
        if (!g) return;
        for (int i = 0; i < g->children(); ++i) {
            auto *ring = dynamic_cast<PictureRing *>(g->child(i));
            if (!ring || !ring->visible() || !ring->active() || !Fl::event_inside(ring)) continue;
            if (!g_drag.passed.insert(ring->control_).second) return;
            int st;
            Control *c = module::engine().control(panel_, ring->control_, st);
            if (c) g_marking.toward(panel_, *c, g_drag.target, [&] { clickRing(*c); });
            return;
        }
    }

    static void clickRing(Control &c);

    int panel_, control_;

    // Not heard from: dots around where the picture stands, none within.
    static void drawUnknown(int cx, int cy, int r, const Look &l) {
        fl_color(l.ink);
        constexpr int kDots = 12;
        for (int i = 0; i < kDots; ++i) {
            double a = 2 * M_PI * i / kDots;
            int dx = static_cast<int>(std::lround(r * std::cos(a))), dy = static_cast<int>(std::lround(r * std::sin(a)));
            fl_rectf(cx + dx - 1, cy + dy - 1, 2, 2);
        }
    }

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
        : ControlView(panel, c.id), ring_(new PictureRing(panel, c.id, c.left, c.top, c.width, c.height)) {
        ring_->callback([](Fl_Widget *, void *self) { static_cast<PictureRingView *>(self)->operatorClick(); }, this);
        update(c, ChangeAll);
    }
    Fl_Widget *widget() override { return ring_; }

    void operatorClick() {
        g_lastClicked[panel()] = control();
        click();
    }

    void update(const Control &c, int changes) override {
        if (changes & ChangeLook) {
            ring_->number = toUtf8(c.label);
            ring_->attention = c.attention;
            const long long *unknown = c.intAttr(ATTR_VALUE_UNKNOWN);
            ring_->unknown = unknown && *unknown != 0;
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

void PictureRing::clickRing(Control &c) {
    if (auto *view = dynamic_cast<PictureRingView *>(static_cast<ControlView *>(c.view))) view->operatorClick();
}

}  // namespace

std::unique_ptr<ControlView> makePictureRingView(int panel, const Control &c) {
    return std::make_unique<PictureRingView>(panel, c);
}

}  // namespace rte::desktop
