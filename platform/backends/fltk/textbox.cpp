// Text box: several lines of text that grow as the program adds to them,
// scrolled to the end unless the operator has scrolled back to read: the
// newest line on the last row the box shows whole. A line longer than the
// box is wrapped at its width, so no scroll bar across takes rows of the box
// and every line is read without scrolling sideways. The operator may select
// and copy, and edit; leaving the box after a change commits the whole text.
#include <FL/Fl.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Editor.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <string_view>

#include "text/codepage.hpp"
#include "backends/fltk/view.hpp"

namespace rte::desktop {

namespace {

class TextBox : public Fl_Text_Editor {
public:
    TextBox(int x, int y, int w, int h) : Fl_Text_Editor(x, y, w, h) {
        buffer(&buffer_);
        wrap_mode(WRAP_AT_BOUNDS, 0);
        buffer_.add_modify_callback(
            [](int, int inserted, int deleted, int, const char *, void *self) {
                if (inserted || deleted) static_cast<TextBox *>(self)->edited = true;
            },
            this);
    }
    ~TextBox() override { buffer(nullptr); }
    int handle(int event) override {
        int r = Fl_Text_Editor::handle(event);
        if (event == FL_UNFOCUS && edited) {
            edited = false;
            do_callback();
        }
        return r;
    }
    void showText(const std::string &utf8) {
        if (utf8 == shown_) return;
        // Following the end: the last line is on a row shown whole (or
        // there is nothing yet).
        bool following = buffer_.length() == 0 || mTopLineNum + wholeRows() > rowsOfText();
        int top = mTopLineNum;
        // The newline that ends the last line is not put in the buffer:
        // the box would give a row to the empty line after it.
        std::string_view was = withoutLastNewline(shown_), now = withoutLastNewline(utf8);
        if (now.size() > was.size() && now.compare(0, was.size(), was) == 0 &&
            buffer_.length() == static_cast<int>(was.size())) {
            // Text added at the end, the usual case of a log: only the
            // addition goes to the buffer.
            buffer_.append(std::string(now.substr(was.size())).c_str());
        } else {
            buffer_.text(std::string(now).c_str());
        }
        shown_ = utf8;
        edited = false;
        if (following) {
            // The last line on the last row shown whole. (The toolkit's own
            // way to the end, show_insert_position, keeps a row free below
            // the caret when lines are wrapped: in a box of three rows, a
            // log would show two lines.)
            insert_position(buffer_.length());
            scroll(std::max(1, rowsOfText() - wholeRows() + 1), 0);
        } else {
            scroll(top, 0);
        }
    }
    // The text as the operator left it, with the newline that ended the
    // last line given back.
    std::string text() {
        char *t = buffer_.text();
        std::string s(t ? t : "");
        free(t);
        if (withoutLastNewline(shown_).size() != shown_.size()) s += '\n';
        return s;
    }
    bool edited = false;

private:
    // Rows the text takes, wrapped lines counted.
    int rowsOfText() const { return std::max(1, count_lines(0, buffer_.length(), true)); }
    // Rows the box shows whole (one cut by its bottom edge is not one).
    int wholeRows() const {
        fl_font(textfont(), textsize());
        return std::max(1, text_area.h / std::max(1, fl_height()));
    }
    static std::string_view withoutLastNewline(const std::string &s) {
        std::string_view v(s);
        if (!v.empty() && v.back() == '\n') v.remove_suffix(1);
        return v;
    }

    Fl_Text_Buffer buffer_;
    std::string shown_;
};

class TextBoxView : public ControlView {
public:
    TextBoxView(int panel, const Control &c)
        : ControlView(panel, c.id), box_(new TextBox(c.left, c.top, c.width, c.height)) {
        box_->textsize(kTextSize);
        box_->callback([](Fl_Widget *, void *self) {
            auto *v = static_cast<TextBoxView *>(self);
            v->setValue(Value::ofString(typedText(v->box_->text().c_str())));
        }, this);
        update(c, ChangeAll);
    }
    Fl_Widget *widget() override { return box_; }
    void update(const Control &c, int changes) override {
        if (changes & ChangeLook) box_->copy_label(labelText(c.label).c_str());
        if (changes & ChangeValue) box_->showText(toUtf8(c.value.as(VAL_STRING).s));
    }

private:
    TextBox *box_;
};

}  // namespace

std::unique_ptr<ControlView> makeTextBoxView(int panel, const Control &c) {
    return std::make_unique<TextBoxView>(panel, c);
}

}  // namespace rte::desktop
