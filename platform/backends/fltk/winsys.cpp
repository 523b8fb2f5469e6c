// The window system as the desktop back end sees it: the toolkit's screens,
// the window manager's decoration, the pointer, font measures and the input
// method's spot.
#include <FL/Fl.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <string>

#include "text/codepage.hpp"
#include "backends/fltk/view.hpp"
#include "core/module.hpp"
#include "core/winsys.hpp"

namespace rte {

namespace desktop {

// Any face whose name contains "courier" or "mono" becomes Courier, every other one Helvetica.
// Bold and italic are offsets added to the base font: FL_COURIER (4) + FL_BOLD (1) + FL_ITALIC (2)
// gives 7, Courier bold italic.
Fl_Font toolkitFont(const FontDesc &f) {
    Fl_Font base = FL_HELVETICA;
    std::string face = f.typeface;
    // Taken as unsigned char because tolower is undefined for negative values, which bytes above
    // 127 can be.
    std::transform(face.begin(), face.end(), face.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (face.find("courier") != std::string::npos || face.find("mono") != std::string::npos) base = FL_COURIER;
    if (f.bold) base += FL_BOLD;
    if (f.italic) base += FL_ITALIC;
    return base;
}

int toolkitSize(const FontDesc &f) { return f.pointSize > 0 ? f.pointSize : kTextSize; }

}  // namespace desktop

namespace {

// Bytes of CP949 text that the first `utf8Bytes` bytes of its UTF-8 form hold.
int cp949Offset(const std::string &utf8, int utf8Bytes) {
    utf8Bytes = std::clamp(utf8Bytes, 0, static_cast<int>(utf8.size()));
    // Converts just the part before the offset and counts the result. A Hangul syllable takes 3
    // bytes in UTF-8 and 2 in CP949, so offset 4 in a syllable followed by "a" gives 3.
    return static_cast<int>(toCp949(utf8.substr(0, static_cast<size_t>(utf8Bytes))).size());
}

class DesktopWindowSystem : public WindowSystem {
public:
    std::vector<Screen> screens() override {
        std::vector<Screen> out;
        for (int i = 0; i < Fl::screen_count(); ++i) {
            int x, y, w, h;
            Fl::screen_xywh(x, y, w, h, i);
            // Screen takes top, left, height, width, the reverse of the toolkit's x, y order.
            out.push_back(Screen{y, x, h, w});
        }
        return out;
    }

    // Measured on a shown top-level window; no window manager, no frame.
    void decoration(int &frame, int &caption) override {
        // Both stay 0 when no top-level window is shown yet.
        frame = caption = 0;
        for (Fl_Window *w = Fl::first_window(); w; w = Fl::next_window(w)) {
            if (w->parent() || !w->shown()) continue;
            frame = std::max(0, (w->decorated_w() - w->w()) / 2);
            // The side borders are equal halves of the extra width, and the bottom border is taken
            // to be as thick. A window of 800 by 600 decorated to 808 by 630 gives frame 4 and
            // caption 630 - 600 - 4 = 26.
            caption = std::max(0, w->decorated_h() - w->h() - frame);
            return;
        }
    }

    void mouse(int &x, int &y, int &buttons) override { module::engine().backend().mouse(x, y, buttons); }

    void textSize(const FontDesc &font, const std::string &text, int &height, int &width) override {
        // The font must be selected first: fl_height and fl_width measure with the current one.
        fl_font(desktop::toolkitFont(font), desktop::toolkitSize(font));
        std::string utf8 = toUtf8(text);
        height = fl_height();
        // Adding 0.5 rounds to the nearest pixel, so 41.6 becomes 42.
        width = static_cast<int>(fl_width(utf8.c_str(), static_cast<int>(utf8.size())) + 0.5);
    }

    void imeSpot(Panel &panel, int x, int y) override {
        auto *win = static_cast<Fl_Window *>(panel.view);
        if (!win || !win->shown()) return;
        fl_set_spot(FL_HELVETICA, desktop::kTextSize, x, y, 0, desktop::kTextSize, win);
    }

    // The caret of a live entry, in the model's (CP949) bytes.
    bool liveCtrlAttr(Panel &, Control &c, int attr, long long &value) override {
        // False means no live value was found, and `value` is left untouched.
        if (attr != ATTR_TEXT_SELECTION_START || !c.view) return false;
        Fl_Widget *w = static_cast<desktop::ControlView *>(c.view)->widget();
        if (!w) return false;
        if (c.kind == Kind::String) {
            auto *in = dynamic_cast<Fl_Input_ *>(w);
            if (!in) return false;
            value = cp949Offset(in->value(), in->position());
            return true;
        }
        if (c.kind == Kind::TextBox) {
            auto *td = dynamic_cast<Fl_Text_Display *>(w);
            if (!td || !td->buffer()) return false;
            char *t = td->buffer()->text();
            std::string s(t ? t : "");
            // The buffer's text() returns a malloc'ed copy that the caller must free, here once
            // the string has its own.
            std::free(t);
            value = cp949Offset(s, td->insert_position());
            return true;
        }
        return false;
    }
};

}  // namespace

WindowSystem &desktop::windowSystem() {
    // Built on the first call and shared by every later one.
    static DesktopWindowSystem ws;
    return ws;
}

}  // namespace rte
