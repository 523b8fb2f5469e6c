// Text in character cells: the model's CP949 as wide characters, measured
// in columns (Hangul takes two), cut to a width and to the screen.
#include <curses.h>

#include <algorithm>
#include <cwchar>

#include "backends/terminal/term.hpp"
#include "text/codepage.hpp"

namespace rte::term {

namespace {

// UTF-8 to code points, whatever the process's locale; a bad byte is '?'.
std::wstring decodeUtf8(const std::string &s) {
    std::wstring out;
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length; 0 marks a byte that cannot start a character.
        // Hangul U+AC00 is EA B0 80: length 3, so c starts as 0x0A, becomes 0x2B0 with B0 and
        // 0xAC00 with 80.
        int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        unsigned c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            unsigned char cb = static_cast<unsigned char>(s[i + k]);
            ok = (cb & 0xC0) == 0x80;
            c = (c << 6) | (cb & 0x3F);
        }
        out.push_back(ok ? static_cast<wchar_t>(c) : L'?');
        // A bad or cut-off sequence costs one byte, not its announced length, so decoding resumes
        // at the next good lead byte and the loop moves on even when len is 0.
        i += ok ? len : 1;
    }
    return out;
}

int widthOf(wchar_t ch) {
    // wcwidth gives -1 for what it holds unprintable; counting that as one column keeps the sums
    // from shrinking.
    int w = wcwidth(ch);
    return w < 0 ? 1 : w;
}

// Set by startColours(). While it is false colour() adds no attribute bits, so frame() needs no
// monochrome case.
bool g_colour = false;

}  // namespace

