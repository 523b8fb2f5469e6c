// The data of the richer control kinds: a table's cells and a graph's plots.
// The C functions change it; back ends draw from it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "core/model.hpp"

namespace rte {

struct Cell {
    int type = VAL_CELL_NUMERIC;
    int dataType = VAL_DOUBLE;          // numeric cells
    Value value = Value::ofDouble(0.0);  // in dataType, or a string
    int justify = VAL_JUSTIFY_MIDDLE;  // left, in the middle of the row
    std::map<int, long long> intAttrs;
};

struct TableData {
    std::vector<int> columnWidths;  // pixels, one per column
    std::vector<int> rowHeights;    // pixels, one per row
    std::vector<std::vector<Cell>> cells;  // [row][column]
    Point active{0, 0};
    int columnLabelHeight = 20;
    int rowLabelWidth = 0;
    std::set<int> hiddenMenuItems;

    int rows() const { return static_cast<int>(rowHeights.size()); }
    int columns() const { return static_cast<int>(columnWidths.size()); }
    bool valid(Point c) const { return c.x >= 1 && c.y >= 1 && c.x <= columns() && c.y <= rows(); }
    Cell &at(Point c) { return cells[c.y - 1][c.x - 1]; }
    // The focus cell stays inside the table: (1, 1) once there are cells.
    void fixActive();
    // Panel rectangle of a range of cells of the control `c`.
    Rect rangeRect(const Control &c, Rect range) const;
};

struct Plot {
    int handle = 0;
    std::vector<double> x, y;
    int plotStyle = VAL_THIN_LINE, pointStyle = VAL_NO_POINT, lineStyle = VAL_SOLID;
    int pointFrequency = 1;
    int color = VAL_RED;
};

struct Axis {
    int mode = VAL_AUTOSCALE;
    double min = 0.0, max = 10.0;
};

constexpr int kDefaultPlotColor = VAL_BLACK;  // the plot area
constexpr int kDefaultGridColor = VAL_GRAY;

struct GraphData {
    std::vector<Plot> plots;
    int nextHandle = 1;
    Axis axes[3];  // VAL_XAXIS, VAL_LEFT_YAXIS, VAL_RIGHT_YAXIS
    // The range in force on an axis: manual, or what the plots span.
    void range(int axis, double &min, double &max) const;
};

// The control's table or graph, made on first use.
TableData &tableOf(Control &c);
GraphData &graphOf(Control &c);

}  // namespace rte
