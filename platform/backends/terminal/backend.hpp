// The terminal back end by job. The back end itself (backend.cpp) answers
// the engine and runs the wait; what it shows and how the operator moves
// are the pieces below, each in a file of its own:
//
//   layers.cpp   the panels shown, bottom to top, and drawing them
//   focus.cpp    the focus in a panel: Tab, the arrows, button letters
//   menu.cpp     the drop-down list of a ring
//   popup.cpp    message and question popups over everything
//   input.cpp    keys and the mouse, handed to the piece they are for
//
// No piece calls the back end: what must be drawn again is said through
// Host::redraw (term.hpp).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backends/marking.hpp"
#include "backends/terminal/term.hpp"

namespace rte::term {

inline View *viewOf(const Control &c) { return static_cast<View *>(c.view); }

// A box cut to another.
Box clip(Box b, const Box &to);

// -- Layers and drawing -------------------------------------------------------

// A panel as drawn now: its screen area and where its cell (0, 0) lies.
struct Layer {
    int handle = 0;
    Box area;
    int originY = 0, originX = 0;
};

// The panels shown, in the order shown. The first fills the terminal (and
// scrolls to follow the focus when it is larger); every other is a framed
// window centred over it.
class Layers {
public:
    void show(int panel);    // to the top
    void remove(int panel);  // hidden or gone
    // The visible panels, bottom to top, and the top one.
    std::vector<Panel *> visible() const;
    Panel *top() const;
    const Layer *layerOf(int handle) const;
    // A control's box in screen cells, as last drawn.
    Box screenBox(const Panel &p, const Control &c) const;
    // Draws the panels and their controls into the curses screen; `focus`
    // is the top panel's focus, shown as such when `focusShown`.
    void draw(Control *focus, bool focusShown);

private:
    void placeBase(const Panel &p, int pw, int ph, Layer &l, std::wstring &notice, const Control *focus);

    std::vector<int> shown_;     // panels in the order shown: drawn bottom to top
    std::vector<Layer> layers_;  // as last drawn
    int scrollY_ = 0, scrollX_ = 0;
};

// -- Focus and navigation -------------------------------------------------------

class Focus {
public:
    // Whether a control can take the focus now.
    static bool reachable(const Control &c);
    // The panel's focus: its active control when that can have it, else the
    // first control that can (one that takes no text, where there is one,
    // so that the buttons' letters work from the start).
    Control *of(Panel &p);
    void set(Panel &p, Control &c);
    // The next or previous tab stop (step 1 or -1).
    void tab(Panel &p, int step);
    // The nearest control in an arrow's direction (KEY_UP, ...).
    void arrow(Panel &p, int code);
    // Keys of the node grid (the panel's picture rings) while one of them
    // has the focus: Home and End to the row's first and last, Page Up and
    // Page Down to the first and last row, nearest the column. With Shift,
    // those and the arrows mark each ring passed over and the one they stop
    // on, and the one they leave. False for any other key.
    bool grid(Panel &p, int code);
    // A button's shortcut letter: the first of its label no other button
    // of the panel has.
    static void assignShortcut(Panel &p, Control &c);
    // The button of the letter that can be pressed now, or null.
    static Control *shortcutOf(Panel &p, wchar_t ch);
    // Presses the button of the letter; false when none has it.
    static bool pressShortcut(Panel &p, wchar_t ch);
    void forget(int panel);

private:
    std::map<int, int> gridFocus_;  // panel -> picture ring last focused in it
    Marking marking_;
};

// -- The drop-down list ---------------------------------------------------------

// A ring's items below its field (above when there is no room below).
class DropDown {
public:
    void open(const Box &anchor, std::vector<std::wstring> items, int current, std::function<void(int)> pick);
    bool isOpen() const { return menu_ != nullptr; }
    void close() { menu_.reset(); }
    // Up, Down, Home, End and the pages move; Enter or Space picks; Escape
    // or Tab closes.
    void key(const Key &k);
    // A click on an item picks it, anywhere else closes the list.
    void click(int y, int x);
    void draw();

private:
    struct Menu {
        Box anchor, area;
        std::vector<std::wstring> items;
        int current = 0, offset = 0;
        std::function<void(int)> pick;
    };
    void pick(int index);
    std::unique_ptr<Menu> menu_;
};

// -- Message and question popups -----------------------------------------------

class Dialogs {
public:
    void opened(Popup &p);
    void closed(Popup &p);
    bool any() const { return !popups_.empty(); }
    // A key for the popup on top.
    void key(const Key &k);
    // A click on one of its buttons answers with it.
    void click(int y, int x);
    void draw();

private:
    std::vector<Popup *> popups_;
    int button_ = 0;            // the button with the focus on the top popup
    std::vector<Box> buttons_;  // the top popup's buttons as last drawn
};

// -- Keys and the mouse -----------------------------------------------------------

class Input {
public:
    Input(Layers &layers, Focus &focus, DropDown &menu, Dialogs &dialogs)
        : layers_(layers), focus_(focus), menu_(menu), dialogs_(dialogs) {}
    // Reads every key the terminal has for us and acts on each.
    void readKeys();

private:
    void onKey(const Key &k, bool alt);
    void onMouse();
    void escape(Panel &p);

    Layers &layers_;
    Focus &focus_;
    DropDown &menu_;
    Dialogs &dialogs_;
};

}  // namespace rte::term
