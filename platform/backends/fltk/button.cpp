// Command button: a mouse click is the operator's click (EVENT_LEFT_CLICK,
// then EVENT_COMMIT); Enter or space while it has the focus commits.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>

#include "backends/fltk/view.hpp"

namespace rte::desktop {

namespace {

// Funnels mouse and keyboard activation into one toolkit callback, which then tells them apart by
// the event still being handled and calls the view's click() or commit().
class CommandButton : public Fl_Button {
public:
    CommandButton(const Control &c) : Fl_Button(c.left, c.top, c.width, c.height) {}
    int handle(int event) override {
        // The toolkit's button reacts to space by itself but not to Enter, so Enter on either key
        // block runs the callback here; returning 1 marks the key as taken.
        if (event == FL_KEYBOARD && Fl::focus() == this &&
            (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
            do_callback();
            return 1;
        }
        return Fl_Button::handle(event);
    }
};

class ButtonView : public ControlView {
public:
    ButtonView(int panel, const Control &c) : ControlView(panel, c.id), button_(new CommandButton(c)) {
        button_->labelsize(kTextSize);
        button_->when(FL_WHEN_RELEASE);
        button_->callback([](Fl_Widget *, void *self) {
            auto *v = static_cast<ButtonView *>(self);
            // Enter arrives while Fl::event() is still FL_KEYBOARD, so it commits; a mouse release
            // is neither of these events and becomes a click.
            if (Fl::event() == FL_KEYBOARD || Fl::event() == FL_SHORTCUT) v->commit();
            else v->click();
        }, this);
        update(c, ChangeAll);
    }
    Fl_Widget *widget() override { return button_; }
    void update(const Control &c, int changes) override {
        if (changes & ChangeLook) button_->copy_label(labelText(c.label).c_str());
    }

private:
    CommandButton *button_;
};

}  // namespace

std::unique_ptr<ControlView> makeButtonView(int panel, const Control &c) {
    return std::make_unique<ButtonView>(panel, c);
}

}  // namespace rte::desktop
