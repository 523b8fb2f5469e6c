// The engine as its back ends see it. The desktop and terminal back ends are
// modules loaded on demand (vqrte/desktop.so, vqrte/terminal.so beside the
// library), which see nothing of the engine's internal names: everything a
// back end asks of the engine goes through this interface, which the engine
// implements and hands to the module when it opens it.
#pragma once

#include <functional>

#include "core/backend.hpp"
#include "core/model.hpp"

namespace rte {

class BackendHost {
public:
    using Refused = std::function<void()>;

    // The back end in use (to tell it of a change the operator made).
    virtual Backend &backend() = 0;

    // The model.
    virtual Panel *panel(int handle) = 0;
    virtual Control *control(int panel, int id, int &status) = 0;
    virtual int mainPanel() const = 0;
    virtual bool isPopupPanel(int handle) const = 0;
    virtual int removePopup(bool all) = 0;

    // Events, delivered at once.
    virtual void fireCtrl(int panel, int control, int event, int data1 = 0, int data2 = 0) = 0;
    virtual void firePanel(int panel, int event, int data1 = 0, int data2 = 0) = 0;

    // The operator's actions, delivered later by the loop under the engine's
    // rules (Engine::postOperator...).
    virtual void postOperatorResize(int panel, int width, int height, Refused refused = {}) = 0;
    virtual void postOperator(int panel, int control, std::function<void(Control &)> act,
                              Refused refused = {}) = 0;
    virtual void postOperatorPanel(int panel, std::function<void(Panel &)> act, Refused refused = {}) = 0;
    virtual void postOperatorClick(int panel, int control, Refused refused = {}) = 0;
    virtual void postOperatorValue(int panel, int control, Value v, bool byIndex, Refused refused = {}) = 0;
    // Work for the loop's next turn.
    virtual void post(std::function<void()> fn) = 0;

    // A watched descriptor is ready (from Backend::wait).
    virtual void fdReady(int fd) = 0;
    // A popup is on the screen: the test interface may answer it now.
    virtual void popupOnScreen() = 0;

protected:
    ~BackendHost() = default;
};

}  // namespace rte
