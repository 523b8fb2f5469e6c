// String entry: one line of text. Enter, or leaving the field after a
// change, commits it; the operator types UTF-8 and the model keeps CP949.
#include <FL/Fl_Input.H>

#include "text/codepage.hpp"
#include "backends/fltk/view.hpp"

namespace rte::desktop {

namespace {

class StringView : public ControlView {
public:
    StringView(int panel, const Control &c)
        : ControlView(panel, c.id), input_(new Fl_Input(c.left, c.top, c.width, c.height)) {
        input_->textsize(kTextSize);
        input_->when(FL_WHEN_ENTER_KEY | FL_WHEN_RELEASE);
        input_->callback([](Fl_Widget *, void *self) {
            auto *v = static_cast<StringView *>(self);
            v->setValue(Value::ofString(typedText(v->input_->value())));
        }, this);
        update(c, ChangeAll);
    }
    Fl_Widget *widget() override { return input_; }

    void update(const Control &c, int changes) override {
        if (changes & ChangeLook) input_->copy_label(labelText(c.label).c_str());
        if (changes & ChangeValue) {
            std::string shown = toUtf8(c.value.as(VAL_STRING).s);
            if (shown != input_->value()) input_->value(shown.c_str());
        }
    }

private:
    Fl_Input *input_;
};

}  // namespace

std::unique_ptr<ControlView> makeStringView(int panel, const Control &c) {
    return std::make_unique<StringView>(panel, c);
}

}  // namespace rte::desktop
