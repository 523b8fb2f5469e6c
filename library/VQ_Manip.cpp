// VQ_Manip: the library's general family file.
#include "vq_internal.h"

// ===========================================================================
// Panel, control, graph and message helpers
// ===========================================================================

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vq_uitext.h"

namespace {

// The product name that CalibrationMainPanel puts before a panel's title.
constexpr char kBrandText[] = "VQManip (www.vqmanip.example)";
constexpr size_t kMaxTitle = 511;

// printf of one argument into a string of the length it needs. The format
// is the caller's and must take exactly one argument of that type.
template <class T>
std::string formatOne(const char *format, T value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    int n = std::snprintf(nullptr, 0, format, value);
    if (n <= 0) return "";
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, value);
#pragma GCC diagnostic pop
    out.resize(static_cast<size_t>(n));
    return out;
}

bool holdsText(int panel, int control) {
    int style = 0, type = -1;
    if (GetCtrlAttribute(panel, control, ATTR_CTRL_STYLE, &style) < 0) return false;
    if (style == CTRL_TEXT_BOX || style == CTRL_TEXT_BOX_LS) return true;
    GetCtrlAttribute(panel, control, ATTR_DATA_TYPE, &type);
    return type == VAL_STRING;
}

// The invisible update: a visible control is hidden while its value
// changes, so it is drawn once with the new text.
int setTextHidden(int panel, int control, const std::string &text) {
    if (!holdsText(panel, control)) return UIE_BadAttributeValue;
    int visible = 0;
    GetCtrlAttribute(panel, control, ATTR_VISIBLE, &visible);
    if (visible) SetCtrlAttribute(panel, control, ATTR_VISIBLE, 0);
    int status = SetCtrlAttribute(panel, control, ATTR_CTRL_VAL, text.c_str());
    SetCtrlAttribute(panel, control, ATTR_VISIBLE, visible);
    return status;
}

// The control's text; false on an error status.
bool readText(int panel, int control, std::string &out) {
    out.clear();
    if (!holdsText(panel, control)) return false;
    bool ok = true;
    out = VQ_InnerSizedText([&](int *n) { return GetCtrlAttribute(panel, control, ATTR_STRING_TEXT_LENGTH, n); },
                            [&](char *buf) {
                                int st = GetCtrlVal(panel, control, buf);
                                ok = st >= 0;
                                return st;
                            });
    return ok;
}

// Sets a numeric control's value in its own data type.
int setNumber(int panel, int control, double value) {
    int type = VAL_DOUBLE;
    if (GetCtrlAttribute(panel, control, ATTR_DATA_TYPE, &type) < 0) return UIE_BadControlId;
    if (type == VAL_DOUBLE || type == VAL_FLOAT) return SetCtrlAttribute(panel, control, ATTR_CTRL_VAL, value);
    if (type == VAL_STRING) return SetCtrlAttribute(panel, control, ATTR_CTRL_VAL, formatOne("%lg", value).c_str());
    return SetCtrlAttribute(panel, control, ATTR_CTRL_VAL, static_cast<int>(std::lround(value)));
}

std::string itemLabel(int panel, int control, int index) {
    return VQ_InnerSizedText([&](int *n) { return GetLabelLengthFromIndex(panel, control, index, n); },
                             [&](char *buf) { return GetLabelFromIndex(panel, control, index, buf); });
}

int findLabel(int panel, int control, const char *label) {
    int n = 0;
    GetNumListItems(panel, control, &n);
    std::string want = label ? label : "";
    for (int i = 0; i < n; ++i)
        if (itemLabel(panel, control, i) == want) return i;
    return -1;
}

// Cuts a CP949 text to at most max bytes without splitting a character.
void cutCp949(std::string &s, size_t max) {
    if (s.size() <= max) return;
    size_t i = 0;
    while (i < max) {
        size_t step = static_cast<unsigned char>(s[i]) >= 0x81 ? 2 : 1;
        if (i + step > max) break;
        i += step;
    }
    s.resize(i);
}

