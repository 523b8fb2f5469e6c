// Radio group: one round button per item inside a frame, the marked option
// (the current item) pressed. Pressing another is the operator's new index.
#include <FL/Fl_Group.H>
#include <FL/Fl_Round_Button.H>

#include <vector>

#include "backends/fltk/view.hpp"

namespace rte::desktop {

namespace {

// Keeps a group of FLTK radio buttons in step with a control's items. The constructor makes an
// empty group and calls update with ChangeAll, which builds the buttons and then presses the one
// at the current index. A press travels the other way: the callback looks up the button's position
// in options_ and passes it to setIndex.
constexpr int kOptionHeight = 20;

class RadioView : public ControlView {
public:
    RadioView(int panel, const Control &c)
        : ControlView(panel, c.id), group_(new Fl_Group(c.left, c.top, c.width, c.height)) {
        // A new Fl_Group becomes the current group, so without end() widgets made later would land
        // inside it.
        group_->end();
        group_->box(FL_ENGRAVED_BOX);
        update(c, ChangeAll);
    }
    Fl_Widget *widget() override { return group_; }

    void update(const Control &c, int changes) override {
        if (changes & ChangeLook) group_->copy_label(labelText(c.label).c_str());
        if (changes & (ChangeItems | ChangeGeometry)) rebuild(c);
        // Freshly built buttons are all unpressed, so this must follow rebuild. An index of -1
        // matches no button and leaves none pressed.
        if (changes & (ChangeValue | ChangeItems | ChangeGeometry))
            for (size_t i = 0; i < options_.size(); ++i) options_[i]->value(static_cast<int>(i) == c.index);
    }

private:
    void rebuild(const Control &c) {
        // clear() deletes the buttons, so options_ is emptied with it or it would keep dangling
        // pointers.
        group_->clear();
        options_.clear();
        group_->begin();
        // Positions are absolute, not relative to the group, hence the rebuild on a geometry
        // change: with top 100 the rows start at 103, 123, 143.
        int y = c.top + 3;
        for (size_t i = 0; i < c.items.size(); ++i, y += kOptionHeight) {
            auto *b = new Fl_Round_Button(c.left + 4, y, c.width - 8, kOptionHeight);
            b->type(FL_RADIO_BUTTON);
            b->labelsize(kTextSize);
            b->copy_label(labelText(c.items[i].label).c_str());
            b->callback([](Fl_Widget *w, void *self) {
                auto *v = static_cast<RadioView *>(self);
                for (size_t k = 0; k < v->options_.size(); ++k)
                    if (v->options_[k] == w) v->setIndex(static_cast<int>(k));
            }, this);
            options_.push_back(b);
        }
        group_->end();
        group_->redraw();
    }

    Fl_Group *group_;
    std::vector<Fl_Round_Button *> options_;
};

}  // namespace

std::unique_ptr<ControlView> makeRadioView(int panel, const Control &c) {
    return std::make_unique<RadioView>(panel, c);
}

}  // namespace rte::desktop
