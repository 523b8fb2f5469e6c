// Text box: several lines of text that grow as the program adds to them,
// scrolled to the end unless the operator has scrolled back to read. The
// operator may select and copy, and edit; leaving the box after a change
// commits the whole text.
#include <FL/Fl.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Editor.H>

#include "text/codepage.hpp"
#include "backends/fltk/view.hpp"

namespace rte::desktop {

namespace {

class TextBox : public Fl_Text_Editor {
public:
    TextBox(int x, int y, int w, int h) : Fl_Text_Editor(x, y, w, h) {
        buffer(&buffer_);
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
        // Following the end: the last line is in view (or nothing is yet).
        bool following = mNBufferLines == 0 || mTopLineNum + mNVisibleLines > mNBufferLines;
        int top = mTopLineNum;
        if (utf8.size() > shown_.size() && utf8.compare(0, shown_.size(), shown_) == 0 &&
            buffer_.length() == static_cast<int>(shown_.size())) {
            // Text added at the end, the usual case of a log: only the
            // addition goes to the buffer.
            buffer_.append(utf8.c_str() + shown_.size());
        } else {
            buffer_.text(utf8.c_str());
        }
        shown_ = utf8;
        edited = false;
        if (following) {
            insert_position(buffer_.length());
            show_insert_position();
        } else {
            scroll(top, 0);
        }
    }
    std::string text() {
        char *t = buffer_.text();
        std::string s(t ? t : "");
        free(t);
        return s;
    }
    bool edited = false;

private:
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
