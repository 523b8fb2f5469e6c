// Text boxes line by line, meta fonts and text measures, and the text
// attributes of controls (font, text length, caret and scroll positions).
#include <algorithm>
#include <cstring>
#include <map>

#include "ui/ctrlattrs.hpp"
#include "core/ctrlkind.hpp"
#include "core/engine.hpp"
#include "core/widgets.hpp"
#include "core/winsys.hpp"

using namespace rte;

namespace rte {

namespace {

// Serves the C calls that read text boxes line by line, define meta fonts and measure text, along
// with the attribute hooks for fonts, table label sizes and scroll positions. Text box calls go
// through withTextBox, which checks the control's kind and makes its value a string; line queries
// then split that string afresh with Lines, so no line table can go stale. Fonts share one
// process-wide map: CreateMetaFont fills it and fontNamed reads it, for measuring and for deriving
// further meta fonts.
std::map<std::string, FontDesc> &metaFonts() {
    static std::map<std::string, FontDesc> fonts;
    return fonts;
}

const char *const kDefaultFont = "Sans";
constexpr size_t kMaxFontName = 255;

}  // namespace

// A name that is no meta font is taken as a typeface, so a lookup cannot fail. A meta font named
// like a typeface hides that typeface.
FontDesc fontNamed(const std::string &name) {
    auto it = metaFonts().find(name);
    if (it != metaFonts().end()) return it->second;
    FontDesc f;
    f.typeface = name.empty() ? kDefaultFont : name;
    return f;
}

// Defining a name again replaces the earlier font. Fonts already derived from it are copies and
// keep their old settings.
void defineMetaFont(const std::string &name, const FontDesc &font) { metaFonts()[name] = font; }

std::string ctrlFont(const Control &c) {
    const std::string *font = c.textAttr(ATTR_TEXT_FONT);
    return !font || font->empty() ? kDefaultFont : *font;
}

// The result says whether the attribute was handled here, while status carries the error code. The
// argument is read only after the kind check, so on false the list is not advanced and the caller
// can still read it.
bool setMoreCtrlAttr(Panel &p, Control &c, int attr, va_list *ap, int &status) {
    switch (attr) {
    case ATTR_COLUMN_LABEL_HEIGHT:
    case ATTR_ROW_LABEL_WIDTH: {
        if (c.kind != Kind::Table) return false;
        int v = va_arg(*ap, int);
        status = v < 0 ? UIE_BadAttributeValue : 0;
        if (v >= 0) (attr == ATTR_ROW_LABEL_WIDTH ? tableOf(c).rowLabelWidth : tableOf(c).columnLabelHeight) = v;
        Engine::get().backend().controlChanged(p, c, ChangeLook);
        return true;
    }
    case ATTR_TEXT_FONT: {
        const char *s = va_arg(*ap, const char *);
        // A null name is stored as an empty one, which ctrlFont reads as the default font. Longer
        // names are cut to 255 bytes.
        c.storedAttrs().texts[attr] = std::string(s ? s : "").substr(0, kMaxFontName);
        status = 0;
        Engine::get().backend().controlChanged(p, c, ChangeLook);
        return true;
    }
    default:
        return false;
    }
}

bool getMoreCtrlAttr(Panel &p, Control &c, int attr, void *out, int &status) {
    switch (attr) {
    // Once a colour is stored, this returns false and writes nothing, leaving the attribute to the
    // caller.
    case ATTR_PLOT_BGCOLOR:
    case ATTR_GRID_COLOR:
        // A graph's colours before the program sets any.
        if (c.kind != Kind::Graph || c.intAttr(attr)) return false;
        *static_cast<int *>(out) = attr == ATTR_GRID_COLOR ? kDefaultGridColor : kDefaultPlotColor;
        status = 0;
        return true;
    case ATTR_COLUMN_LABEL_HEIGHT:
    case ATTR_ROW_LABEL_WIDTH:
        if (c.kind != Kind::Table) return false;
        *static_cast<int *>(out) = attr == ATTR_ROW_LABEL_WIDTH ? tableOf(c).rowLabelWidth : tableOf(c).columnLabelHeight;
        status = 0;
        return true;
    case ATTR_TEXT_FONT: {
        std::string f = ctrlFont(c);
        // The terminator is copied too, so out must hold the name's length plus one byte; no size
        // is passed to check that.
        std::memcpy(out, f.c_str(), f.size() + 1);
        status = 0;
        return true;
    }
    case ATTR_TEXT_SELECTION_START:
    case ATTR_HSCROLL_OFFSET:
    case ATTR_FIRST_VISIBLE_LINE: {
        long long v;
        // The live value from the window system wins. Without one, the last stored value is used,
        // and 0 if none was stored.
        if (!windowSystem().liveCtrlAttr(p, c, attr, v)) {
            const long long *stored = c.intAttr(attr);
            v = stored ? *stored : 0;
        }
        *static_cast<int *>(out) = static_cast<int>(v);
        status = 0;
        return true;
    }
    default:
        return false;
    }
}

bool getMorePanelAttr(Panel &p, int attr, void *out, int &status) {
    if (attr != ATTR_TITLE_LENGTH) return false;
    *static_cast<int *>(out) = static_cast<int>(p.title.size());
    status = 0;
    return true;
}

}  // namespace rte

