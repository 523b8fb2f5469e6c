// Places in character cells. A panel or control the resource file gives
// cells keeps them; any other is mapped from its pixels, by the panel's own
// scale when the panel has a size in cells, else at 12 by 24 pixels a cell.
// One-line kinds take one row, and a control is never narrower than what it
// must show of its label.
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

}  // namespace

void panelCells(const Panel &p, int &width, int &height) {
    if (p.cell.width > 0 && p.cell.height > 0) {
        width = p.cell.width;
        height = p.cell.height;
        return;
    }
    width = std::max(1, (p.width + kPixelsPerColumn - 1) / kPixelsPerColumn);
    height = std::max(1, (p.height + kPixelsPerRow - 1) / kPixelsPerRow);
}

Box controlCells(const Panel &p, const Control &c) {
    if (c.cell.set()) return Box{c.cell.top, c.cell.left, c.cell.width, c.cell.height};
    int cw, ch;
    panelCells(p, cw, ch);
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
    return b;
}

}  // namespace rte::term
