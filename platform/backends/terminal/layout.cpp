// Places in character cells. A panel or control the resource file gives
// cells keeps them; any other is mapped from its pixels, by the panel's own
// scale when the panel has a size in cells, else at 12 by 24 pixels a cell.
// One-line kinds take one row, and a control is never narrower than what it
// must show of its label, nor wider than the panel where it fits. A mapped
// control that would cover one the resource file placed in cells becomes
// shorter, or moves below it, so that a control added without cells still
// shows; the panel grows (and scrolls) when it must.
#include <algorithm>
#include <cmath>

#include "backends/terminal/term.hpp"

namespace rte::term {

namespace {

constexpr int kPixelsPerColumn = 12, kPixelsPerRow = 24;

bool oneLine(Kind k) {
    switch (k) {
    case Kind::Numeric:
    case Kind::String:
    case Kind::TextMessage:
    case Kind::Button:
    case Kind::CheckBox:
    case Kind::Ring:
    case Kind::PictureRing: return true;
    default: return false;
    }
}

// The panel's own size in cells: given, or its pixels at the usual scale.
void scaleCells(const Panel &p, int &width, int &height) {
    if (p.cell.width > 0 && p.cell.height > 0) {
        width = p.cell.width;
        height = p.cell.height;
        return;
    }
    width = std::max(1, (p.width + kPixelsPerColumn - 1) / kPixelsPerColumn);
    height = std::max(1, (p.height + kPixelsPerRow - 1) / kPixelsPerRow);
}

bool overlap(const Box &a, const Box &b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

Box given(const CellRect &r) { return Box{r.top, r.left, r.width, r.height}; }

}  // namespace

void panelCells(const Panel &p, int &width, int &height) {
    scaleCells(p, width, height);
    for (auto &[id, c] : p.controls) {
        if (!c->visible || c->kind == Kind::Timer) continue;
        Box b = controlCells(p, *c);
        width = std::max(width, b.left + b.width);
        height = std::max(height, b.top + b.height);
    }
}

Box controlCells(const Panel &p, const Control &c) {
    if (c.cell.set()) return given(c.cell);
    int cw, ch;
    scaleCells(p, cw, ch);
    double sx = p.width > 0 ? static_cast<double>(cw) / p.width : 1.0 / kPixelsPerColumn;
    double sy = p.height > 0 ? static_cast<double>(ch) / p.height : 1.0 / kPixelsPerRow;
    Box b;
    b.left = std::max(0, static_cast<int>(std::floor(c.left * sx)));
    b.top = std::max(0, static_cast<int>(std::floor(c.top * sy)));
    b.width = std::max(1, static_cast<int>(std::lround(c.width * sx)));
    b.height = oneLine(c.kind) ? 1 : std::max(2, static_cast<int>(std::lround(c.height * sy)));
    int label = columns(wide(c.label));
    if (c.kind == Kind::CheckBox) b.width = std::max(b.width, 4 + label);
    if (c.kind == Kind::Button) b.width = std::max(b.width, 4 + label);
    // Inside the panel's width where it fits, then clear of the placed
    // controls: shorter when that leaves it rows enough, else below them.
    if (b.left + b.width > cw) b.left = std::max(0, cw - b.width);
    int least = oneLine(c.kind) ? 1 : 2;
    for (bool moved = true; moved;) {
        moved = false;
        for (auto &[id, o] : p.controls) {
            if (o.get() == &c || !o->cell.set() || !overlap(b, given(o->cell))) continue;
            if (o->cell.top > b.top && o->cell.top - b.top >= least) b.height = o->cell.top - b.top;
            else b.top = o->cell.top + o->cell.height;
            moved = true;
        }
    }
    return b;
}

}  // namespace rte::term