int loadTextFile(int panel, int textBox, const char *path, bool replace) {
    FILE *f = path ? std::fopen(path, "r") : nullptr;
    if (!f) return 0;
    int visible = 0;
    GetCtrlAttribute(panel, textBox, ATTR_VISIBLE, &visible);
    SetCtrlAttribute(panel, textBox, ATTR_VISIBLE, 0);
    if (replace) ResetTextBox(panel, textBox, "");
    char *line = nullptr;
    size_t cap = 0;
    ssize_t n;
    while ((n = getline(&line, &cap, f)) > 0) {
        // Text mode: a "\r\n" line end reads as "\n".
        if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') {
            line[n - 2] = '\n';
            line[n - 1] = '\0';
        }
        SetCtrlVal(panel, textBox, line);
    }
    std::free(line);
    SetCtrlAttribute(panel, textBox, ATTR_VISIBLE, visible);
    std::fclose(f);
    return 1;
}

std::string textBoxLine(int panel, int textBox, int index) {
    return VQ_InnerSizedText([&](int *n) { return GetTextBoxLineLength(panel, textBox, index, n); },
                             [&](char *buf) { return GetTextBoxLine(panel, textBox, index, buf); });
}

// How many of the last points to plot: all when the window is 0 or not
// below the total, none (clear the graph) when it is negative.
int windowSize(int total, int window) {
    if (total < window) return total;
    if (window < 0) return 0;
    if (window == 0) return total;
    return window;
}

// The last n of total points as one plot; no points clear the graph.
template <class T>
int plotWindow(int panel, int graph, const T *x, const T *y, int total, int window, int dataType, int plotStyle,
               int pointStyle, int lineStyle, int pointFrequency, int color) {
    int n = windowSize(total, window);
    if (n <= 0) {
        DeleteGraphPlot(panel, graph, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW);
        return 0;
    }
    return PlotXY(panel, graph, x + (total - n), y + (total - n), n, dataType, dataType, plotStyle, pointStyle,
                  lineStyle, pointFrequency, color);
}

struct PanelRect {
    int top = 0, left = 0, height = 0, width = 0;
};

PanelRect panelRect(int panel) {
    PanelRect r;
    GetPanelAttribute(panel, ATTR_TOP, &r.top);
    GetPanelAttribute(panel, ATTR_LEFT, &r.left);
    GetPanelAttribute(panel, ATTR_HEIGHT, &r.height);
    GetPanelAttribute(panel, ATTR_WIDTH, &r.width);
    return r;
}

int setAxisRange(int panel, int graph, int axis, double minimum, double maximum) {
    if (!(maximum > minimum)) maximum = minimum + 1.0;
    return SetAxisScalingMode(panel, graph, axis, VAL_MANUAL, minimum, maximum);
}

}  // namespace

