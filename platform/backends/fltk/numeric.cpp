// Numeric: an entry field for an integer or a floating-point number. Enter,
// or leaving the field after a change, commits the number typed; text that
// is not a number is dropped and the field shows the model's value again.
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Int_Input.H>

#include <cerrno>
#include <cstdlib>

#include "backends/fltk/view.hpp"

namespace rte::desktop {

namespace {

class NumericView : public ControlView {
public:
    NumericView(int panel, const Control &c) : ControlView(panel, c.id) {
        floating_ = c.dataType == VAL_FLOAT || c.dataType == VAL_DOUBLE;
        if (floating_) input_ = new Fl_Float_Input(c.left, c.top, c.width, c.height);
        else input_ = new Fl_Int_Input(c.left, c.top, c.width, c.height);
        input_->textsize(kTextSize);
        input_->when(FL_WHEN_ENTER_KEY | FL_WHEN_RELEASE);
        input_->callback([](Fl_Widget *, void *self) { static_cast<NumericView *>(self)->typed(); }, this);
        update(c, ChangeAll);
    }
    Fl_Widget *widget() override { return input_; }

    void update(const Control &c, int changes) override {
        if (changes & ChangeLook) input_->copy_label(labelText(c.label).c_str());
        if (changes & ChangeValue) {
            bool nowFloating = c.dataType == VAL_FLOAT || c.dataType == VAL_DOUBLE;
            if (nowFloating != floating_) {
                floating_ = nowFloating;
                input_->type(floating_ ? FL_FLOAT_INPUT : FL_INT_INPUT);
            }
            std::string shown = c.value.text();
            // A floating-point number shows that it is one.
            if (floating_ && shown.find_first_not_of("-0123456789") == std::string::npos) shown += ".0";
            input_->value(shown.c_str());
        }
    }

private:
    void typed() {
        const char *s = input_->value();
        char *end = nullptr;
        errno = 0;
        Value v;
        if (floating_) v = Value::ofDouble(std::strtod(s, &end));
        else v = Value::ofInt(std::strtoll(s, &end, 10));
        bool ok = end && end != s && errno == 0;
        while (ok && *end == ' ') ++end;
        if (ok && *end == 0) setValue(v);
        else resync();
    }

    bool floating_ = false;
    Fl_Input *input_;
};

}  // namespace

std::unique_ptr<ControlView> makeNumericView(int panel, const Control &c) {
    return std::make_unique<NumericView>(panel, c);
}

}  // namespace rte::desktop
