// The data of tables and graphs: what the C functions and the back ends
// that draw them both reach.
#include <algorithm>
#include <cmath>

#include "core/widgets.hpp"

namespace rte {

// Needed after rows or columns go away. An active cell that is still valid stays; one outside goes
// to (1, 1), not to its nearest neighbour.
void TableData::fixActive() {
    if (rows() == 0 || columns() == 0) active = Point{0, 0};
    else if (!valid(active)) active = Point{1, 1};
}

// Ranges count from 1. With c.top 100, a label height of 20 and rows of 20, a range from row 3 of
// height 2 gets top 160 and height 40.
Rect TableData::rangeRect(const Control &c, Rect range) const {
    Rect r{c.top + columnLabelHeight, c.left + rowLabelWidth, 0, 0};
    for (int i = 0; i < range.top - 1 && i < rows(); ++i) r.top += rowHeights[i];
    for (int i = 0; i < range.left - 1 && i < columns(); ++i) r.left += columnWidths[i];
    // Rows outside the table add nothing, so an oversized range is clipped to the cells that
    // exist.
    for (int i = range.top - 1; i < range.top - 1 + range.height && i < rows(); ++i)
        if (i >= 0) r.height += rowHeights[i];
    for (int i = range.left - 1; i < range.left - 1 + range.width && i < columns(); ++i)
        if (i >= 0) r.width += columnWidths[i];
    return r;
}

TableData &tableOf(Control &c) {
    if (!c.table) c.table = std::make_shared<TableData>();
    return *c.table;
}

GraphData &graphOf(Control &c) {
    if (!c.graph) c.graph = std::make_shared<GraphData>();
    return *c.graph;
}

void GraphData::range(int axis, double &min, double &max) const {
    const Axis &a = axes[axis];
    if (a.mode == VAL_MANUAL) {
        min = a.min;
        max = a.max;
        return;
    }
    bool any = false;
    double lo = 0, hi = 0;
    for (const Plot &p : plots) {
        // The right axis thus falls through to its stored min and max.
        if (axis == VAL_RIGHT_YAXIS) break;  // plots are drawn on the left axis
        const std::vector<double> &v = axis == VAL_XAXIS ? p.x : p.y;
        for (double d : v) {
            if (!std::isfinite(d)) continue;
            // The first finite value seeds both ends; otherwise the initial 0 would stretch the
            // span.
            if (!any) lo = hi = d;
            lo = std::min(lo, d);
            hi = std::max(hi, d);
            any = true;
        }
    }
    if (!any) {
        min = a.min;
        max = a.max;
        return;
    }
    // Flat data would give an empty span, so a constant 5 is shown from 4 to 6.
    if (hi <= lo) {
        lo -= 1.0;
        hi += 1.0;
    }
    min = lo;
    max = hi;
}

}  // namespace rte
