// Graphs: XY plots copied from the caller's arrays, and axis scaling.
#include <algorithm>
#include <cmath>

#include "core/ctrlkind.hpp"
#include "rte_test.h"
#include "core/widgets.hpp"

using namespace rte;

namespace {

// Stores XY plots in graph controls and keeps the scaling of their axes. The functions for callers
// reach the GraphData through withGraph, check their arguments before touching it, and tell the
// back end when they have changed it. Points are converted to double and copied, so the caller may
// reuse its arrays once PlotXY returns. From then on a plot is known by its handle, which
// DeleteGraphPlot and HL_GetPlotPoints find by linear search. The two HL_ functions look the
// control up themselves and answer 0 instead of an error status.
template <class F>
int withGraph(int panel, int control, F &&fn) {
    return withControlOfKind(panel, control, Kind::Graph, [&](Panel &p, Control &c) { return fn(p, c, graphOf(c)); });
}

// The type decides how the bytes are read: a byte 0xC8 gives -56 as VAL_CHAR but 200 as
// VAL_UNSIGNED_CHAR. An unknown type returns false with out already resized, so the caller must
// then discard it.
bool readArray(const void *data, int type, int n, std::vector<double> &out) {
    out.resize(n);
    for (int i = 0; i < n; ++i) {
        switch (type) {
        case VAL_DOUBLE: out[i] = static_cast<const double *>(data)[i]; break;
        case VAL_FLOAT: out[i] = static_cast<const float *>(data)[i]; break;
        case VAL_INTEGER: out[i] = static_cast<const int *>(data)[i]; break;
        case VAL_UNSIGNED_INTEGER: out[i] = static_cast<const unsigned *>(data)[i]; break;
        case VAL_SHORT_INTEGER: out[i] = static_cast<const short *>(data)[i]; break;
        case VAL_UNSIGNED_SHORT_INTEGER: out[i] = static_cast<const unsigned short *>(data)[i]; break;
        case VAL_CHAR: out[i] = static_cast<const signed char *>(data)[i]; break;
        case VAL_UNSIGNED_CHAR: out[i] = static_cast<const unsigned char *>(data)[i]; break;
        default: return false;
        }
    }
    return true;
}

// The axis number indexes g.axes directly, so this check has to come before each such access.
bool validAxis(int axis) { return axis >= VAL_XAXIS && axis <= VAL_RIGHT_YAXIS; }

}  // namespace

extern "C" {

int PlotXY(int panel, int control, const void *x, const void *y, int n, int xType, int yType, int plotStyle,
           int pointStyle, int lineStyle, int pointFrequency, int color) noexcept {
    return withGraph(panel, control, [&](Panel &p, Control &c, GraphData &g) -> int {
        // Null arrays pass only with n == 0, which adds a plot without points.
        if (n < 0 || ((!x || !y) && n > 0)) return UIE_BadAttributeValue;
        Plot plot;
        if (!readArray(x, xType, n, plot.x) || !readArray(y, yType, n, plot.y)) return UIE_BadAttributeValue;
        // The handle is taken after both arrays were read, so a rejected type uses none up.
        plot.handle = g.nextHandle++;
        plot.plotStyle = plotStyle;
        plot.pointStyle = pointStyle;
        plot.lineStyle = lineStyle;
        plot.pointFrequency = pointFrequency < 1 ? 1 : pointFrequency;
        plot.color = color;
        g.plots.push_back(std::move(plot));
        E().backend().controlChanged(p, c, ChangeValue);
        return g.plots.back().handle;
    });
}

int DeleteGraphPlot(int panel, int control, int plot, int refresh) noexcept {
    (void)refresh;  // every change is drawn at the next chance
    return withGraph(panel, control, [&](Panel &p, Control &c, GraphData &g) -> int {
        if (plot == VAL_ALL_PLOTS) {
            g.plots.clear();
        } else {
            auto it = std::find_if(g.plots.begin(), g.plots.end(), [&](const Plot &q) { return q.handle == plot; });
            // An unknown handle fails before anything is erased or redrawn, whereas clearing all
            // plots succeeds on an empty graph too.
            if (it == g.plots.end()) return UIE_BadAttributeValue;
            g.plots.erase(it);
        }
        E().backend().controlChanged(p, c, ChangeValue);
        return 0;
    });
}

int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max) noexcept {
    return withGraph(panel, control, [&](Panel &p, Control &c, GraphData &g) -> int {
        if (!validAxis(axis) || (mode != VAL_MANUAL && mode != VAL_AUTOSCALE)) return UIE_BadAttributeValue;
        // The negated comparison also rejects NaN limits, along with equal and reversed ones.
        if (mode == VAL_MANUAL && !(min < max)) return UIE_BadAttributeValue;
        g.axes[axis].mode = mode;
        // Autoscaling leaves the last manual limits stored.
        if (mode == VAL_MANUAL) {
            g.axes[axis].min = min;
            g.axes[axis].max = max;
        }
        E().backend().controlChanged(p, c, ChangeLook);
        return 0;
    });
}

int GetAxisScalingMode(int panel, int control, int axis, int *mode, double *min, double *max) noexcept {
    return withGraph(panel, control, [&](Panel &, Control &, GraphData &g) -> int {
        if (!validAxis(axis)) return UIE_BadAttributeValue;
        double lo, hi;
        // The limits reported are those range() works out, not a plain copy of the axis's stored
        // min and max.
        g.range(axis, lo, hi);
        if (mode) *mode = g.axes[axis].mode;
        if (min) *min = lo;
        if (max) *max = hi;
        return 0;
    });
}

int HL_GetGraphPlots(int panel, int control, int *handles, int capacity) noexcept {
    return guarded([&]() -> int {
        int st;
        Control *c = E().control(panel, control, st);
        if (!c || !c->graph) return 0;
        int n = static_cast<int>(c->graph->plots.size());
        // The result is the full count even if fewer fit: 5 plots with capacity 3 write 3 handles
        // and return 5. A null array just counts.
        for (int i = 0; i < n && i < capacity && handles; ++i) handles[i] = c->graph->plots[i].handle;
        return n;
    }, 0);
}

int HL_GetPlotPoints(int panel, int control, int plot, double *x, double *y, int capacity) noexcept {
    return guarded([&]() -> int {
        int st;
        Control *c = E().control(panel, control, st);
        if (!c || !c->graph) return 0;
        for (const Plot &p : c->graph->plots)
            if (p.handle == plot) {
                int n = static_cast<int>(p.x.size());
                for (int i = 0; i < n && i < capacity; ++i) {
                    if (x) x[i] = p.x[i];
                    if (y) y[i] = p.y[i];
                }
                // As with the handles, this is the full number of points, not the number copied.
                return n;
            }
        return 0;
    }, 0);
}

}  // extern "C"