extern "C" {

void VQ_ViewLogo(int panel, int show) {
    if (show) DisplayPanel(panel);
    else HidePanel(panel);
}

void VQ_ViewLogo_delay(int panel, double seconds) {
    DisplayPanel(panel);
    Delay(seconds);
    HidePanel(panel);
}

void VQ_ViewMessage(int panel, int control, int show, const char *text) {
    if (!show) {
        HidePanel(panel);
        return;
    }
    if (holdsText(panel, control)) SetCtrlVal(panel, control, text ? text : "");
    DisplayPanel(panel);
}

void VQ_ViewMessage_delay(int panel, int control, const char *text, double seconds) {
    if (holdsText(panel, control)) SetCtrlVal(panel, control, text ? text : "");
    DisplayPanel(panel);
    Delay(seconds);
    HidePanel(panel);
}

void CalibrationMainPanel(int panel) {
    bool ok = false;
    std::string old = VQ_InnerSizedText([&](int *n) { return GetPanelAttribute(panel, ATTR_TITLE_LENGTH, n); },
                                        [&](char *buf) {
                                            ok = GetPanelAttribute(panel, ATTR_TITLE, buf) >= 0;
                                            return ok ? 0 : -1;
                                        });
    if (!ok) return;
    cutCp949(old, 255);
    std::string title = std::string(kBrandText) + " - " + old;
    cutCp949(title, kMaxTitle);
    SetPanelAttribute(panel, ATTR_TITLE, title.c_str());
}

int VQ_MovePanelCenter(int parent, int panel) {
    if (parent == 0) {
        SetPanelPos(panel, VAL_AUTO_CENTER, VAL_AUTO_CENTER);
        return 0;
    }
    PanelRect p = panelRect(parent), c = panelRect(panel);
    int h = c.height, w = c.width;
    int top = c.top + ((p.top + p.height / 2) - (c.top + c.height / 2));
    int left = c.left + ((p.left + p.width / 2) - (c.left + c.width / 2));
    int screenH = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    int screenW = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    int frame = GetSystemMetrics(SM_CXFRAME);
    int caption = GetSystemMetrics(SM_CYCAPTION);
    if (top + h > screenH - frame) top = screenH - h - frame;
    if (top < caption + frame) top = caption + frame;
    if (left + w > screenW - frame) left = screenW - w - frame;
    if (left < frame) left = frame;
    SetPanelAttribute(panel, ATTR_TOP, top);
    SetPanelAttribute(panel, ATTR_LEFT, left);
    return 0;
}

void VQ_SetSubPanelPos(int parent, int sub, int leftOffset, int topOffset) {
    PanelRect p = panelRect(parent), s = panelRect(sub);
    int cx = static_cast<int>(p.width / 2.0 + p.left);
    int cy = static_cast<int>(p.height / 2.0 + p.top);
    int top = topOffset < 0 ? static_cast<int>(cy - s.height / 2.0) : p.top + topOffset;
    int left = leftOffset < 0 ? static_cast<int>(cx - s.width / 2.0) : p.left + leftOffset;
    SetPanelPos(sub, top, left);
}

void VQ_SetProgressBar(int parent, int panel, int control, double value, int mode) {
    switch (mode) {
    case 0:
        setNumber(panel, control, value);
        VQ_MovePanelCenter(parent, panel);
        DisplayPanel(panel);
        break;
    case 1:
        setNumber(panel, control, value);
        break;
    case 2:
        setNumber(panel, control, value);
        HidePanel(panel);
        break;
    default:
        break;
    }
}

void VQ_NoErrorProc(void) {
    int panel = NewPanel(0, "", 0, 0, 0, 0);
    if (panel < 0) return;
    DisplayPanel(panel);
    HidePanel(panel);
    DiscardPanel(panel);
}

int VQ_SetStringVal(int panel, int control, double value, const char *format) {
    return setTextHidden(panel, control, formatOne(format && *format ? format : "%lg", value));
}

int VQ_SetStringVal_long(int panel, int control, long value, const char *format) {
    return setTextHidden(panel, control, formatOne(format && *format ? format : "%ld", value));
}

double VQ_GetStringVal(int panel, int control, double *value) {
    std::string text;
    double v = readText(panel, control, text) ? std::atof(text.c_str()) : 0.0;
    if (value) *value = v;
    return v;
}

long VQ_GetStringVal_long(int panel, int control, long *value, const char *format) {
    std::string text;
    long v = 0;
    if (readText(panel, control, text)) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::sscanf(text.c_str(), format && *format ? format : "%ld", &v);
#pragma GCC diagnostic pop
    }
    if (value) *value = v;
    return v;
}

int VQ_SetStringVal_AdjValUnit(int panel, int control, double value, const char *unit, int mode) {
    return VQ_SetStringVal_AdjValUnit2(panel, control, value, unit, 0, mode);
}

int VQ_SetStringVal_AdjValUnit2(int panel, int control, double value, const char *unit, int digits, int mode) {
    const char *u = unit ? unit : "";
    std::string prefixed(std::strlen(u) + 8, '\0');
    double scaled = VQ_Adj_val_unit(value, u, prefixed.data(), mode);
    prefixed.resize(std::strlen(prefixed.c_str()));
    // "%.<digits>lg %s": that many significant digits, a space and the unit.
    char format[32] = "%lg %s";
    if (digits > 2) std::snprintf(format, sizeof format, "%%.%dlg %%s", digits);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = std::snprintf(nullptr, 0, format, scaled, prefixed.c_str());
    std::string text(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, scaled, prefixed.c_str());
#pragma GCC diagnostic pop
    text.resize(static_cast<size_t>(std::max(n, 0)));
    return setTextHidden(panel, control, text);
}

int VQ_StartTimer(int panel, int timer) { return SetCtrlAttribute(panel, timer, ATTR_ENABLED, 1); }

int VQ_StopTimer(int panel, int timer) { return SetCtrlAttribute(panel, timer, ATTR_ENABLED, 0); }

