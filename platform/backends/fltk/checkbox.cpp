// Check box: the box with its label to the right. A click is the operator's
// click; the engine toggles the value and commits.
#include <FL/Fl_Check_Button.H>

#include "backends/fltk/view.hpp"

namespace rte::desktop {

namespace {

class CheckBoxView : public ControlView {
public:
    CheckBoxView(int panel, const Control &c)
        : ControlView(panel, c.id), box_(new Fl_Check_Button(c.left, c.top, c.width, c.height)) {
        box_->labelsize(kTextSize);
        box_->align(FL_ALIGN_RIGHT);
        box_->callback([](Fl_Widget *, void *self) { static_cast<CheckBoxView *>(self)->click(); }, this);
        update(c, ChangeAll);
    }
    Fl_Widget *widget() override { return box_; }
    void update(const Control &c, int changes) override {
        if (changes & ChangeLook) box_->copy_label(labelText(c.label).c_str());
        if (changes & ChangeValue) box_->value(c.value.as(VAL_INTEGER).i != 0);
    }

private:
    Fl_Check_Button *box_;
};

}  // namespace

std::unique_ptr<ControlView> makeCheckBoxView(int panel, const Control &c) {
    return std::make_unique<CheckBoxView>(panel, c);
}

}  // namespace rte::desktop
