// Graph: a plot area in the plot colour with a grid, axis numbers from the
// axes' ranges, and every plot drawn as lines, points or both.
#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>

#include <cmath>
#include <cstdio>

#include "backends/fltk/drawn.hpp"
#include "core/widgets.hpp"

namespace rte::desktop {

namespace {

// Paints a graph straight from the engine's control each time the toolkit asks, keeping no copy of
// the data. The drawing goes from the back forward: background, grid with axis numbers, plots
// clipped to the plot area, then the frame. Both axes are scaled from the ranges the graph data
// reports, and a left press is handed to the engine as an operator action.
constexpr int kLeftMargin = 44, kBottomMargin = 20, kTopMargin = 8, kRightMargin = 10;
constexpr int kDivisions = 5;

// The colour is packed as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0.
Fl_Color rgb(long long c) {
    return fl_rgb_color(static_cast<uchar>((c >> 16) & 0xFF), static_cast<uchar>((c >> 8) & 0xFF),
                        static_cast<uchar>(c & 0xFF));
}

std::string axisNumber(double v) {
    char buf[32];
    // A rounding residue such as 1e-17 at the zero line would print as "1e-17", and a negative
    // zero as "-0"; both become "0".
    std::snprintf(buf, sizeof buf, "%.4g", std::fabs(v) < 1e-12 ? 0.0 : v);
    return buf;
}

class GraphWidget : public ModelWidget {
public:
    using ModelWidget::ModelWidget;

    void draw() override {
        Control *c = model();
        fl_draw_box(FL_DOWN_BOX, x(), y(), w(), h(), FL_BACKGROUND_COLOR);
        if (!c) return;
        GraphData &g = graphOf(*c);
        int bg = VAL_BLACK, grid = VAL_GRAY;
        GetCtrlAttribute(panel_, control_, ATTR_PLOT_BGCOLOR, &bg);
        GetCtrlAttribute(panel_, control_, ATTR_GRID_COLOR, &grid);
        int px = x() + kLeftMargin, py = y() + kTopMargin;
        int pw = w() - kLeftMargin - kRightMargin, ph = h() - kTopMargin - kBottomMargin;
        // The margins take 54 pixels of width and 28 of height, so a control 57 wide leaves 3 and
        // shows only its box.
        if (pw < 4 || ph < 4) return;
        fl_rectf(px, py, pw, ph, rgb(bg));

        double x0, x1, y0, y1;
        g.range(VAL_XAXIS, x0, x1);
        g.range(VAL_LEFT_YAXIS, y0, y1);
        fl_font(FL_HELVETICA, kLabelSize - 2);
        // Five divisions need six lines. Values grow upward while pixels grow downward, so gy is
        // subtracted from the bottom edge.
        for (int i = 0; i <= kDivisions; ++i) {
            int gx = px + pw * i / kDivisions, gy = py + ph - ph * i / kDivisions;
            fl_color(rgb(grid));
            fl_line_style(FL_DOT);
            fl_line(gx, py, gx, py + ph - 1);
            fl_line(px, gy, px + pw - 1, gy);
            fl_line_style(0);
            fl_color(active_r() ? FL_FOREGROUND_COLOR : FL_INACTIVE_COLOR);
            std::string xs = axisNumber(x0 + (x1 - x0) * i / kDivisions);
            std::string ys = axisNumber(y0 + (y1 - y0) * i / kDivisions);
            fl_draw(xs.c_str(), gx - static_cast<int>(fl_width(xs.c_str())) / 2, py + ph + fl_height());
            fl_draw(ys.c_str(), px - 4 - static_cast<int>(fl_width(ys.c_str())), gy + fl_height() / 2 - 2);
        }

        // The range's ends land on the first and last pixel: with a range of 0 to 10 and pw 101,
        // the value 5 falls at px + 50.
        auto sx = [&](double v) { return px + static_cast<int>(std::lround((v - x0) / (x1 - x0) * (pw - 1))); };
        auto sy = [&](double v) { return py + ph - 1 - static_cast<int>(std::lround((v - y0) / (y1 - y0) * (ph - 1))); };
        // Values outside the range still get coordinates; the clip keeps them from painting over
        // the axis numbers.
        fl_push_clip(px, py, pw, ph);
        for (const Plot &p : g.plots) {
            fl_color(rgb(p.color));
            int style = p.lineStyle == VAL_DASH ? FL_DASH : p.lineStyle == VAL_DOT ? FL_DOT : FL_SOLID;
            fl_line_style(style, p.plotStyle == VAL_FAT_LINE ? 3 : 1);
            bool lines = p.plotStyle != VAL_SCATTER;
            bool points = p.plotStyle == VAL_SCATTER || p.plotStyle == VAL_CONNECTED_POINTS || p.pointStyle != VAL_NO_POINT;
            size_t n = p.x.size();
            for (size_t i = 0; i < n; ++i) {
                // A value that is not finite leaves a gap: one at index 3 drops its point and the
                // segments 2 to 3 and 3 to 4.
                if (!std::isfinite(p.x[i]) || !std::isfinite(p.y[i])) continue;
                int ax = sx(p.x[i]), ay = sy(p.y[i]);
                if (lines && i + 1 < n && std::isfinite(p.x[i + 1]) && std::isfinite(p.y[i + 1]))
                    fl_line(ax, ay, sx(p.x[i + 1]), sy(p.y[i + 1]));
                // With a pointFrequency of 3, the points 0, 3, 6 and so on are marked, while the
                // line still runs through every finite pair.
                if (points && i % static_cast<size_t>(p.pointFrequency) == 0) drawPoint(p.pointStyle, ax, ay);
            }
            fl_line_style(0);
        }
        fl_pop_clip();
        fl_color(FL_FOREGROUND_COLOR);
        // The frame lies one pixel outside the plot area, so it has to come after the clip is
        // popped.
        fl_rect(px - 1, py - 1, pw + 2, ph + 2);
    }

    // A left press is the graph's EVENT_LEFT_CLICK, with the mouse position.
    int handle(int event) override {
        if (event != FL_PUSH || Fl::event_button() != FL_LEFT_MOUSE) return Fl_Widget::handle(event);
        int p = panel_, id = control_, x = Fl::event_x(), y = Fl::event_y();
        // The closure carries copies of the identifiers and the position, not the widget.
        // Returning 1 then keeps the window from reporting the same press as the panel's own
        // click.
        module::engine().postOperator(p, id, [p, id, x, y](Control &) { module::engine().fireCtrl(p, id, EVENT_LEFT_CLICK, y, x); });
        return 1;
    }

private:
    static void drawPoint(int style, int x, int y) {
        switch (style) {
        case VAL_EMPTY_SQUARE: fl_rect(x - 2, y - 2, 5, 5); break;
        case VAL_SOLID_CIRCLE: fl_pie(x - 3, y - 3, 7, 7, 0, 360); break;
        case VAL_EMPTY_CIRCLE: fl_arc(x - 3, y - 3, 7, 7, 0, 360); break;
        case VAL_CROSS:
            fl_line(x - 3, y - 3, x + 3, y + 3);
            fl_line(x - 3, y + 3, x + 3, y - 3);
            break;
        default: fl_rectf(x - 2, y - 2, 5, 5); break;
        }
    }
};

}  // namespace

std::unique_ptr<ControlView> makeGraphView(int panel, const Control &c) {
    return std::make_unique<DrawnView<GraphWidget>>(panel, c);
}

}  // namespace rte::desktop
