// The terminal back end's pieces: text in cells, the place of a control in
// cells, and one view per control, made by kind. As on the desktop, a view
// owns nothing of the model: it draws a control as the model has it and
// turns the operator's keys and clicks into BackendHost::postOperator... calls.
//
// Everything is drawn into the curses standard screen, the panels from the
// bottom up, each time something changed; the library's screen comparison
// then writes only the cells that differ.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/backend.hpp"
#include "core/model.hpp"

namespace rte::term {

// -- Text in cells ----------------------------------------------------------

// The model's text (CP949) as wide characters; control characters of a
// reply are shown by name (<CR>) where `visible`.
std::wstring wide(const std::string &cp949, bool visible = false);
std::wstring wideUtf8(const char *utf8);
// Typed text (wide characters) as the model keeps it (CP949).
std::string narrow(const std::wstring &s);
// Columns the text takes (Hangul two each).
int columns(const std::wstring &s);
// Writes text at (y, x), cut to `width` columns and to the screen; returns
// the columns written.
int put(int y, int x, const std::wstring &s, int width, int attrs = 0);
// Spaces over `width` columns.
void blank(int y, int x, int width, int attrs = 0);
// Lines of text, broken at newlines and wrapped at `width` columns.
std::vector<std::wstring> wrap(const std::wstring &s, int width);

// Colour pairs, used only where the terminal has colour: shape and
// brightness tell everything, colour only helps.
enum Pair { PairOn = 1, PairThird, PairFrame, PairCount };
void startColours();
int colour(Pair p);  // attributes of the pair, or 0 without colour

// -- Places -----------------------------------------------------------------

struct Box {
    int top = 0, left = 0, width = 0, height = 0;
    bool contains(int y, int x) const { return y >= top && y < top + height && x >= left && x < left + width; }
};

// A panel's size in cells: given by the resource file, or mapped from pixels.
void panelCells(const Panel &p, int &width, int &height);
// A control's box in cells, relative to its panel.
Box controlCells(const Panel &p, const Control &c);
// Blanks the box and draws a frame of lines around it, the title (if any)
// centred in its top edge.
void frame(const Box &box, const std::wstring &title);

// -- Views ------------------------------------------------------------------

// What a view may ask of the back end.
class Host {
public:
    virtual ~Host() = default;
    // Something must be drawn again.
    virtual void redraw() = 0;
    // A drop-down list under `anchor` (screen cells); `pick` gets the chosen
    // index; Escape closes it without a choice.
    virtual void openMenu(const Box &anchor, std::vector<std::wstring> items, int current,
                          std::function<void(int)> pick) = 0;
};
Host &host();
void setHost(Host *h);

// Keys as curses reports them (KEY_... codes, characters as wide ones).
struct Key {
    int code = 0;        // a KEY_ code, or 0 for a character
    wchar_t ch = 0;      // the character, when code is 0
    bool is(wchar_t c) const { return code == 0 && ch == c; }
};
bool isEnter(const Key &k);

class View {
public:
    View(int panel, int control) : panel_(panel), control_(control) {}
    virtual ~View() = default;
    View(const View &) = delete;
    View &operator=(const View &) = delete;

    // Draws the control into box (screen cells).
    virtual void draw(const Control &c, const Box &box, bool focused) = 0;
    virtual bool focusable(const Control &) const { return true; }
    // Typing goes into it, so letters are no shortcuts while it has the focus.
    virtual bool takesText() const { return false; }
    // A key while it has the focus; false leaves the key to the panel
    // (moving between controls, shortcuts).
    virtual bool key(const Control &, const Box &, const Key &) { return false; }
    // A left click at (y, x), screen cells inside box.
    virtual void click(const Control &, const Box &, int /*y*/, int /*x*/) { operatorClick(); }
    // Where the cursor stands while it has the focus.
    virtual bool caret(const Control &, const Box &, int & /*y*/, int & /*x*/) const { return false; }
    // The focus leaves it (an entry commits what was typed).
    virtual void leave() {}
    // The model changed (an entry drops what was typed).
    virtual void update(const Control &, int /*changes*/) {}
    // The caret in the model's bytes, while the operator edits.
    virtual bool liveCaret(long long &) const { return false; }

    int panel() const { return panel_; }
    int control() const { return control_; }
    // The letter of a button's shortcut (shown underlined), or 0.
    wchar_t shortcut = 0;

protected:
    // Operator actions, delivered by the engine's loop under its rules.
    void operatorClick();
    void commit();
    void setValue(const Value &v);
    void setIndex(int index);

private:
    int panel_, control_;
};

// The label of one-line kinds, at the left of their box; returns the
// columns it took (with a space after it).
int drawLabel(const Control &c, const Box &box, int attrs);
// Blanks the box of a kind of several rows and shows its label on the
// first row; returns the first row left for the content.
int drawTitle(const Control &c, const Box &box, int attrs);
// The attributes of a control's text: dim when dimmed, reversed with focus.
int lookOf(const Control &c, bool focused);

std::unique_ptr<View> makeView(int panel, const Control &c);
std::unique_ptr<View> makeButtonView(int panel, const Control &c);
std::unique_ptr<View> makeCheckBoxView(int panel, const Control &c);
std::unique_ptr<View> makeRingView(int panel, const Control &c);
std::unique_ptr<View> makePictureRingView(int panel, const Control &c);
std::unique_ptr<View> makeEntryView(int panel, const Control &c);  // numeric and string
std::unique_ptr<View> makeTextView(int panel, const Control &c);
std::unique_ptr<View> makeTextBoxView(int panel, const Control &c);
std::unique_ptr<View> makeListView(int panel, const Control &c);
std::unique_ptr<View> makeRadioView(int panel, const Control &c);
std::unique_ptr<View> makeTableView(int panel, const Control &c);
std::unique_ptr<View> makeGraphView(int panel, const Control &c);
std::unique_ptr<View> makeBoxView(int panel, const Control &c);

// -- The terminal -----------------------------------------------------------

// Puts the terminal into the back end's mode, and gives it back on every
// way out: end(), the program's normal end, and every signal whose default
// action ends the program (which then goes on to do what it would have
// done). While the mode holds, stderr is kept (bounded) and written out at
// the end.
class Session {
public:
    // Whether standard input and output are a terminal curses knows.
    static bool usable(std::string &why);
    bool start(std::string &why);
    // The modes that are told to the terminal (keypad, cursor, mouse), set
    // once, before the first screen is drawn or a key read: start() writes
    // nothing, so the terminal gets the program's first screen in one go.
    void takeScreen();
    void end();
    ~Session() { end(); }
    // The descriptor to watch for what the program writes to stderr, or -1
    // when stderr is not held; keepStderr() takes what it has.
    int heldStderr() const;
    void keepStderr();

private:
    bool started_ = false;
    bool screenTaken_ = false;
};

// Mouse position (cells) and buttons the terminal last reported.
struct MouseState {
    int x = 0, y = 0, buttons = 0;
};
MouseState &lastMouse();

}  // namespace rte::term

namespace rte {
class WindowSystem;
namespace term {
// The terminal's window system: one screen of LINES x COLS cells, a frame
// of one cell, text measured in columns.
WindowSystem &windowSystem();
}  // namespace term
}  // namespace rte
