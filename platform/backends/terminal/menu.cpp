// The drop-down list of a ring: its items in a frame below the field (above
// it when there is more room there), the chosen one in reverse video, the
// list scrolled to keep it in view. Choosing calls back the view that
// opened it; Escape, Tab or a click elsewhere closes it without a choice.
#include <curses.h>

#include <algorithm>

#include "backends/terminal/backend.hpp"

namespace rte::term {

void DropDown::open(const Box &anchor, std::vector<std::wstring> items, int current,
                    std::function<void(int)> pick) {
    if (items.empty()) return;
    menu_ = std::make_unique<Menu>();
    menu_->anchor = anchor;
    menu_->items = std::move(items);
    menu_->current = std::clamp(current, 0, static_cast<int>(menu_->items.size()) - 1);
    menu_->pick = std::move(pick);
    host().redraw();
}

void DropDown::key(const Key &k) {
    Menu &m = *menu_;
    int n = static_cast<int>(m.items.size());
    if (k.code == KEY_UP) m.current = std::max(0, m.current - 1);
    else if (k.code == KEY_DOWN) m.current = std::min(n - 1, m.current + 1);
    else if (k.code == KEY_HOME || k.code == KEY_PPAGE) m.current = 0;
    else if (k.code == KEY_END || k.code == KEY_NPAGE) m.current = n - 1;
    else if (isEnter(k) || k.is(L' ')) pick(m.current);
    else if (k.is(27) || k.is(L'\t')) menu_.reset();
    host().redraw();
}

void DropDown::click(int y, int x) {
    int row = y - menu_->area.top - 1;
    if (menu_->area.contains(y, x) && row >= 0 && menu_->offset + row < static_cast<int>(menu_->items.size()))
        pick(menu_->offset + row);
    else
        menu_.reset();
}

void DropDown::pick(int index) {
    auto chosen = std::move(menu_->pick);
    menu_.reset();
    if (chosen) chosen(index);
    host().redraw();
}

void DropDown::draw() {
    if (!menu_) return;
    Menu &m = *menu_;
    int n = static_cast<int>(m.items.size());
    int w = m.anchor.width;
    for (auto &it : m.items) w = std::max(w, columns(it) + 2);
    w = std::min(w + 2, COLS);
    int below = LINES - (m.anchor.top + 1), above = m.anchor.top;
    int rows = std::min(n, std::max(1, std::max(below, above) - 2));
    int top = below >= rows + 2 || below >= above ? m.anchor.top + 1 : m.anchor.top - rows - 2;
    int left = std::min(m.anchor.left, std::max(0, COLS - w));
    m.area = Box{std::max(0, top), left, w, rows + 2};
    if (m.current < m.offset) m.offset = m.current;
    if (m.current >= m.offset + rows) m.offset = m.current - rows + 1;
    frame(m.area, L"");
    for (int r = 0; r < rows && m.offset + r < n; ++r) {
        int i = m.offset + r;
        int a = i == m.current ? A_REVERSE | A_BOLD : 0;
        blank(m.area.top + 1 + r, left + 1, w - 2, a);
        put(m.area.top + 1 + r, left + 2, m.items[i], w - 3, a);
    }
}

}  // namespace rte::term