int VQ_SetIndexFromLabel(int panel, int control, const char *label) {
    int index = findLabel(panel, control, label);
    if (index < 0) index = 0;
    SetCtrlIndex(panel, control, index);
    return index;
}

int VQ_GetIndexFromLabel(int panel, int control, const char *label, int *index) {
    int found = findLabel(panel, control, label);
    if (found >= 0 && index) *index = found;
    return found;
}

void VQ_HideBuiltInCtrlMenuItem_Table(int panel, int table) {
    HideBuiltInCtrlMenuItem(panel, table, VAL_MENU_SORT);
    HideBuiltInCtrlMenuItem(panel, table, VAL_MENU_GOTO);
    HideBuiltInCtrlMenuItem(panel, table, VAL_MENU_FIND);
}

int VQ_Swap_double_TableCell(int panel, int table, int column1, int row1, int column2, int row2) {
    Point a = MakePoint(column1, row1), b = MakePoint(column2, row2);
    int typeA = -1, typeB = -1;
    GetTableCellAttribute(panel, table, a, ATTR_DATA_TYPE, &typeA);
    GetTableCellAttribute(panel, table, b, ATTR_DATA_TYPE, &typeB);
    if (typeA != VAL_DOUBLE || typeB != VAL_DOUBLE) return UIE_BadAttributeValue;
    double va = 0.0, vb = 0.0;
    GetTableCellVal(panel, table, a, &va);
    GetTableCellVal(panel, table, b, &vb);
    SetTableCellAttribute(panel, table, a, ATTR_CTRL_VAL, vb);
    return SetTableCellAttribute(panel, table, b, ATTR_CTRL_VAL, va);
}

int VQ_Write_TextFile_to_TextBox(int panel, int textBox, const char *path) {
    return loadTextFile(panel, textBox, path, true);
}

int VQ_Append_TextFile_to_TextBox(int panel, int textBox, const char *path) {
    return loadTextFile(panel, textBox, path, false);
}

int VQ_Write_TextBox_to_TextFile(int panel, int textBox, const char *path) {
    FILE *f = path ? std::fopen(path, "w") : nullptr;
    if (!f) return 0;
    int n = 0;
    GetNumTextBoxLines(panel, textBox, &n);
    for (int i = 0; i < n; ++i) {
        if (i > 0) std::fputc('\n', f);
        std::string line = textBoxLine(panel, textBox, i);
        std::fwrite(line.data(), 1, line.size(), f);
    }
    std::fclose(f);
    return n;
}

int VQ_PlotXY_Window_double(int panel, int graph, const double *x, const double *y, int total, int window,
                            int plotStyle, int pointStyle, int lineStyle, int pointFrequency, int color) {
    return plotWindow(panel, graph, x, y, total, window, VAL_DOUBLE, plotStyle, pointStyle, lineStyle, pointFrequency,
                      color);
}

int VQ_PlotXY_Window_float(int panel, int graph, const float *x, const float *y, int total, int window,
                           int plotStyle, int pointStyle, int lineStyle, int pointFrequency, int color) {
    return plotWindow(panel, graph, x, y, total, window, VAL_FLOAT, plotStyle, pointStyle, lineStyle, pointFrequency,
                      color);
}

int VQ_Refresh_Graph_LeftYBound(int panel, int graph, double minimum, double maximum) {
    return setAxisRange(panel, graph, VAL_LEFT_YAXIS, minimum, maximum);
}

int VQ_Refresh_Graph_XBound(int panel, int graph, double minimum, double maximum) {
    return setAxisRange(panel, graph, VAL_XAXIS, minimum, maximum);
}

int VQ_GetGraphColor_PlotGrid(int panel, int graph, int *plotColor, int *gridColor) {
    GetCtrlAttribute(panel, graph, ATTR_PLOT_BGCOLOR, plotColor);
    GetCtrlAttribute(panel, graph, ATTR_GRID_COLOR, gridColor);
    return 1;
}

int VQ_SetGraphColor_PlotGrid(int panel, int graph, int plotColor, int gridColor) {
    SetCtrlAttribute(panel, graph, ATTR_PLOT_BGCOLOR, plotColor);
    SetCtrlAttribute(panel, graph, ATTR_GRID_COLOR, gridColor);
    return 1;
}

