// What the window system knows beyond the panels: the screens, the window
// decoration, the mouse, text measures and the input method's spot. The
// headless back end answers from settings the tests make; the desktop back
// end asks the real window system.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/model.hpp"

namespace rte {

struct Screen {
    int top = 0, left = 0, height = 0, width = 0;
};

struct FontDesc {
    std::string typeface;  // CP949
    int pointSize = 0;     // 0: the toolkit's usual size
    bool bold = false, italic = false, underline = false, strikeout = false;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // Every monitor, the primary one first.
    virtual std::vector<Screen> screens() = 0;
    virtual void decoration(int &frameWidth, int &captionHeight) = 0;
    // Screen position and buttons (bit 0 left, bit 1 right).
    virtual void mouse(int &x, int &y, int &buttons) = 0;
    // One line of CP949 text in a font.
    virtual void textSize(const FontDesc &font, const std::string &text, int &height,
                          int &width) = 0;
    // The input method composes at (x, y) of the panel's window.
    virtual void imeSpot(Panel &panel, int x, int y) = 0;
    // A value the live window knows better than the model (the caret of an
    // entry, a scroll offset); false to use the model's.
    virtual bool liveCtrlAttr(Panel &, Control &, int /*attr*/, long long & /*value*/) {
        return false;
    }
};

// The window system of the running back end (started if need be).
WindowSystem &windowSystem();

// Meta fonts by name; a name that is not one is taken as a typeface.
FontDesc fontNamed(const std::string &name);
void defineMetaFont(const std::string &name, const FontDesc &font);

// Text attributes a control keeps (ATTR_TEXT_FONT) and their defaults.
std::string ctrlFont(const Control &c);

}  // namespace rte
