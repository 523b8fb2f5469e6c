// Graph: the label on the first row, the axes' ranges at the corners, and
// every plot's points as '*' in the cells of the plot area (lines joined
// with '.'). A click is the graph's EVENT_LEFT_CLICK with the cell.
#include <curses.h>

#include <cmath>
#include <cstdio>

#include "backends/terminal/term.hpp"
#include "core/module.hpp"
#include "core/widgets.hpp"

namespace rte::term {

namespace {

std::wstring number(double v) {
    char buf[32];
    // Four significant digits, so 0.123456 reads "0.1235". Values within 1e-12 of zero print as
    // plain 0, which hides rounding residue and a minus sign on zero.
    std::snprintf(buf, sizeof buf, "%.4g", std::fabs(v) < 1e-12 ? 0.0 : v);
    return wideUtf8(buf);
}

class GraphView : public View {
public:
    using View::View;
    // Keeps the graph out of Tab and the arrows; Input::onMouse calls click() all the same.
    bool focusable(const Control &) const override { return false; }
    void draw(const Control &cc, const Box &b, bool) override {
        auto &c = const_cast<Control &>(cc);
        GraphData &g = graphOf(c);
        int look = lookOf(c, false);
        int top = drawTitle(c, b, look);
        double x0, x1, y0, y1;
        g.range(VAL_XAXIS, x0, x1);
        g.range(VAL_LEFT_YAXIS, y0, y1);
        constexpr int kAxis = 7;
        // Seven columns on the left hold the y numbers (six) and the axis line (one); the bottom
        // row holds the x range. A box 47 by 12 with a label leaves a plot area of 40 by 10.
        int px = b.left + kAxis, pw = b.width - kAxis, ph = b.top + b.height - 1 - top;
        if (pw < 2 || ph < 1) return;
        put(top, b.left, number(y1), kAxis - 1, look);
        put(top + ph - 1, b.left, number(y0), kAxis - 1, look);
        put(top + ph, px, number(x0), pw / 2, look);
        std::wstring xmax = number(x1);
        put(top + ph, px + pw - columns(xmax), xmax, columns(xmax), look);
        for (int r = 0; r < ph; ++r) put(top + r, px - 1, L"|", 1, look);
        auto sx = [&](double v) { return px + static_cast<int>(std::lround((v - x0) / (x1 - x0) * (pw - 1))); };
        // Rows grow downwards, so y is turned over: y1 lands on the top row and y0 on the bottom
        // one. In sx, x0 and x1 land on the first and last columns.
        auto sy = [&](double v) { return top + ph - 1 - static_cast<int>(std::lround((v - y0) / (y1 - y0) * (ph - 1))); };
        auto inside = [&](int y, int x) { return y >= top && y < top + ph && x >= px && x < px + pw; };
        for (const Plot &p : g.plots) {
            bool lines = p.plotStyle != VAL_SCATTER;
            // Both coordinates are read at the same index, so y must hold at least as many points
            // as x.
            for (size_t i = 0; i < p.x.size(); ++i) {
                // A point that is not finite has no cell; it is left out, and the line is broken
                // on both sides of it.
                if (!std::isfinite(p.x[i]) || !std::isfinite(p.y[i])) continue;
                int ax = sx(p.x[i]), ay = sy(p.y[i]);
                if (lines && i + 1 < p.x.size() && std::isfinite(p.x[i + 1]) && std::isfinite(p.y[i + 1])) {
                    int bx = sx(p.x[i + 1]), by = sy(p.y[i + 1]);
                    // One dot per cell along the longer direction, ends excluded: from (0,0) to
                    // (6,3) there are 6 steps, and s = 2 gives column 2, row 1. Points sharing a
                    // cell give 0 steps, so nothing is divided by zero.
                    int steps = std::max(std::abs(bx - ax), std::abs(by - ay));
                    for (int s = 1; s < steps; ++s) {
                        int lx = ax + (bx - ax) * s / steps, ly = ay + (by - ay) * s / steps;
                        // Tested cell by cell, so a line to a point outside the range is still
                        // drawn up to the edge.
                        if (inside(ly, lx)) put(ly, lx, L".", 1, look);
                    }
                }
                if (inside(ay, ax)) put(ay, ax, L"*", 1, look | A_BOLD);
            }
        }
    }
    void click(const Control &, const Box &b, int y, int x) override {
        // The cell is counted from the box's top left corner, label row and axis columns included.
        // The lambdas take copies, so they do not depend on `b` or this view when they run.
        int p = panel(), id = control(), cy = y - b.top, cx = x - b.left;
        module::engine().postOperator(p, id, [p, id, cy, cx](Control &) { module::engine().fireCtrl(p, id, EVENT_LEFT_CLICK, cy, cx); });
    }
};

}  // namespace

std::unique_ptr<View> makeGraphView(int panel, const Control &c) { return std::make_unique<GraphView>(panel, c.id); }

}  // namespace rte::term
