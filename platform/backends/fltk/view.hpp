// The desktop back end's pieces: one view per control, made by kind. A view
// owns nothing of the model; it draws a control as the model has it and
// turns the operator's actions into BackendHost::postOperator... calls, so the
// engine's rules (dimmed, hidden, beneath a modal popup) hold here as they
// do without a display.
#pragma once

#include <memory>
#include <string>

#include "core/backend.hpp"
#include "core/model.hpp"

class Fl_Widget;

namespace rte::desktop {

// Text of the model (CP949) for the toolkit (UTF-8), for drawing with the
// toolkit's label machinery: '@' would start a symbol there, so it is doubled.
std::string labelText(const std::string &cp949);
// The same for a menu item, where '&' marks a shortcut as well.
std::string menuText(const std::string &cp949);
// Text the operator typed (UTF-8) as the model keeps it (CP949).
std::string typedText(const char *utf8);

// Font sizes. A label above its control (labelAbove in the model) fits the
// strip of kLabelAboveHeight pixels that GetCtrlBoundingRect counts.
constexpr int kLabelSize = 12;
constexpr int kTextSize = 13;

class ControlView {
public:
    ControlView(int panel, int control) : panel_(panel), control_(control) {}
    virtual ~ControlView() = default;
    ControlView(const ControlView &) = delete;
    ControlView &operator=(const ControlView &) = delete;

    // The toolkit widget, or null for kinds nobody sees (timers).
    virtual Fl_Widget *widget() = 0;
    // Brings the widget in line with the model after a change (Change mask).
    // Geometry, visibility and dimming are applied by the back end.
    virtual void update(const Control &c, int changes) = 0;

    int panel() const { return panel_; }
    int control() const { return control_; }

protected:
    // Operator actions, delivered by the engine's loop. Each also re-reads
    // the model afterwards, so a refused action leaves the widget showing
    // what the model holds.
    void click();
    void commit();
    void setValue(const Value &v);
    void setIndex(int index);
    // Shows the model's value again once the loop has delivered what is
    // pending (a refused or unusable action).
    void resync();

private:
    int panel_, control_;
};

// A view for the control's kind, by the table of kinds in view.cpp (null
// for a kind nobody sees).
std::unique_ptr<ControlView> makeView(int panel, const Control &c);

// One maker per kind, each in its own file, each named in that table.
std::unique_ptr<ControlView> makeButtonView(int panel, const Control &c);
std::unique_ptr<ControlView> makeCheckBoxView(int panel, const Control &c);
std::unique_ptr<ControlView> makeRingView(int panel, const Control &c);
std::unique_ptr<ControlView> makePictureRingView(int panel, const Control &c);
std::unique_ptr<ControlView> makeNumericView(int panel, const Control &c);
std::unique_ptr<ControlView> makeStringView(int panel, const Control &c);
std::unique_ptr<ControlView> makeTextView(int panel, const Control &c);
std::unique_ptr<ControlView> makeTextBoxView(int panel, const Control &c);
std::unique_ptr<ControlView> makeListView(int panel, const Control &c);
std::unique_ptr<ControlView> makeRadioView(int panel, const Control &c);
std::unique_ptr<ControlView> makeBoxView(int panel, const Control &c);
std::unique_ptr<ControlView> makeTableView(int panel, const Control &c);
std::unique_ptr<ControlView> makeGraphView(int panel, const Control &c);

}  // namespace rte::desktop

class Fl_Window;

namespace rte {
class WindowSystem;
namespace desktop {

// Modal message and question windows over `over` (or centred on the screen
// when null). The window answers the popup record when the operator does.
void openPopupWindow(Popup &p, Fl_Window *over);
void closePopupWindow(Popup &p);

// The desktop's window system: the X screens, the decoration, FLTK's text
// measures and live values.
WindowSystem &windowSystem();

}  // namespace desktop
}  // namespace rte
