// MessagePopup and ConfirmPopup in the terminal: a centred dialog, the
// title in its frame, the text wrapped, and "[ OK ]" or "[ Yes ] [ No ]".
// Enter gives the button with the focus (at first OK or Yes); Tab and the
// arrows move it; Escape gives OK for a message and No for a question, as
// do y and n. The engine's loop keeps running meanwhile.
#include <curses.h>

#include <algorithm>

#include "backends/terminal/term.hpp"

namespace rte::term {

namespace {

constexpr int kMaxTextWidth = 60;

void answer(Popup &p, int value) {
    p.answer = value;
    p.answered = true;
}

}  // namespace

void drawPopup(const Popup &p, int button, std::vector<Box> &buttons) {
    bool question = p.kind == PopupKind::Confirm;
    std::wstring title = wide(p.title);
    int textWidth = std::min(kMaxTextWidth, std::max(10, COLS - 6));
    std::vector<std::wstring> lines = wrap(wide(p.text), textWidth);
    int widest = 0;
    for (auto &l : lines) widest = std::max(widest, columns(l));
    int w = std::max({widest + 4, columns(title) + 6, question ? 22 : 12});
    w = std::min(w, COLS);
    int h = std::min(static_cast<int>(lines.size()) + 4, LINES);
    int top = std::max(0, (LINES - h) / 2), left = std::max(0, (COLS - w) / 2);
    int frame = colour(PairFrame) | A_BOLD;
    for (int r = 0; r < h; ++r) blank(top + r, left, w);
    attron(frame);
    mvhline(top, left + 1, ACS_HLINE, w - 2);
    mvhline(top + h - 1, left + 1, ACS_HLINE, w - 2);
    mvvline(top + 1, left, ACS_VLINE, h - 2);
    mvvline(top + 1, left + w - 1, ACS_VLINE, h - 2);
    mvaddch(top, left, ACS_ULCORNER);
    mvaddch(top, left + w - 1, ACS_URCORNER);
    mvaddch(top + h - 1, left, ACS_LLCORNER);
    mvaddch(top + h - 1, left + w - 1, ACS_LRCORNER);
    attroff(frame);
    if (!title.empty()) {
        int tw = std::min(columns(title) + 2, w - 2);
        put(top, left + (w - tw) / 2, L" " + title + L" ", tw, A_BOLD);
    }
    for (size_t i = 0; i < lines.size() && static_cast<int>(i) + 3 < h; ++i)
        put(top + 1 + static_cast<int>(i), left + 2, lines[i], w - 4);
    buttons.clear();
    std::vector<std::wstring> names = question ? std::vector<std::wstring>{L"[ Yes ]", L"[ No ]"}
                                               : std::vector<std::wstring>{L"[ OK ]"};
    int total = 0;
    for (auto &n : names) total += columns(n) + 2;
    int x = left + std::max(1, (w - total + 2) / 2), y = top + h - 2;
    for (size_t i = 0; i < names.size(); ++i) {
        int bw = columns(names[i]);
        put(y, x, names[i], bw, static_cast<int>(i) == button ? A_REVERSE | A_BOLD : A_BOLD);
        buttons.push_back(Box{y, x, bw, 1});
        x += bw + 2;
    }
}

bool popupKey(Popup &p, int &button, const Key &k) {
    bool question = p.kind == PopupKind::Confirm;
    int count = question ? 2 : 1;
    if (isEnter(k) || k.is(L' ')) {
        answer(p, question ? (button == 0 ? 1 : 0) : 1);
        return true;
    }
    if (k.is(27)) {
        answer(p, question ? 0 : 1);
        return true;
    }
    if (question && (k.is(L'y') || k.is(L'Y'))) {
        answer(p, 1);
        return true;
    }
    if (question && (k.is(L'n') || k.is(L'N'))) {
        answer(p, 0);
        return true;
    }
    if (!question && (k.is(L'o') || k.is(L'O'))) {
        answer(p, 1);
        return true;
    }
    if (k.is(L'\t') || k.code == KEY_BTAB || k.code == KEY_LEFT || k.code == KEY_RIGHT)
        button = (button + 1) % count;
    return false;
}

}  // namespace rte::term