// The way back from wide(): each wchar_t is taken as a whole code point, encoded in one to four
// UTF-8 bytes, and the finished string goes through toCp949().
std::string narrow(const std::wstring &s) {
    std::string utf8;
    for (wchar_t wc : s) {
        auto c = static_cast<unsigned>(wc);
        if (c < 0x80) {
            utf8.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xF0 | (c >> 18)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return toCp949(utf8);
}

std::wstring wideUtf8(const char *utf8) { return decodeUtf8(utf8 ? utf8 : ""); }

// With `visible`, control characters are spelled out in angle brackets, by name or as two hex
// digits (27 gives 1B), and a tab becomes one space. They therefore also rule out the ASCII
// shortcut. Without it they pass through unchanged.
std::wstring wide(const std::string &cp949, bool visible) {
    // ASCII, most labels, is the same characters in CP949: no conversion.
    bool ascii = true;
    for (unsigned char ch : cp949)
        if (ch >= 0x80 || (visible && (ch < 32 || ch == 127))) {
            ascii = false;
            break;
        }
    if (ascii) return std::wstring(cp949.begin(), cp949.end());
    std::wstring w = decodeUtf8(toUtf8(cp949));
    if (!visible) return w;
    std::wstring out;
    for (wchar_t ch : w) {
        if (ch == L'\r') out += L"<CR>";
        else if (ch == L'\n') out += L"<LF>";
        else if (ch == L'\t') out += L' ';
        else if (ch < 32 || ch == 127) {
            wchar_t buf[8];
            std::swprintf(buf, 8, L"<%02X>", static_cast<unsigned>(ch));
            out += buf;
        } else out.push_back(ch);
    }
    return out;
}

int columns(const std::wstring &s) {
    int n = 0;
    for (wchar_t ch : s) n += widthOf(ch);
    return n;
}

// Returns the columns used, which drawLabel() needs to place what follows. A two-column character
// is not halved at the right edge: two Hangul syllables in a width of 3 draw one and return 2.
int put(int y, int x, const std::wstring &s, int width, int attrs) {
    if (y < 0 || y >= LINES || width <= 0) return 0;
    int col = 0;
    short pair = static_cast<short>(PAIR_NUMBER(attrs));
    // setcchar takes the colour pair as an argument of its own, so the pair is split from the
    // other attributes.
    attr_t a = static_cast<attr_t>(attrs) & ~A_COLOR;
    for (wchar_t ch : s) {
        if (ch < 32 || ch == 127) ch = L' ';
        int w = widthOf(ch);
        if (col + w > width || x + col + w > COLS) break;
        // A character starting left of the screen is not drawn but still counted, which keeps the
        // rest of the text in its place.
        if (x + col >= 0) {
            wchar_t one[2] = {ch, 0};
            cchar_t cc;
            setcchar(&cc, one, a, pair, nullptr);
            mvadd_wch(y, x + col, &cc);
        }
        col += w;
    }
    return col;
}

void blank(int y, int x, int width, int attrs) {
    if (y < 0 || y >= LINES) return;
    // Clipped to the screen at both sides: x = -2 with width 10 clears columns 0 to 7. A range
    // wholly off the screen ends with last below first.
    int first = std::max(x, 0), last = std::min(x + width, COLS) - 1;
    if (last < first) return;
    chtype space = ' ' | static_cast<chtype>(attrs);
    // The cells at the ends one by one, which splits a wide character that
    // stands half outside; those between in one line.
    mvaddch(y, first, space);
    if (last - first > 1) mvhline(y, first + 1, space, last - first - 1);
    if (last > first) mvaddch(y, last, space);
}

// Fills each line greedily. "ab cd" at width 4 overflows at 'd': the line is cut to "ab", the
// space goes, and "c" starts the next line, which becomes "cd". Empty text still gives one empty
// line.
std::vector<std::wstring> wrap(const std::wstring &s, int width) {
    std::vector<std::wstring> lines;
    std::wstring line;
    int used = 0;
    if (width < 1) width = 1;
    for (wchar_t ch : s) {
        if (ch == L'\r') continue;
        if (ch == L'\n') {
            lines.push_back(line);
            line.clear();
            used = 0;
            continue;
        }
        int w = widthOf(ch);
        if (used + w > width) {
            // Break at the last space of the line where there is one.
            size_t space = line.rfind(L' ');
            // A space at index 0 does not count as a break, since it would leave an empty line
            // behind.
            if (space != std::wstring::npos && space > 0) {
                std::wstring rest = line.substr(space + 1);
                line.resize(space);
                lines.push_back(line);
                line = rest;
            } else {
                lines.push_back(line);
                line.clear();
            }
            // The part carried over already takes up columns, so the count restarts from its width
            // and not from 0.
            used = columns(line);
        }
        line.push_back(ch);
        used += w;
    }
    lines.push_back(line);
    return lines;
}

// The lines are the box-drawing characters themselves, written as UTF-8
// like all other text: not the terminal's line-drawing character set, which
// a terminal that ignores the switch to it shows as the letters "lqqk".
void frame(const Box &a, const std::wstring &title) {
    for (int r = 0; r < a.height; ++r) blank(a.top + r, a.left, a.width);
    // Must come before `across`: a negative width minus 2, cast to size_t, would ask for an
    // enormous string.
    if (a.width < 2 || a.height < 2) return;
    int attrs = colour(PairFrame) | A_BOLD;
    std::wstring across(static_cast<size_t>(a.width - 2), L'\u2500');
    put(a.top, a.left, L"\u250c" + across + L"\u2510", a.width, attrs);
    put(a.top + a.height - 1, a.left, L"\u2514" + across + L"\u2518", a.width, attrs);
    for (int r = 1; r < a.height - 1; ++r) {
        put(a.top + r, a.left, L"\u2502", 1, attrs);
        put(a.top + r, a.left + a.width - 1, L"\u2502", 1, attrs);
    }
    if (!title.empty()) {
        // The title has a space on each side and leaves both corners alone. Six columns of title
        // in a frame 20 wide give tw = 8, starting 6 columns in.
        int tw = std::min(columns(title) + 2, a.width - 2);
        put(a.top, a.left + (a.width - tw) / 2, L" " + title + L" ", tw, A_BOLD);
    }
}

void startColours() {
    g_colour = false;
    if (!has_colors() || start_color() == ERR) return;
    // Lets init_pair take -1 as the terminal's own background; it has to follow start_color.
    use_default_colors();
    init_pair(PairOn, COLOR_GREEN, -1);
    init_pair(PairThird, COLOR_YELLOW, -1);
    init_pair(PairFrame, COLOR_CYAN, -1);
    g_colour = true;
}

int colour(Pair p) { return g_colour ? static_cast<int>(COLOR_PAIR(p)) : 0; }

bool isEnter(const Key &k) { return k.code == KEY_ENTER || k.is(L'\n') || k.is(L'\r'); }

int lookOf(const Control &c, bool focused) {
    int a = 0;
    if (c.dimmed) a |= A_DIM;
    if (focused) a |= A_REVERSE;
    return a;
}

// Clears the whole box, then returns the first row free for content: the top row itself when there
// is no label.
int drawTitle(const Control &c, const Box &box, int attrs) {
    for (int r = 0; r < box.height; ++r) blank(box.top + r, box.left, box.width, attrs);
    if (c.label.empty()) return box.top;
    put(box.top, box.left, wide(c.label), box.width, attrs | A_BOLD);
    return box.top + 1;
}

// Returns the columns to skip before the field, with one for the gap: a 5-column label in a box of
// 20 gives 6. A label that fills the box gets no gap.
int drawLabel(const Control &c, const Box &box, int attrs) {
    if (c.label.empty()) return 0;
    std::wstring l = wide(c.label);
    int n = put(box.top, box.left, l, box.width, attrs | A_BOLD);
    if (n < box.width) ++n;
    return n;
}

}  // namespace rte::term
