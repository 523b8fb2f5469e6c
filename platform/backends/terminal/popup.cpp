// MessagePopup and ConfirmPopup in the terminal: a centred dialog, the
// title in its frame, the text wrapped, and "[ OK ]" or "[ Yes ] [ No ]".
// Enter gives the button with the focus (at first OK or Yes); Tab and the
// arrows move it; Escape gives OK for a message and No for a question, as
// do y and n. A click on a button gives it. Popups opened while one is up
// stack, the newest on top and answered first. The engine's loop keeps
// running meanwhile.
#include <curses.h>

#include <algorithm>

#include "backends/terminal/backend.hpp"
#include "core/module.hpp"

namespace rte::term {

namespace {

constexpr int kMaxTextWidth = 60;

void answer(Popup &p, int value) {
    p.answer = value;
    p.answered = true;
}

// Draws the popup; `button` is the one with the focus (-1: none), and the
// buttons' places go into `buttons`.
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
    frame(Box{top, left, w, h}, title);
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

// A key on the popup: true when it answered it.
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

}  // namespace

void Dialogs::opened(Popup &p) {
    popups_.push_back(&p);
    button_ = 0;
    module::engine().popupOnScreen();
    host().redraw();
}

void Dialogs::closed(Popup &p) {
    popups_.erase(std::remove(popups_.begin(), popups_.end(), &p), popups_.end());
    button_ = 0;
    host().redraw();
}

void Dialogs::key(const Key &k) {
    popupKey(*popups_.back(), button_, k);
    host().redraw();
}

void Dialogs::click(int y, int x) {
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i].contains(y, x)) {
            button_ = static_cast<int>(i);
            popupKey(*popups_.back(), button_, Key{0, L'\n'});
        }
}

void Dialogs::draw() {
    for (Popup *p : popups_) drawPopup(*p, p == popups_.back() ? button_ : -1, buttons_);
}

}  // namespace rte::term
