// A back end shows the engine's panels to somebody (or to nobody) and waits
// for things to happen. The engine owns the model and the loop; a back end
// is told about every change and reports operator actions back through
// BackendHost::postOperator... calls.
#pragma once

#include <memory>
#include <string>

#include "core/model.hpp"

namespace rte {

class WindowSystem;

enum class PopupKind { Message, Confirm };

struct Popup {
    int serial = 0;
    PopupKind kind = PopupKind::Message;
    std::string title;   // CP949
    std::string text;    // CP949
    bool answered = false;
    int answer = 0;
    void *view = nullptr;
};

// What changed on a control, for redrawing.
enum Change { ChangeValue = 1, ChangeItems = 2, ChangeGeometry = 4, ChangeLook = 8, ChangeAll = 15 };

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char *name() const = 0;

    virtual void panelCreated(Panel &) {}
    virtual void panelDiscarded(Panel &) {}
    virtual void panelShown(Panel &, bool /*modal*/) {}
    virtual void panelHidden(Panel &) {}
    virtual void panelChanged(Panel &) {}
    virtual void controlCreated(Panel &, Control &) {}
    virtual void controlDiscarded(Panel &, Control &) {}
    virtual void controlChanged(Panel &, Control &, int /*Change mask*/) {}
    // The program made the control its panel's active one (keyboard focus).
    virtual void activeControlChanged(Panel &, Control &) {}

    // A modal message or question is up; the engine runs its loop until
    // popup.answered. popupClosed follows once it is answered.
    virtual void popupOpened(Popup &) = 0;
    virtual void popupClosed(Popup &) {}

    // Descriptors the loop watches for reading. Readiness is reported with
    // Engine::fdReady from within wait().
    virtual void watchFd(int fd) = 0;
    virtual void unwatchFd(int fd) = 0;
    // Waits until a watched descriptor is ready, an operator acts, or the
    // time (seconds; negative: no limit) passes.
    virtual void wait(double seconds) = 0;

    // Mouse position in screen coordinates and buttons (bit 0 left).
    virtual void mouse(int &x, int &y, int &buttons) { x = y = buttons = 0; }

    // What this back end's window system knows beyond the panels: screens,
    // decoration, text measures, the input method's spot. Owned by the back
    // end and valid while it lives.
    virtual WindowSystem &windowSystem() = 0;
};

// Chooses a back end: the one VQ_BACKEND names (terminal, desktop or
// headless), else headless when VQ_HEADLESS asks for it, else the desktop
// when there is a display. `strict`: a program's start, which then takes
// the terminal when standard input and output are one, and fails without
// either; otherwise the headless back end stands in. Returns null with
// `why` set when nothing can run.
std::unique_ptr<Backend> makeBackend(bool strict, std::string &why);
std::unique_ptr<Backend> makeHeadlessBackend(bool echoPopups);
// The factories inside the back-end modules (core/module.hpp), which
// makeBackend opens. Null when the display cannot be opened, or standard
// input and output are not a terminal the back end can use.
std::unique_ptr<Backend> makeDesktopBackend(std::string &why);
std::unique_ptr<Backend> makeTerminalBackend(std::string &why);

}  // namespace rte
