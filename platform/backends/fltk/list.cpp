// List box and tree (shown flat): the item labels, one a line, with the
// current item selected. Selecting a line is the operator's new index.
#include <FL/Fl_Hold_Browser.H>

#include "backends/fltk/view.hpp"

namespace rte::desktop {

namespace {

class ListView : public ControlView {
public:
    ListView(int panel, const Control &c)
        : ControlView(panel, c.id), list_(new Fl_Hold_Browser(c.left, c.top, c.width, c.height)) {
        list_->textsize(kTextSize);
        list_->format_char(0);  // item labels are plain text
        list_->when(FL_WHEN_CHANGED);
        list_->callback([](Fl_Widget *, void *self) {
            auto *v = static_cast<ListView *>(self);
            if (v->list_->value() > 0) v->setIndex(v->list_->value() - 1);
            else v->resync();
        }, this);
        update(c, ChangeAll);
    }
    Fl_Widget *widget() override { return list_; }
    void update(const Control &c, int changes) override {
        if (changes & ChangeLook) list_->copy_label(labelText(c.label).c_str());
        if (changes & ChangeItems) {
            list_->clear();
            for (auto &it : c.items) list_->add(labelText(it.label).c_str());
        }
        if (changes & (ChangeValue | ChangeItems)) {
            bool has = c.index >= 0 && c.index < static_cast<int>(c.items.size());
            list_->value(has ? c.index + 1 : 0);
        }
    }

private:
    Fl_Hold_Browser *list_;
};

}  // namespace

std::unique_ptr<ControlView> makeListView(int panel, const Control &c) {
    return std::make_unique<ListView>(panel, c);
}

}  // namespace rte::desktop
