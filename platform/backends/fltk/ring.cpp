// Ring: a drop-down of the item labels, showing the current item. Picking
// an item is the operator's new index.
#include <FL/Fl_Choice.H>
#include <FL/Fl_Menu_Item.H>

#include <vector>

#include "backends/fltk/view.hpp"

namespace rte::desktop {

namespace {

// Mirrors a control's items into the menu array of an Fl_Choice and reports the operator's pick
// through setIndex. On an item change, update copies the labels into labels_, points the entries
// of menu_ at them and hands that array to the widget, which keeps the pointer rather than a copy.
// Both vectors must therefore stay untouched while the menu is attached.
class RingView : public ControlView {
public:
    RingView(int panel, const Control &c)
        : ControlView(panel, c.id), choice_(new Fl_Choice(c.left, c.top, c.width, c.height)) {
        choice_->textsize(kTextSize);
        choice_->when(FL_WHEN_CHANGED);
        choice_->callback([](Fl_Widget *, void *self) {
            auto *v = static_cast<RingView *>(self);
            v->setIndex(v->choice_->value());
        }, this);
        update(c, ChangeAll);
    }
    // The body runs before labels_ and menu_ are destroyed, so the widget lets go of them while
    // they still exist.
    ~RingView() override { choice_->menu(nullptr); }
    Fl_Widget *widget() override { return choice_; }

    void update(const Control &c, int changes) override {
        if (changes & ChangeLook) choice_->copy_label(labelText(c.label).c_str());
        if (changes & ChangeItems) {
            // The menu points into labels_; the toolkit is told before the
            // strings move.
            choice_->menu(nullptr);
            labels_.clear();
            for (auto &it : c.items) labels_.push_back(menuText(it.label));
            // The extra entry has a null text, which ends the menu for FLTK: three items give four
            // entries, no items just the end mark.
            menu_.assign(labels_.size() + 1, Fl_Menu_Item{});
            // Text pointers are taken only once labels_ is complete, because a push_back that
            // grows the vector moves the strings.
            for (size_t i = 0; i < labels_.size(); ++i) {
                menu_[i].text = labels_[i].c_str();
                menu_[i].labelsize_ = kTextSize;
            }
            choice_->menu(menu_.data());
        }
        // Attaching a menu resets the choice, so the selection is set again after an item change
        // too. An index out of range selects nothing.
        if (changes & (ChangeValue | ChangeItems)) {
            if (c.index >= 0 && c.index < static_cast<int>(labels_.size())) choice_->value(c.index);
            else choice_->value(static_cast<const Fl_Menu_Item *>(nullptr));
            choice_->redraw();
        }
    }

private:
    Fl_Choice *choice_;
    std::vector<std::string> labels_;
    std::vector<Fl_Menu_Item> menu_;
};

}  // namespace

std::unique_ptr<ControlView> makeRingView(int panel, const Control &c) {
    return std::make_unique<RingView>(panel, c);
}

}  // namespace rte::desktop
