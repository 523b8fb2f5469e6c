// Numeric and string entries: "Label [value]". Typing edits a copy of the
// value; Enter, or leaving the field after a change, commits it and Escape
// drops it. A number that does not parse is dropped, and the field shows
// the model's value again.
#include <curses.h>

#include <cerrno>
#include <cstdlib>

#include "backends/terminal/term.hpp"

namespace rte::term {

namespace {

// While editing_ is false the field shows the model's value and buffer_ and caret_ mean nothing.
// begin() fills them from that value on the first edit; finish() or a value change from the model
// ends the edit.
class EntryView : public View {
public:
    EntryView(int panel, const Control &c) : View(panel, c.id), numeric_(c.kind == Kind::Numeric) {}

    bool takesText() const override { return true; }

    void draw(const Control &c, const Box &b, bool focused) override {
        int look = lookOf(c, false);
        blank(b.top, b.left, b.width, look);
        int x = b.left + drawLabel(c, b, look);
        int w = b.left + b.width - x;
        // Remembered for click() and caret(), which work from the last drawing. It is stored
        // before the width test so that caret() can tell there is no room.
        field_ = Box{b.top, x, w, 1};
        if (w < 1) return;
        std::wstring text = editing_ ? buffer_ : shown(c);
        int field = look | (focused ? A_REVERSE : A_UNDERLINE);
        blank(b.top, x, w, field);
        // Keep the caret in sight.
        size_t caret = editing_ ? caret_ : text.size();
        // start_ is the first character shown. It moves back to a caret left of it, and forward
        // until the text before the caret leaves a cell free: 12 letters in 10 cells with the
        // caret at the end give start_ = 3.
        if (start_ > caret) start_ = caret;
        while (start_ < caret && columns(text.substr(start_, caret - start_)) >= w) ++start_;
        if (!editing_ && columns(text) < w) start_ = 0;
        put(b.top, x, text.substr(start_), w, field);
    }

    bool key(const Control &c, const Box &, const Key &k) override {
        if (isEnter(k)) {
            if (editing_) finish(true);
            return true;
        }
        // Terminals send backspace as a key code, 127 or 8. As a first key it removes the last
        // character, because begin() puts the caret at the end.
        if (k.code == KEY_BACKSPACE || k.is(127) || k.is(8)) {
            begin(c);
            if (caret_ > 0) buffer_.erase(--caret_, 1);
            return true;
        }
        if (k.code == KEY_DC) {
            begin(c);
            if (caret_ < buffer_.size()) buffer_.erase(caret_, 1);
            return true;
        }
        if (k.is(27)) {
            // Refused when there is no edit to drop, so that Input::onKey goes on to close a popup
            // panel.
            if (!editing_) return false;
            finish(false);
            return true;
        }
        if (k.code == KEY_LEFT || k.code == KEY_RIGHT || k.code == KEY_HOME || k.code == KEY_END) {
            // Outside an edit the arrows are left to Input::onKey, which moves the focus with
            // them.
            if (!editing_) return false;
            if (k.code == KEY_LEFT && caret_ > 0) --caret_;
            if (k.code == KEY_RIGHT && caret_ < buffer_.size()) ++caret_;
            if (k.code == KEY_HOME) caret_ = 0;
            if (k.code == KEY_END) caret_ = buffer_.size();
            return true;
        }
        if (k.code == 0 && k.ch >= 32 && k.ch != 127) {
            begin(c);
            buffer_.insert(caret_++, 1, k.ch);
            return true;
        }
        return false;
    }

    // Walks from the first visible character until its column reaches x. With the field at column
    // 10 and unscrolled ASCII text, a click at 13 puts the caret before the fourth character.
    void click(const Control &c, const Box &, int, int x) override {
        begin(c);
        int col = field_.left;
        caret_ = start_;
        while (caret_ < buffer_.size() && col < x) col += columns(buffer_.substr(caret_++, 1));
    }

    bool caret(const Control &c, const Box &, int &y, int &x) const override {
        std::wstring text = editing_ ? buffer_ : shown(c);
        size_t at = editing_ ? caret_ : text.size();
        y = field_.top;
        x = field_.left + (at >= start_ ? columns(text.substr(start_, at - start_)) : 0);
        if (x >= field_.left + field_.width) x = field_.left + field_.width - 1;
        return field_.width > 0;
    }

    // Focus::set calls this before the focus moves on, so typed text is committed first.
    void leave() override {
        if (editing_) finish(true);
    }

    void update(const Control &, int changes) override {
        // A new value from the model wins over a half-typed one, which is dropped without a
        // commit.
        if (changes & ChangeValue) editing_ = false;
    }

    bool liveCaret(long long &v) const override {
        if (!editing_) return false;
        // The position is in CP949 bytes, not characters: after one Hangul syllable and one letter
        // it is 3.
        v = static_cast<long long>(narrow(buffer_.substr(0, caret_)).size());
        return true;
    }

private:
    std::wstring shown(const Control &c) const {
        std::string s = numeric_ ? c.value.text() : c.value.as(VAL_STRING).s;
        // Keeps a floating value recognisable: "5" becomes "5.0", while "1e+20" already holds
        // other characters and stays.
        if (numeric_ && c.value.isFloating() && s.find_first_not_of("-0123456789") == std::string::npos) s += ".0";
        return wide(s);
    }

    void begin(const Control &c) {
        // Later keys of the same edit must not reload the buffer or move the caret.
        if (editing_) return;
        editing_ = true;
        buffer_ = shown(c);
        caret_ = buffer_.size();
        floating_ = c.dataType == VAL_FLOAT || c.dataType == VAL_DOUBLE;
    }

    void finish(bool keep) {
        // Cleared before setValue(), so a leave() that follows finds nothing left to commit.
        editing_ = false;
        host().redraw();
        if (!keep) return;
        std::string typed = narrow(buffer_);
        if (!numeric_) {
            setValue(Value::ofString(typed));
            return;
        }
        const char *s = typed.c_str();
        char *end = nullptr;
        // strtod and strtoll set errno on a range error but do not clear it, so an old error would
        // reject a good number.
        errno = 0;
        Value v = floating_ ? Value::ofDouble(std::strtod(s, &end)) : Value::ofInt(std::strtoll(s, &end, 10));
        bool ok = end && end != s && errno == 0;
        while (ok && *end == ' ') ++end;
        // The whole text must be used up, trailing spaces aside: "12 " is accepted, while "12a",
        // or "3.5" in an integer entry, is dropped.
        if (ok && *end == 0) setValue(v);
    }

    bool numeric_;
    bool floating_ = false;
    bool editing_ = false;
    std::wstring buffer_;
    size_t caret_ = 0;
    mutable size_t start_ = 0;
    Box field_;
};

}  // namespace

std::unique_ptr<View> makeEntryView(int panel, const Control &c) { return std::make_unique<EntryView>(panel, c); }

}  // namespace rte::term