int VQ_GetR(int color) { return (color >> 16) & 0xFF; }
int VQ_GetG(int color) { return (color >> 8) & 0xFF; }
int VQ_GetB(int color) { return color & 0xFF; }

double VQ_Delay(double seconds, double step) {
    double start = Timer();
    double elapsed;
    do {
        Delay(step);
        ProcessSystemEvents();
        elapsed = Timer() - start;
    } while (seconds > elapsed + step);
    double rest = seconds - elapsed - 0.001;
    if (rest > 0) Delay(rest);
    return rest;
}

}  // extern "C"

// (end of the panel, control, graph and message helpers)










// ===========================================================================
// Interpolation, units and numeric helpers
// ===========================================================================

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// double to int, saturating where the conversion itself would be undefined.
int toIntSaturated(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    return static_cast<int>(v);
}

double lineThrough(double x0, double y0, double x1, double y1, double x) {
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

struct UnitPrefix {
    double below;   // magnitudes under this bound take the row
    double factor;
    const char *prefix;
};

}  // namespace

extern "C" {

double VQ_LinearInterp(const double *x, const double *y, int n, double value) {
    if (n < 1) return 0.0;
    if (n == 1) return y[0];
    if (value < x[0]) return lineThrough(x[0], y[0], x[1], y[1], value);
    if (value > x[n - 1]) return lineThrough(x[n - 2], y[n - 2], x[n - 1], y[n - 1], value);
    int lower = -1, upper = -1;
    for (int i = 0; i < n; ++i) {
        if (x[i] == value) return y[i];
        if (x[i] < value && (lower < 0 || x[i] >= x[lower])) lower = i;
        if (x[i] > value && (upper < 0 || x[i] < x[upper])) upper = i;
    }
    if (lower < 0 || upper < 0) return std::nan("");  // value is not a number
    return lineThrough(x[lower], y[lower], x[upper], y[upper], value);
}

double VQ_LinearInterp_NotSortedArrayY(const double *a, const double *b, int n, double value) {
    if (n < 1) return 0.0;
    if (value == b[0]) return a[0];
    int found = -1;
    if (value > b[0]) {
        for (int i = 1; i < n && found < 0; ++i)
            if (b[i] > value) found = i;
        if (found < 0) return a[0];
        const double xs[2] = {b[0], b[found]}, ys[2] = {a[0], a[found]};
        return VQ_LinearInterp(xs, ys, 2, value);
    }
    for (int i = 1; i < n && found < 0; ++i)
        if (b[i] < value) found = i;
    if (found < 0) return a[n - 1];
    const double xs[2] = {b[found], b[0]}, ys[2] = {a[found], a[0]};
    return VQ_LinearInterp(xs, ys, 2, value);
}

double VQ_Adj_val_unit(double value, const char *unit, char *dst, int brackets) {
    static const UnitPrefix rows[] = {
        {1e-15, 1e18, "a"}, {1e-12, 1e15, "f"}, {1e-9, 1e12, "p"},  {1e-6, 1e9, "n"},
        {0.001, 1e6, nullptr}, {1.0, 1000.0, "m"}, {1000.0, 1.0, ""}, {1e6, 0.001, "k"},
        {1e9, 1e-6, "M"},    {1e12, 1e-9, "G"},    {1e15, 1e-12, "T"}, {1e18, 1e-15, "P"},
    };
    double a = std::fabs(value);
    double factor = 1.0;
    const char *prefix = "";
    if (a > 0.0) {  // zero and NaN keep the plain unit
        factor = 1e-18;
        prefix = "E";
        for (const UnitPrefix &row : rows)
            if (a < row.below) {
                factor = row.factor;
                prefix = row.prefix ? row.prefix : VQ_KO("μ");
                break;
            }
    }
    std::sprintf(dst, "%s%s%s%s", brackets ? "[" : "", prefix, unit, brackets ? "]" : "");
    return value * factor;
}

int VQ_ceil(double value) {
    int t = toIntSaturated(value);
    return value - t > 0.0 && t < INT_MAX ? t + 1 : t;
}

int VQ_Calc_Stime(int hours, int minutes, int seconds) { return hours * 3600 + minutes * 60 + seconds; }

void VQ_Extract_HMS_from_Stime(int stime, int *hours, int *minutes, int *seconds) {
    *hours = stime / 3600;
    *minutes = (stime / 60) % 60;
    *seconds = stime % 60;
}

double VQ_Calc_Htime(int hours, int minutes, int seconds) {
    return hours + minutes / 60.0 + seconds / 3600.0;
}

void VQ_Extract_HMS_from_Htime(double htime, int *hours, int *minutes, int *seconds) {
    Extract_HMS_from_Htime(htime, hours, minutes, seconds);
}

double VQ_Calc_LonLatDegree(int degrees, int minutes, double seconds) {
    return degrees + minutes / 60.0 + seconds / 3600.0;
}

void VQ_Extract_DMS_from_LonLatDegree(double value, int *degrees, int *minutes, double *seconds) {
    *degrees = toIntSaturated(value);
    double m = 60.0 * (value - *degrees);
    *minutes = toIntSaturated(m);
    *seconds = 60.0 * (m - *minutes);
}

char *VQ_GenStr_WindDirection(double direction, char *dst) {
    // Clockwise from north in steps of 22.5 degrees.
    static const char *const names[16] = {
        VQ_KO("북"), VQ_KO("북북동"), VQ_KO("북동"), VQ_KO("북동동"),
        VQ_KO("동"), VQ_KO("남동동"), VQ_KO("남동"), VQ_KO("남남동"),
        VQ_KO("남"), VQ_KO("남남서"), VQ_KO("남서"), VQ_KO("남서서"),
        VQ_KO("서"), VQ_KO("북서서"), VQ_KO("북서"), VQ_KO("북북서"),
    };
    dst[0] = '\0';
    int index = direction >= 348.75 ? 0 : toIntSaturated((direction + 11.25) / 22.5);
    if (index >= 0 && index < 16 && !std::isnan(direction))
        std::strcpy(dst, names[index]);
    return dst;
}

char *VQStr_GenNumString(char *dst, int value, int width) {
    char digits[16];
    int len = std::snprintf(digits, sizeof digits, "%d", value);
    int pad = width > len ? width - len : 0;
    std::memset(dst, '0', static_cast<size_t>(pad));
    std::memcpy(dst + pad, digits, static_cast<size_t>(len) + 1);
    return dst;
}

void VQ_Swap_int(int *a, int *b) {
    int t = *a;
    *a = *b;
    *b = t;
}

void VQ_Swap_double(double *a, double *b) {
    double t = *a;
    *a = *b;
    *b = t;
}

void VQ_Swap_String(char *a, char *b, int n) {
    if (n == -1) n = static_cast<int>(std::max(std::strlen(a), std::strlen(b)));
    if (n < 0) return;
    for (int i = 0; i < n; ++i) std::swap(a[i], b[i]);
    a[n] = '\0';
    b[n] = '\0';
}

void VQ_SetBit_uc(unsigned char *value, int bit, int on) {
    if (bit < 0 || bit > 7) return;
    if (on == 1) *value = static_cast<unsigned char>(*value | (1u << bit));
    else *value = static_cast<unsigned char>(*value & ~(1u << bit));
}

int VQ_GetBit_uc(int value, int bit) {
    if (bit < 0 || bit > 7) return 0;
    return (value & 0xFF) >> bit & 1;
}

void VQ_SetBit_us(unsigned short *value, int bit, int on) {
    if (bit < 0 || bit > 15) return;
    if (on == 1) *value = static_cast<unsigned short>(*value | (1u << bit));
    else *value = static_cast<unsigned short>(*value & ~(1u << bit));
}

int VQ_GetBit_us(int value, int bit) {
    if (bit < 0 || bit > 15) return 0;
    return (value & 0xFFFF) >> bit & 1;
}

int VQ_ThinkVal(const char *text) {
    const auto *s = reinterpret_cast<const signed char *>(text);
    if (s[0] == 0) return 0;
    int v = static_cast<int>(std::sin(static_cast<double>(s[0]))) + 1;
    if (s[1] == 0) return v;
    v += 2 * s[1];
    for (const signed char *p = s + 2; *p; ++p) v += *p;
    return v;
}

}  // extern "C"

// (end of the interpolation, units and numeric helpers)










// ===========================================================================
// File, directory and item-file helpers
// ===========================================================================



// (end of the file, directory and item-file helpers)