namespace {

// The text box's lines: start offsets and lengths (without the '\n').
struct Lines {
    std::vector<std::pair<size_t, size_t>> spans;
    explicit Lines(const std::string &t) {
        // Empty text has no lines at all, not one empty line.
        if (t.empty()) return;
        size_t start = 0;
        for (;;) {
            size_t nl = t.find('\n', start);
            if (nl == std::string::npos) {
                spans.push_back({start, t.size() - start});
                break;
            }
            // A trailing newline opens a last, empty line: "ab\n" gives {0,2} and {3,0}, a count
            // of 2. In "ab\n\ncd" the spans are {0,2}, {3,0} and {4,2}.
            spans.push_back({start, nl - start});
            start = nl + 1;
        }
    }
    int count() const { return static_cast<int>(spans.size()); }
};

// Runs fn on the text box, or returns the status of why not.
template <class F>
int withTextBox(int panel, int control, F &&fn) {
    return withControlOfKind(panel, control, Kind::TextBox, [&](Panel &p, Control &c) {
        // The value is converted in place, so callbacks can use c.value.s directly and the control
        // keeps the string form afterwards.
        if (!c.value.isString()) c.value = c.value.as(VAL_STRING);
        return fn(p, c);
    });
}

}  // namespace

extern "C" {

int ResetTextBox(int panel, int control, const char *text) noexcept {
    return withTextBox(panel, control, [&](Panel &p, Control &c) {
        // Null text empties the box.
        c.value.s = text ? text : "";
        E().backend().controlChanged(p, c, ChangeValue);
        return 0;
    });
}

int GetNumTextBoxLines(int panel, int control, int *count) noexcept {
    return withTextBox(panel, control, [&](Panel &, Control &c) {
        if (count) *count = Lines(c.value.s).count();
        return 0;
    });
}

int GetTextBoxLineLength(int panel, int control, int index, int *length) noexcept {
    return withTextBox(panel, control, [&](Panel &, Control &c) -> int {
        Lines l(c.value.s);
        if (index < 0 || index >= l.count()) return UIE_IndexOutOfRange;
        if (length) *length = static_cast<int>(l.spans[index].second);
        return 0;
    });
}

// The caller's buffer needs the line's length plus one byte, which GetTextBoxLineLength supplies.
// An empty line writes just the terminator.
int GetTextBoxLine(int panel, int control, int index, char *line) noexcept {
    return withTextBox(panel, control, [&](Panel &, Control &c) -> int {
        Lines l(c.value.s);
        if (index < 0 || index >= l.count()) return UIE_IndexOutOfRange;
        if (line) {
            auto [at, n] = l.spans[index];
            std::memcpy(line, c.value.s.data() + at, n);
            line[n] = 0;
        }
        return 0;
    });
}

int GetTextBoxLineOffset(int panel, int control, int index, int *offset) noexcept {
    return withTextBox(panel, control, [&](Panel &, Control &c) -> int {
        Lines l(c.value.s);
        if (index < 0 || index >= l.count()) return UIE_IndexOutOfRange;
        if (offset) *offset = static_cast<int>(l.spans[index].first);
        return 0;
    });
}

int GetTextBoxLineIndexFromOffset(int panel, int control, int offset, int *index) noexcept {
    return withTextBox(panel, control, [&](Panel &, Control &c) -> int {
        Lines l(c.value.s);
        if (offset < 0) return UIE_IndexOutOfRange;
        int found = 0;
        for (int i = 0; i < l.count(); ++i)
            if (static_cast<size_t>(offset) >= l.spans[i].first) found = i;
        if (index) *index = found;
        return 0;
    });
}

int GetLabelLengthFromIndex(int panel, int control, int index, int *length) noexcept {
    return guarded([&]() -> int {
        int st;
        Control *c = E().control(panel, control, st);
        if (!c) return st;
        // Checked before items is indexed, since only kinds with items have labels to measure.
        if (!hasItems(c->kind)) return UIE_NotAllowed;
        if (index < 0 || index >= static_cast<int>(c->items.size())) return UIE_IndexOutOfRange;
        if (length) *length = static_cast<int>(c->items[index].label.size());
        return 0;
    }, static_cast<int>(UIE_OutOfMemory));
}

int CreateMetaFont(const char *metaFont, const char *typeface, int pointSize, int bold, int italic,
                   int underline, int strikeout) noexcept {
    return guarded([&]() -> int {
        if (!metaFont || !*metaFont || !typeface) return UIE_BadAttributeValue;
        // A control's font name is cut at this same limit, so a longer meta font name could not be
        // matched from a control.
        if (std::strlen(metaFont) > kMaxFontName) return UIE_BadAttributeValue;
        if (pointSize < 0) return UIE_BadAttributeValue;
        // A meta font made from another one copies that one's typeface.
        FontDesc f = fontNamed(typeface);
        // Size and styles are overwritten even when copied from another meta font: deriving from a
        // bold 20-point one with size 12 and bold 0 gives plain 12.
        f.pointSize = pointSize;
        f.bold = bold != 0;
        f.italic = italic != 0;
        f.underline = underline != 0;
        f.strikeout = strikeout != 0;
        defineMetaFont(metaFont, f);
        return 0;
    }, static_cast<int>(UIE_OutOfMemory));
}

int GetTextDisplaySize(const char *text, const char *font, int *height, int *width) noexcept {
    return guarded([&]() -> int {
        int h = 0, w = 0;
        E().backend();
        // A null or empty font measures in the default typeface, and null text measures as an
        // empty string.
        windowSystem().textSize(fontNamed(font ? font : ""), text ? text : "", h, w);
        if (height) *height = h;
        if (width) *width = w;
        return 0;
    }, static_cast<int>(UIE_OutOfMemory));
}

}  // extern "C"
