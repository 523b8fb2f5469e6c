// Text message: a one-line display of text set by the program, its label
// as a caption at the left inside the same rectangle. Control characters
// are shown by name (a frame's carriage return as <CR>).
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>

#include <cstdio>

#include "text/codepage.hpp"
#include "backends/fltk/view.hpp"

namespace rte::desktop {

namespace {

// Shows a caption and a text in one sunken box. TextView::update converts the label and the value
// to UTF-8, passes the value through visible and stores both in TextDisplay, whose draw works from
// those copies without going back to the model. visible can go byte by byte because the bytes of a
// multi-byte UTF-8 character are all 128 or above and pass through unchanged.
std::string visible(const std::string &utf8) {
    std::string out;
    for (unsigned char ch : utf8) {
        if (ch == '\r') out += "<CR>";
        else if (ch == '\n') out += "<LF>";
        else if (ch == '\t') out += ' ';
        else if (ch < 32 || ch == 127) {
            char buf[8];
            // Byte 27 becomes <1B> and 127 becomes <7F>: four characters and the final zero,
            // within the 8 bytes.
            std::snprintf(buf, sizeof buf, "<%02X>", ch);
            out += buf;
        } else out.push_back(static_cast<char>(ch));
    }
    return out;
}

class TextDisplay : public Fl_Widget {
public:
    TextDisplay(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {
        box(FL_THIN_DOWN_BOX);
        color(FL_WHITE);
        clear_visible_focus();
    }
    std::string caption, text;  // UTF-8

protected:
    void draw() override {
        draw_box();
        int X = x() + 4, W = w() - 8;
        fl_push_clip(x() + 2, y() + 2, w() - 4, h() - 4);
        if (!caption.empty()) {
            fl_font(FL_HELVETICA_BOLD, kLabelSize);
            fl_color(active_r() ? FL_DARK3 : fl_inactive(FL_DARK3));
            // The last argument turns symbol drawing off, so an @ in the caption stays an @.
            fl_draw(caption.c_str(), X, y(), W, h(), FL_ALIGN_LEFT, nullptr, 0);
            // fl_width measures in the current font, so this must come before the switch to the
            // text font. A caption 50 wide moves the text 58 to the right and narrows its space by
            // as much.
            int cw = static_cast<int>(fl_width(caption.c_str())) + 8;
            X += cw;
            W -= cw;
        }
        fl_font(FL_HELVETICA, kTextSize);
        fl_color(active_r() ? FL_FOREGROUND_COLOR : fl_inactive(FL_FOREGROUND_COLOR));
        fl_draw(text.c_str(), X, y(), W, h(), FL_ALIGN_LEFT, nullptr, 0);
        fl_pop_clip();
    }
};

class TextView : public ControlView {
public:
    TextView(int panel, const Control &c)
        : ControlView(panel, c.id), display_(new TextDisplay(c.left, c.top, c.width, c.height)) {
        update(c, ChangeAll);
    }
    Fl_Widget *widget() override { return display_; }
    void update(const Control &c, int changes) override {
        if (changes & ChangeLook) display_->caption = toUtf8(c.label);
        if (changes & ChangeValue) display_->text = visible(toUtf8(c.value.as(VAL_STRING).s));
        // caption and text are plain strings, so the widget does not notice a new value until it
        // is told to redraw.
        display_->redraw();
    }

private:
    TextDisplay *display_;
};

}  // namespace

std::unique_ptr<ControlView> makeTextView(int panel, const Control &c) {
    return std::make_unique<TextView>(panel, c);
}

}  // namespace rte::desktop
