// Check box: the box with its label to the right. A click is the operator's
// click; the engine toggles the value and commits.
//
// The label follows the box whatever the control's width: within the
// control where it fits there, else beyond its right edge (a control as
// narrow as its box). Never from the right edge of a wide control, where a
// window's edge would cut it.
#include <FL/Fl_Check_Button.H>
#include <FL/fl_draw.H>

#include "backends/fltk/view.hpp"

namespace rte::desktop {

namespace {

class CheckBox : public Fl_Check_Button {
public:
    using Fl_Check_Button::Fl_Check_Button;

protected:
    void draw() override {
        int lw = 0, lh = 0;
        measure_label(lw, lh);
        // The toolkit's box: a square of the label's size, and its margins.
        int boxSide = labelsize() + 8;
        align(boxSide + lw <= w() ? FL_ALIGN_LEFT | FL_ALIGN_INSIDE : FL_ALIGN_RIGHT);
        Fl_Check_Button::draw();
    }
};

class CheckBoxView : public ControlView {
public:
    CheckBoxView(int panel, const Control &c)
        : ControlView(panel, c.id), box_(new CheckBox(c.left, c.top, c.width, c.height)) {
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
    CheckBox *box_;
};

}  // namespace

std::unique_ptr<ControlView> makeCheckBoxView(int panel, const Control &c) {
    return std::make_unique<CheckBoxView>(panel, c);
}

}  // namespace rte::desktop
