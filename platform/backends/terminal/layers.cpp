// The panels shown, bottom to top, and drawing them. The first panel shown
// fills the terminal; when it is larger, the view follows the focus and the
// last row says how large it must be. Every later panel (a popup panel) is
// a framed window centred over it, its controls cut to the frame.
#include <curses.h>

#include <algorithm>

#include "backends/terminal/backend.hpp"
#include "core/module.hpp"

namespace rte::term {

// Gives the part of b inside to. The far edges are worked out before top and left move, since they
// depend on the old values. Boxes that don't meet give a width or height of zero or less, which
// draw() tests for.
Box clip(Box b, const Box &to) {
    int bottom = std::min(b.top + b.height, to.top + to.height), right = std::min(b.left + b.width, to.left + to.width);
    b.top = std::max(b.top, to.top);
    b.left = std::max(b.left, to.left);
    b.height = bottom - b.top;
    b.width = right - b.left;
    return b;
}

// Removing the handle first keeps it in the list at most once, so showing a panel again raises it
// to the top.
void Layers::show(int panel) {
    remove(panel);
    shown_.push_back(panel);
}

void Layers::remove(int panel) { shown_.erase(std::remove(shown_.begin(), shown_.end(), panel), shown_.end()); }

// Looks each handle up afresh, so a hidden panel keeps its place in the order and a handle with no
// panel is passed over.
std::vector<Panel *> Layers::visible() const {
    std::vector<Panel *> out;
    for (int h : shown_)
        if (Panel *p = module::engine().panel(h); p && p->visible) out.push_back(p);
    return out;
}

Panel *Layers::top() const {
    auto panels = visible();
    return panels.empty() ? nullptr : panels.back();
}

const Layer *Layers::layerOf(int handle) const {
    for (auto &l : layers_)
        if (l.handle == handle) return &l;
    return nullptr;
}

// Adds the origin found by the latest draw(); a panel without a layer leaves the box in the
// panel's own cells.
Box Layers::screenBox(const Panel &p, const Control &c) const {
    Box b = controlCells(p, c);
    if (const Layer *l = layerOf(p.handle)) {
        b.top += l->originY;
        b.left += l->originX;
    }
    return b;
}

void Layers::draw(Control *focus, bool focusShown) {
    layers_.clear();
    auto panels = visible();
    Panel *topPanel = panels.empty() ? nullptr : panels.back();
    std::wstring notice;
    for (size_t i = 0; i < panels.size(); ++i) {
        Panel &p = *panels[i];
        Layer l;
        l.handle = p.handle;
        int pw, ph;
        panelCells(p, pw, ph);
        if (i == 0) {
            l.area = Box{0, 0, COLS, LINES};
            // Under a popup the base gets no focus, so its view stays where it was scrolled.
            placeBase(p, pw, ph, l, notice, &p == topPanel ? focus : nullptr);
        } else {
            // Two more cells each way hold the frame. A 20 by 5 panel on an 80 by 24 terminal gets
            // a 22 by 7 frame at row 8, column 29, its contents starting at row 9, column 30.
            int w = std::min(pw + 2, COLS), h = std::min(ph + 2, LINES);
            l.area = Box{std::max(0, (LINES - h) / 2), std::max(0, (COLS - w) / 2), w, h};
            l.originY = l.area.top + 1;
            l.originX = l.area.left + 1;
            frame(l.area, wide(p.title));
        }
        // Must come before the controls are drawn: screenBox() finds the origin through layers_.
        layers_.push_back(l);
        for (int id : p.order) {
            Control *c = p.control(id);
            if (!c || !c->visible || !viewOf(*c)) continue;
            Box b = screenBox(p, *c);
            if (i > 0) b = clip(b, Box{l.area.top + 1, l.area.left + 1, l.area.width - 2, l.area.height - 2});
            if (b.width <= 0 || b.height <= 0 || b.top >= LINES || b.left >= COLS) continue;
            viewOf(*c)->draw(*c, b, c == focus && focusShown);
        }
    }
    // Put last, so that it covers what the controls drew on that row.
    if (!notice.empty()) put(LINES - 1, 0, notice, COLS, A_REVERSE);
}

void Layers::placeBase(const Panel &p, int pw, int ph, Layer &l, std::wstring &notice, const Control *focus) {
    int rows = LINES, cols = COLS;
    if (pw > COLS || ph > LINES) {
        // A panel too large in either direction gives up the last row to the notice.
        rows = std::max(1, LINES - 1);
        notice = L" " + std::to_wstring(pw) + L"x" + std::to_wstring(ph) + L" cells needed, this terminal has " +
                 std::to_wstring(COLS) + L"x" + std::to_wstring(LINES) + L": the view follows the focus ";
    }
    // Scrolls just far enough. With 23 rows, a one-row control at row 30 of a 40-row panel moves
    // scrollY_ from 0 to 8 and lands on row 22, right above the notice.
    if (focus) {
        Box b = controlCells(p, *focus);
        if (b.top < scrollY_) scrollY_ = b.top;
        if (b.top + b.height > scrollY_ + rows) scrollY_ = b.top + b.height - rows;
        if (b.left < scrollX_) scrollX_ = b.left;
        if (b.left + b.width > scrollX_ + cols) scrollX_ = b.left + b.width - cols;
    }
    // Brings the view back when the panel shrinks or the terminal grows, to 0 once all fits. The
    // inner max keeps the upper bound from falling below the lower, which std::clamp requires.
    scrollY_ = std::clamp(scrollY_, 0, std::max(0, ph - rows));
    scrollX_ = std::clamp(scrollX_, 0, std::max(0, pw - cols));
    l.originY = -scrollY_;
    l.originX = -scrollX_;
}

}  // namespace rte::term
