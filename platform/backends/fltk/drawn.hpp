// Kinds this back end draws itself from the model (graphs, tables): a
// widget that reads its control when it draws, and the view around it.
#pragma once

#include <FL/Fl_Widget.H>

#include "backends/fltk/view.hpp"
#include "core/module.hpp"

namespace rte::desktop {

class ModelWidget : public Fl_Widget {
public:
    ModelWidget(int panel, int control, int x, int y, int w, int h)
        : Fl_Widget(x, y, w, h), panel_(panel), control_(control) {}

protected:
    // The control as the model has it now, or null once it is gone.
    Control *model() const {
        int st;
        return module::engine().control(panel_, control_, st);
    }
    int panel_, control_;
};

template <class W>
class DrawnView : public ControlView {
public:
    DrawnView(int panel, const Control &c)
        : ControlView(panel, c.id), widget_(new W(panel, c.id, c.left, c.top, c.width, c.height)) {
        widget_->labelsize(kLabelSize);
        widget_->align(FL_ALIGN_TOP_LEFT);
        update(c, ChangeAll);
    }
    Fl_Widget *widget() override { return widget_; }
    void update(const Control &c, int changes) override {
        if (changes & ChangeLook) widget_->copy_label(labelText(c.label).c_str());
        widget_->redraw();
    }

private:
    W *widget_;
};

}  // namespace rte::desktop
