// Kinds this back end shows only as their frame and label: decorations and
// pictures.
#include <FL/Fl_Box.H>

#include "backends/fltk/view.hpp"

namespace rte::desktop {

namespace {

// A Decoration becomes an engraved frame with its label inside the top left corner, and any other
// kind a sunken white box; after construction only a look change reaches the widget, as a new copy
// of the label.
class BoxView : public ControlView {
public:
    BoxView(int panel, const Control &c)
        : ControlView(panel, c.id), box_(new Fl_Box(c.left, c.top, c.width, c.height)) {
        bool decoration = c.kind == Kind::Decoration;
        box_->box(decoration ? FL_ENGRAVED_FRAME : FL_DOWN_BOX);
        if (!decoration) box_->color(FL_WHITE);
        if (decoration) {
            box_->labelsize(kLabelSize);
            box_->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
        }
        update(c, ChangeAll);
    }
    Fl_Widget *widget() override { return box_; }
    void update(const Control &c, int changes) override {
        if (changes & ChangeLook) box_->copy_label(labelText(c.label).c_str());
    }

private:
    // Not deleted here: controlDiscarded in the back end takes the box out of its window and
    // passes it to Fl::delete_widget.
    Fl_Box *box_;
};

}  // namespace

std::unique_ptr<ControlView> makeBoxView(int panel, const Control &c) {
    return std::make_unique<BoxView>(panel, c);
}

}  // namespace rte::desktop
