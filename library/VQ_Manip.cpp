// VQ_Manip: the library's general family file, in three sections: panel,
// control, graph and message helpers; interpolation, units and numeric
// helpers; file, directory and item-file helpers.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "registry.h"
#include "system/hostpath.hpp"
#include "vq_internal.hpp"
#include "vq_uitext.hpp"

// ---- Panel, control, graph and message helpers ----

namespace {

// The product name that CalibrationMainPanel puts before a panel's title.
constexpr char kBrandText[] = "VQManip (www.vqmanip.example)";
// Limit in bytes, without the terminator, for the title that CalibrationMainPanel builds.
constexpr size_t kMaxTitle = 511;

// printf of one argument into a string of the length it needs. The format
// is the caller's and must take exactly one argument of that type.
template <class T>
std::string formatOne(const char *format, T value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    // The first call writes nothing and only counts. The buffer gets one byte more for the
    // terminator, which the last resize drops again. A format error and an empty result both give
    // an empty string.
    int n = std::snprintf(nullptr, 0, format, value);
    if (n <= 0) return "";
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, value);
#pragma GCC diagnostic pop
    out.resize(static_cast<size_t>(n));
    return out;
}

// Guards the calls that read or write through a char pointer. Text boxes are accepted by style
// alone; for other controls type stays -1 when it cannot be read, which counts as no text.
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
    // Checked before the control is hidden, so a refused call changes nothing on the screen.
    if (!holdsText(panel, control)) return UIE_BadAttributeValue;
    int visible = 0;
    GetCtrlAttribute(panel, control, ATTR_VISIBLE, &visible);
    if (visible) SetCtrlAttribute(panel, control, ATTR_VISIBLE, 0);
    int status = SetCtrlAttribute(panel, control, ATTR_CTRL_VAL, text.c_str());
    // Puts back the state found above, so a control that was hidden stays hidden. The status
    // returned is that of the value, not of this call.
    SetCtrlAttribute(panel, control, ATTR_VISIBLE, visible);
    return status;
}

// The control's text; false on an error status.
bool readText(int panel, int control, std::string &out) {
    out.clear();
    if (!holdsText(panel, control)) return false;
    // VQ_InnerSizedText hands back only the text, so the fill callback carries the read status out
    // through this flag.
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
    // The value travels as a variable argument, so its C type must match what the control expects;
    // a float is passed as a double there in any case.
    if (type == VAL_DOUBLE || type == VAL_FLOAT) return SetCtrlAttribute(panel, control, ATTR_CTRL_VAL, value);
    // Six significant digits: 1234567 is shown as 1.23457e+06.
    if (type == VAL_STRING) return SetCtrlAttribute(panel, control, ATTR_CTRL_VAL, formatOne("%lg", value).c_str());
    // Halves round away from zero, so 2.5 is stored as 3 and -2.5 as -3.
    return SetCtrlAttribute(panel, control, ATTR_CTRL_VAL, static_cast<int>(std::lround(value)));
}

std::string itemLabel(int panel, int control, int index) {
    return VQ_InnerSizedText([&](int *n) { return GetLabelLengthFromIndex(panel, control, index, n); },
                             [&](char *buf) { return GetLabelFromIndex(panel, control, index, buf); });
}

// Compares whole labels, case included, and returns the first of equal ones or -1. A null label
// looks for an empty one.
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
    // Walks from the start because a trail byte cannot be told from a lead byte on its own. One
    // single-byte and two double-byte characters, cut to 4 bytes, step i to 1 and 3; the next step
    // would reach 5, so 3 bytes remain.
    while (i < max) {
        size_t step = static_cast<unsigned char>(s[i]) >= 0x81 ? 2 : 1;
        if (i + step > max) break;
        i += step;
    }
    s.resize(i);
}

// Returns 1 once the file has been opened and 0 when there is no path or it cannot be opened; in
// that case the text box is left alone.
int loadTextFile(int panel, int textBox, const char *path, bool replace) {
    FILE *f = path ? std::fopen(path, "r") : nullptr;
    if (!f) return 0;
    int visible = 0;
    GetCtrlAttribute(panel, textBox, ATTR_VISIBLE, &visible);
    // Hidden while the lines go in, so the box is not redrawn for each of them.
    SetCtrlAttribute(panel, textBox, ATTR_VISIBLE, 0);
    if (replace) ResetTextBox(panel, textBox, "");
    char *line = nullptr;
    size_t cap = 0;
    ssize_t n;
    // getline enlarges the same buffer as needed, so lines have no length limit, and the buffer is
    // released once after the loop.
    while ((n = getline(&line, &cap, f)) > 0) {
        // Text mode: a "\r\n" line end reads as "\n".
        if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') {
            line[n - 2] = '\n';
            line[n - 1] = '\0';
        }
        // SetCtrlVal appends to a text box, so the lines add up behind the text that was kept or
        // reset above.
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
    // With 100 points, a window of 30 gives 30, a window of 0 or 200 gives 100, and -1 gives 0.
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
        // Returns 0 here, where a drawn plot returns the result of PlotXY.
        DeleteGraphPlot(panel, graph, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW);
        return 0;
    }
    // Skips the older points: for 100 points and n = 30, both arrays start at index 70. They must
    // hold total elements of the type named by dataType.
    return PlotXY(panel, graph, x + (total - n), y + (total - n), n, dataType, dataType, plotStyle, pointStyle,
                  lineStyle, pointFrequency, color);
}

// Starts at zero, so an attribute that cannot be read counts as 0.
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
    // An axis needs a maximum above its minimum, so equal or reversed bounds become a range of 1:
    // 5 and 5 give 5 to 6. The negated test also catches a maximum that is not a number.
    if (!(maximum > minimum)) maximum = minimum + 1.0;
    return SetAxisScalingMode(panel, graph, axis, VAL_MANUAL, minimum, maximum);
}

}  // namespace

extern "C" {

void VQ_ViewLogo(int panel, int show) noexcept {
    if (show) DisplayPanel(panel);
    else HidePanel(panel);
}

// Holds the caller for the given seconds; the panel is hidden again on return.
void VQ_ViewLogo_delay(int panel, double seconds) noexcept {
    DisplayPanel(panel);
    Delay(seconds);
    HidePanel(panel);
}

void VQ_ViewMessage(int panel, int control, int show, const char *text) noexcept {
    if (!show) {
        HidePanel(panel);
        return;
    }
    // A control that holds no text keeps its value, and the panel is shown all the same. Null text
    // is written as an empty string.
    if (holdsText(panel, control)) SetCtrlVal(panel, control, text ? text : "");
    DisplayPanel(panel);
}

void VQ_ViewMessage_delay(int panel, int control, const char *text, double seconds) noexcept {
    if (holdsText(panel, control)) SetCtrlVal(panel, control, text ? text : "");
    DisplayPanel(panel);
    Delay(seconds);
    HidePanel(panel);
}

// Meant to be called once per title, since a second call would put the name in front again.
void CalibrationMainPanel(int panel) noexcept {
    VQ_InnerGuarded([&] {
        bool ok = false;
        std::string old = VQ_InnerSizedText([&](int *n) { return GetPanelAttribute(panel, ATTR_TITLE_LENGTH, n); },
                                            [&](char *buf) {
                                                ok = GetPanelAttribute(panel, ATTR_TITLE, buf) >= 0;
                                                return ok ? 0 : -1;
                                            });
        // A title that could not be read is left as it is and not replaced by the name alone.
        if (!ok) return;
        // Bounds the old title first, so the joined text keeps the name and separator whole. Both
        // cuts respect double-byte characters.
        cutCp949(old, 255);
        std::string title = std::string(kBrandText) + " - " + old;
        cutCp949(title, kMaxTitle);
        SetPanelAttribute(panel, ATTR_TITLE, title.c_str());
    });
}

// A parent of 0 centres on the screen. Otherwise the panel's middle is laid on the parent's middle
// and the result is kept within the virtual screen.
int VQ_MovePanelCenter(int parent, int panel) noexcept {
    if (parent == 0) {
        SetPanelPos(panel, VAL_AUTO_CENTER, VAL_AUTO_CENTER);
        return 0;
    }
    PanelRect p = panelRect(parent), c = panelRect(panel);
    int h = c.height, w = c.width;
    // The panel's own top cancels out. A parent at 100 with height 400 has its middle at 300, so a
    // panel 200 high goes to 200 wherever it was.
    int top = c.top + ((p.top + p.height / 2) - (c.top + c.height / 2));
    int left = c.left + ((p.left + p.width / 2) - (c.left + c.width / 2));
    int screenH = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    int screenW = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    int frame = GetSystemMetrics(SM_CXFRAME);
    int caption = GetSystemMetrics(SM_CYCAPTION);
    // The far edge is limited first and the near edge after it, so a panel larger than the screen
    // keeps its title bar and left side in view. With a screen height of 1080, a frame of 8 and h
    // = 300, a top of 900 becomes 772.
    if (top + h > screenH - frame) top = screenH - h - frame;
    if (top < caption + frame) top = caption + frame;
    if (left + w > screenW - frame) left = screenW - w - frame;
    if (left < frame) left = frame;
    SetPanelAttribute(panel, ATTR_TOP, top);
    SetPanelAttribute(panel, ATTR_LEFT, left);
    return 0;
}

// A negative offset centres that axis on the parent, and zero or more counts from the parent's top
// left corner; the axes are independent. A parent at left 100 and 400 wide puts a 200 wide panel
// at 200, or at 130 with an offset of 30.
void VQ_SetSubPanelPos(int parent, int sub, int leftOffset, int topOffset) noexcept {
    PanelRect p = panelRect(parent), s = panelRect(sub);
    int cx = static_cast<int>(p.width / 2.0 + p.left);
    int cy = static_cast<int>(p.height / 2.0 + p.top);
    int top = topOffset < 0 ? static_cast<int>(cy - s.height / 2.0) : p.top + topOffset;
    int left = leftOffset < 0 ? static_cast<int>(cx - s.width / 2.0) : p.left + leftOffset;
    SetPanelPos(sub, top, left);
}

// Mode 0 opens the panel centred on parent, mode 1 updates it and mode 2 hides it after a last
// value. Setting the value before the panel is shown keeps an old value from appearing. Other
// modes do nothing.
void VQ_SetProgressBar(int parent, int panel, int control, double value, int mode) noexcept {
    VQ_InnerGuarded([&] {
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
    });
}

void VQ_NoErrorProc(void) noexcept {
    int panel = NewPanel(0, "", 0, 0, 0, 0);
    // A negative handle means that no panel was made, so there is nothing to show or discard.
    if (panel < 0) return;
    DisplayPanel(panel);
    HidePanel(panel);
    DiscardPanel(panel);
}

int VQ_SetStringVal(int panel, int control, double value, const char *format) noexcept {
    return VQ_InnerGuarded([&]() -> int {
        // A null or empty format falls back to six significant digits. The caller's own format
        // must take exactly one double.
        return setTextHidden(panel, control, formatOne(format && *format ? format : "%lg", value));
    });
}

int VQ_SetStringVal_long(int panel, int control, long value, const char *format) noexcept {
    return VQ_InnerGuarded([&]() -> int {
        // The format must take exactly one long, for example %05ld.
        return setTextHidden(panel, control, formatOne(format && *format ? format : "%ld", value));
    });
}

double VQ_GetStringVal(int panel, int control, double *value) noexcept {
    return VQ_InnerGuarded([&]() -> double {
        std::string text;
        // atof reads the leading number and ignores the rest, so 12.5 mV gives 12.5. Text without
        // a number, a failed read and a control without text all give 0.
        double v = readText(panel, control, text) ? std::atof(text.c_str()) : 0.0;
        if (value) *value = v;
        return v;
    });
}

long VQ_GetStringVal_long(int panel, int control, long *value, const char *format) noexcept {
    return VQ_InnerGuarded([&]() -> long {
        std::string text;
        long v = 0;
        if (readText(panel, control, text)) {
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Wformat-nonliteral"
            // The format must store exactly one long. Text that does not match leaves v at 0.
            std::sscanf(text.c_str(), format && *format ? format : "%ld", &v);
    #pragma GCC diagnostic pop
        }
        if (value) *value = v;
        return v;
    });
}

int VQ_SetStringVal_AdjValUnit(int panel, int control, double value, const char *unit, int mode) noexcept {
    // With digits of 0 the value keeps the default of six significant digits.
    return VQ_SetStringVal_AdjValUnit2(panel, control, value, unit, 0, mode);
}

int VQ_SetStringVal_AdjValUnit2(int panel, int control, double value, const char *unit, int digits, int mode) noexcept {
    return VQ_InnerGuarded([&]() -> int {
        const char *u = unit ? unit : "";
        // Room for the unit and for what VQ_Adj_val_unit puts around it; that function writes
        // without knowing the size.
        std::string prefixed(std::strlen(u) + VQ_ADJ_VAL_UNIT_EXTRA, '\0');
        double scaled = VQ_Adj_val_unit(value, u, prefixed.data(), mode);
        prefixed.resize(std::strlen(prefixed.c_str()));
        // "%.<digits>lg %s": that many significant digits, a space and the unit.
        char format[32] = "%lg %s";
        // Values of 2 or less keep the default format. With digits = 4, 1234.5678 and unit V
        // become 1.2345678 and kV, shown as 1.235 kV.
        if (digits > 2) std::snprintf(format, sizeof format, "%%.%dlg %%s", digits);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        int n = std::snprintf(nullptr, 0, format, scaled, prefixed.c_str());
        std::string text(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
        std::snprintf(text.data(), text.size(), format, scaled, prefixed.c_str());
#pragma GCC diagnostic pop
        text.resize(static_cast<size_t>(std::max(n, 0)));
        return setTextHidden(panel, control, text);
    });
}

int VQ_StartTimer(int panel, int timer) noexcept { return SetCtrlAttribute(panel, timer, ATTR_ENABLED, 1); }

int VQ_StopTimer(int panel, int timer) noexcept { return SetCtrlAttribute(panel, timer, ATTR_ENABLED, 0); }

int VQ_SetIndexFromLabel(int panel, int control, const char *label) noexcept {
    return VQ_InnerGuarded([&]() -> int {
        int index = findLabel(panel, control, label);
        // An unknown label selects the first item and returns 0, so the result does not tell it
        // from a match there. VQ_GetIndexFromLabel does, by returning -1.
        if (index < 0) index = 0;
        SetCtrlIndex(panel, control, index);
        return index;
    });
}

int VQ_GetIndexFromLabel(int panel, int control, const char *label, int *index) noexcept {
    return VQ_InnerGuarded([&]() -> int {
        int found = findLabel(panel, control, label);
        // The caller's index is written only on a match, so it can hold a default beforehand.
        if (found >= 0 && index) *index = found;
        return found;
    });
}

void VQ_HideBuiltInCtrlMenuItem_Table(int panel, int table) noexcept {
    HideBuiltInCtrlMenuItem(panel, table, VAL_MENU_SORT);
    HideBuiltInCtrlMenuItem(panel, table, VAL_MENU_GOTO);
    HideBuiltInCtrlMenuItem(panel, table, VAL_MENU_FIND);
}

int VQ_Swap_double_TableCell(int panel, int table, int column1, int row1, int column2, int row2) noexcept {
    Point a = MakePoint(column1, row1), b = MakePoint(column2, row2);
    int typeA = -1, typeB = -1;
    GetTableCellAttribute(panel, table, a, ATTR_DATA_TYPE, &typeA);
    GetTableCellAttribute(panel, table, b, ATTR_DATA_TYPE, &typeB);
    // Both types are checked before any read, because the cell value is stored through a pointer
    // to double. A refused swap leaves both cells unchanged.
    if (typeA != VAL_DOUBLE || typeB != VAL_DOUBLE) return UIE_BadAttributeValue;
    double va = 0.0, vb = 0.0;
    // Both values are held before either cell is written; otherwise the second write would copy a
    // value already replaced.
    GetTableCellVal(panel, table, a, &va);
    GetTableCellVal(panel, table, b, &vb);
    SetTableCellAttribute(panel, table, a, ATTR_CTRL_VAL, vb);
    return SetTableCellAttribute(panel, table, b, ATTR_CTRL_VAL, va);
}

int VQ_Write_TextFile_to_TextBox(int panel, int textBox, const char *path) noexcept {
    return loadTextFile(panel, textBox, path, true);
}

int VQ_Append_TextFile_to_TextBox(int panel, int textBox, const char *path) noexcept {
    return loadTextFile(panel, textBox, path, false);
}

// Returns the number of lines written, so 0 stands for an empty box as well as for a file that
// could not be opened. An existing file is replaced.
int VQ_Write_TextBox_to_TextFile(int panel, int textBox, const char *path) noexcept {
    return VQ_InnerGuarded([&]() -> int {
        FILE *f = path ? std::fopen(path, "w") : nullptr;
        if (!f) return 0;
        int n = 0;
        GetNumTextBoxLines(panel, textBox, &n);
        for (int i = 0; i < n; ++i) {
            // Line ends go between lines and not behind the last: two lines a and b give three
            // bytes.
            if (i > 0) std::fputc('\n', f);
            std::string line = textBoxLine(panel, textBox, i);
            std::fwrite(line.data(), 1, line.size(), f);
        }
        std::fclose(f);
        return n;
    });
}

int VQ_PlotXY_Window_double(int panel, int graph, const double *x, const double *y, int total, int window,
                            int plotStyle, int pointStyle, int lineStyle, int pointFrequency, int color) noexcept {
    return plotWindow(panel, graph, x, y, total, window, VAL_DOUBLE, plotStyle, pointStyle, lineStyle, pointFrequency,
                      color);
}

int VQ_PlotXY_Window_float(int panel, int graph, const float *x, const float *y, int total, int window,
                           int plotStyle, int pointStyle, int lineStyle, int pointFrequency, int color) noexcept {
    return plotWindow(panel, graph, x, y, total, window, VAL_FLOAT, plotStyle, pointStyle, lineStyle, pointFrequency,
                      color);
}

int VQ_Refresh_Graph_LeftYBound(int panel, int graph, double minimum, double maximum) noexcept {
    return setAxisRange(panel, graph, VAL_LEFT_YAXIS, minimum, maximum);
}

int VQ_Refresh_Graph_XBound(int panel, int graph, double minimum, double maximum) noexcept {
    return setAxisRange(panel, graph, VAL_XAXIS, minimum, maximum);
}

// The result is 1 whatever the two attribute calls return.
int VQ_GetGraphColor_PlotGrid(int panel, int graph, int *plotColor, int *gridColor) noexcept {
    GetCtrlAttribute(panel, graph, ATTR_PLOT_BGCOLOR, plotColor);
    GetCtrlAttribute(panel, graph, ATTR_GRID_COLOR, gridColor);
    return 1;
}

int VQ_SetGraphColor_PlotGrid(int panel, int graph, int plotColor, int gridColor) noexcept {
    SetCtrlAttribute(panel, graph, ATTR_PLOT_BGCOLOR, plotColor);
    SetCtrlAttribute(panel, graph, ATTR_GRID_COLOR, gridColor);
    return 1;
}

// Colours are packed as 0xRRGGBB, so 0x123456 gives 0x12 here, 0x34 for green and 0x56 for blue.
int VQ_GetR(int color) noexcept { return (color >> 16) & 0xFF; }
int VQ_GetG(int color) noexcept { return (color >> 8) & 0xFF; }
int VQ_GetB(int color) noexcept { return color & 0xFF; }

// Waits in steps and lets events run between them, so callbacks may be entered while the caller
// waits. At least one step is taken, even for 0 seconds.
double VQ_Delay(double seconds, double step) noexcept {
    double start = Timer();
    double elapsed;
    do {
        Delay(step);
        ProcessSystemEvents();
        // Measured from the start and not summed from the steps, so time spent in callbacks counts
        // as waiting.
        elapsed = Timer() - start;
    } while (seconds > elapsed + step);
    // The last part is shorter than a step and runs without events. For 1 second in steps of 0.3
    // the loop ends at about 0.9 and the rest is about 0.099. A negative result tells the caller
    // that the wait ran over.
    double rest = seconds - elapsed - 0.001;
    if (rest > 0) Delay(rest);
    return rest;
}

}  // extern "C"

// ---- Interpolation, units and numeric helpers ----

namespace {

// Also extends the line beyond both points. The two x values must differ, as their difference is
// the divisor.
double lineThrough(double x0, double y0, double x1, double y1, double x) {
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

// Single bits of an unsigned type; bits outside it change nothing and read 0.
template <class T>
void setBit(T *value, int bit, int on) {
    // An on of exactly 1 sets the bit, and other values clear it. An unsigned char takes bits 0 to
    // 7, an unsigned short 0 to 15.
    if (bit < 0 || bit >= static_cast<int>(8 * sizeof(T))) return;
    *value = static_cast<T>(on == 1 ? *value | (1u << bit) : *value & ~(1u << bit));
}

template <class T>
int getBit(int value, int bit) {
    // The value is narrowed to T before the shift, so higher bits of the int do not count.
    if (bit < 0 || bit >= static_cast<int>(8 * sizeof(T))) return 0;
    return static_cast<T>(value) >> bit & 1;
}

// One row of the scaling table. The rows must stand in rising order of below, because the first
// match is taken.
struct UnitPrefix {
    double below;   // magnitudes under this bound take the row
    double factor;
    const char *prefix;
};

}  // namespace

extern "C" {

// Takes the ends of x as its smallest and largest values and extends the line through the two
// outer points beyond them. The points between may be in any order, since the scan looks for the
// nearest neighbour on each side.
double VQ_LinearInterp(const double *x, const double *y, int n, double value) noexcept {
    if (n < 1) return 0.0;
    if (n == 1) return y[0];
    // Extends the first segment, as the next line does the last: points (0, 0) and (10, 100) give
    // 120 for a value of 12.
    if (value < x[0]) return lineThrough(x[0], y[0], x[1], y[1], value);
    if (value > x[n - 1]) return lineThrough(x[n - 2], y[n - 2], x[n - 1], y[n - 1], value);
    int lower = -1, upper = -1;
    for (int i = 0; i < n; ++i) {
        if (x[i] == value) return y[i];
        // Keeps the largest x below the value and, on the next line, the smallest above it. Among
        // equal x values the last counts for lower and the first for upper.
        if (x[i] < value && (lower < 0 || x[i] >= x[lower])) lower = i;
        if (x[i] > value && (upper < 0 || x[i] < x[upper])) upper = i;
    }
    if (lower < 0 || upper < 0) return std::nan("");  // value is not a number
    return lineThrough(x[lower], y[lower], x[upper], y[upper], value);
}

// Looks value up in b and returns the matching a. The scan starts from b[0] and stops at the first
// element on the other side of value, then interpolates between those two points.
double VQ_LinearInterp_NotSortedArrayY(const double *a, const double *b, int n, double value) noexcept {
    if (n < 1) return 0.0;
    if (value == b[0]) return a[0];
    int found = -1;
    if (value > b[0]) {
        for (int i = 1; i < n && found < 0; ++i)
            if (b[i] > value) found = i;
        if (found < 0) return a[0];
        // For b = 0, 5, 3, 10 and a = 0, 1, 2, 3, a value of 4 stops at the 5 and gives 0.8.
        const double xs[2] = {b[0], b[found]}, ys[2] = {a[0], a[found]};
        return VQ_LinearInterp(xs, ys, 2, value);
    }
    for (int i = 1; i < n && found < 0; ++i)
        if (b[i] < value) found = i;
    if (found < 0) return a[n - 1];
    // The smaller b comes first here, so value lies between the two and VQ_LinearInterp does not
    // extrapolate.
    const double xs[2] = {b[found], b[0]}, ys[2] = {a[found], a[0]};
    return VQ_LinearInterp(xs, ys, 2, value);
}

// Scales the value and writes the unit with its prefix to dst, which must have room for the unit,
// the prefix, two brackets and the terminator. 0.0025 with V returns 2.5 and writes mV.
double VQ_Adj_val_unit(double value, const char *unit, char *dst, int brackets) noexcept {
    static const UnitPrefix rows[] = {
        {1e-15, 1e18, "a"}, {1e-12, 1e15, "f"}, {1e-9, 1e12, "p"},  {1e-6, 1e9, "n"},
        {0.001, 1e6, nullptr}, {1.0, 1000.0, "m"}, {1000.0, 1.0, ""}, {1e6, 0.001, "k"},
        {1e9, 1e-6, "M"},    {1e12, 1e-9, "G"},    {1e15, 1e-12, "T"}, {1e18, 1e-15, "P"},
    };
    // The row is chosen by magnitude, and the factor is applied to the signed value, so the sign
    // survives.
    double a = std::fabs(value);
    double factor = 1.0;
    const char *prefix = "";
    if (a > 0.0) {  // zero and NaN keep the plain unit
        // Holds for 1e18 and above, where no row matches. The bounds are exclusive: 999 stays
        // plain, while 1000 takes the next row and becomes 1 with k.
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

int VQ_ceil(double value) noexcept {
    int t = VQ_InnerToIntSaturated(value);
    // Goes up by one only when something is left above t, so whole numbers stay as they are. The
    // INT_MAX test keeps t + 1 from overflowing.
    return value - t > 0.0 && t < INT_MAX ? t + 1 : t;
}

int VQ_Calc_Stime(int hours, int minutes, int seconds) noexcept { return hours * 3600 + minutes * 60 + seconds; }

// Undoes VQ_Calc_Stime for times that are not negative: 3725 gives 1, 2 and 5. Hours are not
// wrapped at 24.
void VQ_Extract_HMS_from_Stime(int stime, int *hours, int *minutes, int *seconds) noexcept {
    *hours = stime / 3600;
    *minutes = (stime / 60) % 60;
    *seconds = stime % 60;
}

double VQ_Calc_Htime(int hours, int minutes, int seconds) noexcept {
    return hours + minutes / 60.0 + seconds / 3600.0;
}

void VQ_Extract_HMS_from_Htime(double htime, int *hours, int *minutes, int *seconds) noexcept {
    Extract_HMS_from_Htime(htime, hours, minutes, seconds);
}

double VQ_Calc_LonLatDegree(int degrees, int minutes, double seconds) noexcept {
    return degrees + minutes / 60.0 + seconds / 3600.0;
}

void VQ_Extract_DMS_from_LonLatDegree(double value, int *degrees, int *minutes, double *seconds) noexcept {
    *degrees = VQ_InnerToIntSaturated(value);
    // The fraction of a degree becomes minutes, and the fraction of a minute becomes seconds:
    // 37.5125 gives 37, then m = 30.75, so 30 minutes and 45 seconds.
    double m = 60.0 * (value - *degrees);
    *minutes = VQ_InnerToIntSaturated(m);
    *seconds = 60.0 * (m - *minutes);
}

char *VQ_GenStr_WindDirection(double direction, char *dst) noexcept {
    // Clockwise from north in steps of 22.5 degrees.
    static const char *const names[16] = {
        VQ_KO("북"), VQ_KO("북북동"), VQ_KO("북동"), VQ_KO("북동동"),
        VQ_KO("동"), VQ_KO("남동동"), VQ_KO("남동"), VQ_KO("남남동"),
        VQ_KO("남"), VQ_KO("남남서"), VQ_KO("남서"), VQ_KO("남서서"),
        VQ_KO("서"), VQ_KO("북서서"), VQ_KO("북서"), VQ_KO("북북서"),
    };
    dst[0] = '\0';
    // Adding half a sector centres each name on its direction, so 30 degrees gives 41.25 / 22.5
    // and index 1. From 348.75 upwards the circle closes and north applies again.
    int index = direction >= 348.75 ? 0 : VQ_InnerToIntSaturated((direction + 11.25) / 22.5);
    // Directions that lead outside the table, and NaN, leave the empty string set above.
    if (index >= 0 && index < 16 && !std::isnan(direction))
        std::strcpy(dst, names[index]);
    return dst;
}

char *VQStr_GenNumString(char *dst, int value, int width) noexcept {
    char digits[16];
    int len = std::snprintf(digits, sizeof digits, "%d", value);
    // A number longer than width is written whole and not cut, so dst needs the larger of the two
    // lengths plus one. 42 with a width of 5 gives 00042.
    int pad = width > len ? width - len : 0;
    std::memset(dst, '0', static_cast<size_t>(pad));
    std::memcpy(dst + pad, digits, static_cast<size_t>(len) + 1);
    return dst;
}

void VQ_Swap_int(int *a, int *b) noexcept {
    int t = *a;
    *a = *b;
    *b = t;
}

void VQ_Swap_double(double *a, double *b) noexcept {
    double t = *a;
    *a = *b;
    *b = t;
}

void VQ_Swap_String(char *a, char *b, int n) noexcept {
    // With -1 the longer text sets the count, so the bytes behind the shorter one's terminator are
    // swapped too. Both buffers must hold n + 1 bytes.
    if (n == -1) n = static_cast<int>(std::max(std::strlen(a), std::strlen(b)));
    if (n < 0) return;
    for (int i = 0; i < n; ++i) std::swap(a[i], b[i]);
    a[n] = '\0';
    b[n] = '\0';
}

void VQ_SetBit_uc(unsigned char *value, int bit, int on) noexcept { setBit(value, bit, on); }

int VQ_GetBit_uc(int value, int bit) noexcept { return getBit<unsigned char>(value, bit); }

void VQ_SetBit_us(unsigned short *value, int bit, int on) noexcept { setBit(value, bit, on); }

int VQ_GetBit_us(int value, int bit) noexcept { return getBit<unsigned short>(value, bit); }

int VQ_ThinkVal(const char *text) noexcept {
    // Bytes from 0x80 up count as negative numbers, whatever the sign of plain char on the
    // platform.
    const auto *s = reinterpret_cast<const signed char *>(text);
    if (s[0] == 0) return 0;
    // The sine of a whole number other than 0 is cut to 0, so the first character adds 1 whatever
    // it is. The second counts double and later ones once: AB gives 1 + 132 = 133, ABC gives 200.
    int v = static_cast<int>(std::sin(static_cast<double>(s[0]))) + 1;
    if (s[1] == 0) return v;
    v += 2 * s[1];
    for (const signed char *p = s + 2; *p; ++p) v += *p;
    return v;
}

}  // extern "C"

// ---- File, directory and item-file helpers ----

namespace {

constexpr int kItemValueSize = 256;  // one item value read from a file

// Type codes of the item descriptors (those of the settings object).
constexpr int kItemInt = 3;
constexpr int kItemDouble = 6;
constexpr int kItemText = 7;

// The file name part of a path (behind its last separator).
std::string fileNameOf(const char *path) {
    // A file name is never longer than its path, so the path's length is room enough. The string
    // is then trimmed to what was written.
    std::string name(std::strlen(path) + 1, '\0');
    Extract_Filename_only(path, name.data());
    name.resize(std::strlen(name.c_str()));
    return name;
}

// Offset of the extension's dot in path, or -1: the last dot of the file
// name that is not its first byte.
long extensionDot(const char *path) {
    std::string name = fileNameOf(path);
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return -1;
    // Turns the place in the name into one in the path. For dir/file.tar.gz the lengths are 15 and
    // 11 and the dot is at 8, so the offset is 12.
    return static_cast<long>(std::strlen(path) - name.size() + dot);
}

// Limits only the upper side, so a -1 from a failed position call passes through.
int clampToInt(long v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); }

// Element sizes of the typed allocation codes 1 to 10; 0 for other codes.
size_t elementSize(int type) {
    switch (type) {
    case 1: return sizeof(char);
    case 2: return sizeof(unsigned char);
    case 3: return sizeof(short);
    case 4: return sizeof(int);
    case 5: return sizeof(long);
    case 6: return sizeof(unsigned short);
    case 7: return sizeof(unsigned int);
    case 8: return sizeof(unsigned long);
    case 9: return sizeof(float);
    case 10: return sizeof(double);
    default: return 0;
    }
}

// A zero-filled block of count elements of size bytes; ends the process
// with the message when there is none.
void *allocOrEnd(int count, size_t size) {
    // A count of 0 still gets one element, so a null pointer always means failure. An unknown type
    // code, which has size 0, and a negative count end the process as well.
    void *p = size && count >= 0 ? std::calloc(count > 0 ? static_cast<size_t>(count) : 1, size)
                                 : nullptr;
    if (!p) VQ_InnerFatalNoMemory(VQ_LANGUAGE_ENGLISH);
    return p;
}

// The program's path as the first word of a command line: in double quotes,
// a double quote escaped by a backslash, and the backslashes before a double
// quote or before the closing one doubled, so that the line splits back into
// exactly this path whatever it holds.
std::string quotedProgram(const char *path) {
    std::string out = "\"";
    size_t backslashes = 0;
    for (const char *c = path; *c; ++c) {
        if (*c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows whether they stand before a
        // quote. Before a quote they are doubled and one more escapes the quote; before other
        // characters they are written as they were.
        out.append(*c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        out += *c;
        backslashes = 0;
    }
    // Doubled because the closing quote follows: a path that ends in one backslash ends in two
    // here.
    out.append(backslashes * 2, '\\');
    return out + '"';
}

}  // namespace

extern "C" {

// Returns -1 for a path that cannot be opened or is no regular file, and leaves size untouched
// then. Files larger than an int can hold report INT_MAX.
int VQ_GetFileSize(const char *path, int *size) noexcept {
    std::FILE *f = std::fopen(rte::hostPath(path).c_str(), "rb");
    if (!f) return -1;
    struct stat st;
    // Only regular files have a size; a directory opens here but is no file.
    bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    std::fclose(f);
    if (!regular) return -1;
    int n = clampToInt(static_cast<long>(st.st_size));
    if (size) *size = n;
    return n;
}

int VQFile_isExist(const char *path) noexcept {
    int size;
    // Exists here means a regular file that can be opened for reading; a directory gives 0.
    return VQ_GetFileSize(path, &size) >= 0 ? 1 : 0;
}

// The caller's position is saved and put back, so the length can be asked in the middle of
// reading.
int VQ_Get_FileLength(FILE *fp) noexcept {
    long saved = std::ftell(fp);
    std::fseek(fp, 0, SEEK_END);
    long length = std::ftell(fp);
    std::fseek(fp, saved, SEEK_SET);
    return clampToInt(length);
}

// Reads n bytes, lowest first, at offset from the current position, which is then restored. The
// bytes 0x34 and 0x12 with n = 2 give 0x1234. Bytes past the end of the file count as 0.
int VQ_Get_File_val_cap(FILE *fp, int n, int offset) noexcept {
    if (n < 1 || n > 4) return 0;
    long saved = std::ftell(fp);
    unsigned char bytes[4] = {0, 0, 0, 0};
    if (std::fseek(fp, offset, SEEK_CUR) == 0) std::fread(bytes, 1, static_cast<size_t>(n), fp);
    // A short read sets the end-of-file state, which would otherwise stay visible to the caller.
    std::clearerr(fp);
    std::fseek(fp, saved, SEEK_SET);
    return static_cast<int>(static_cast<unsigned>(bytes[0]) | static_cast<unsigned>(bytes[1]) << 8 |
                            static_cast<unsigned>(bytes[2]) << 16 | static_cast<unsigned>(bytes[3]) << 24);
}

char *VQ_Get_FileExtension(const char *path, char *dst) noexcept {
    return VQ_InnerGuarded([&]() -> char * {
        long dot = extensionDot(path);
        // The dot is part of the result: data.txt gives .txt, and a name without an extension
        // gives an empty string.
        std::strcpy(dst, dot < 0 ? "" : path + dot);
        return dst;
    });
}

// Works in place, so the buffer needs room for a longer result. The extension must bring its own
// dot; it replaces the old one or is appended when there is none. A path without a file name stays
// unchanged.
char *VQ_change_extension(char *path, const char *extension) noexcept {
    return VQ_InnerGuarded([&]() -> char * {
        if (fileNameOf(path).empty()) return path;
        long dot = extensionDot(path);
        std::strcpy(dot < 0 ? path + std::strlen(path) : path + dot, extension);
        return path;
    });
}

int VQ_isFile(const char *path) noexcept { return GetFileAttrs(path, nullptr, nullptr, nullptr, nullptr) == 0; }

int VQ_isDirectory(const char *path) noexcept {
    return GetFileAttrs(path, nullptr, nullptr, nullptr, nullptr) == 1;
}

int VQ_isFolder(const char *path) noexcept { return VQ_isDirectory(path); }

int VQ_ConfirmDirectory(const char *path) noexcept {
    char found[MAX_FILENAME_LEN];
    // Asks for a directory entry only. A result of -1 means that nothing matched, and the
    // directory is then made; other errors give 0 without an attempt.
    int rc = GetFirstFile(path, 0, 0, 0, 0, 0, 1, found);
    if (rc == 0) return 1;
    return rc == -1 && MakeDir(path) == 0 ? 1 : 0;
}

int VQ_ConfirmFolder(const char *path) noexcept { return VQ_ConfirmDirectory(path); }

// Returns 1 when the file was renamed, 2 when there was no file to move, and 0 when the user
// declined or a step failed. The suffix goes behind the whole name: data.txt becomes data.txt.bak.
// With quiet set, an old backup is replaced without asking.
int VQFile_MoveBak(const char *path, int quiet) noexcept {
    return VQ_InnerGuarded([&]() -> int {
        if (!VQFile_isExist(path)) return 2;
        std::string backup = std::string(path) + ".bak";
        if (VQFile_isExist(backup.c_str())) {
            if (!quiet) {
                std::string question =
                    fileNameOf(backup.c_str()) + VQ_KO(" 라는 파일이 존재합니다. 덮어쓸까요?");
                if (ConfirmPopup(VQ_KO("질문"), question.c_str()) != 1) return 0;
            }
            if (DeleteFile(backup.c_str()) != 0) return 0;
        }
        return RenameFile(path, backup.c_str()) == 0 ? 1 : 0;
    });
}

int VQ_Get_FileBlock(FILE *fp, int block, int blockSize, void *buffer, int length) noexcept {
    // Widened before the multiplication, so large files do not overflow an int. Block 3 of size
    // 512 starts at byte 1536.
    long offset = static_cast<long>(block) * blockSize;
    if (length < 0 || std::fseek(fp, offset, SEEK_SET) != 0) return 0;
    // Returns 1 only when the full length was read. The position stays behind the data, and length
    // need not equal blockSize.
    return std::fread(buffer, 1, static_cast<size_t>(length), fp) == static_cast<size_t>(length);
}

int VQ_Put_FileBlock(FILE *fp, int block, int blockSize, const void *buffer, int length) noexcept {
    long offset = static_cast<long>(block) * blockSize;
    if (length < 0 || std::fseek(fp, offset, SEEK_SET) != 0) return 0;
    return std::fwrite(buffer, 1, static_cast<size_t>(length), fp) == static_cast<size_t>(length);
}

int VQ_Fread_Offset(void *buffer, int recordSize, int recordCount, FILE *fp, int offset) noexcept {
    long total = static_cast<long>(recordSize) * recordCount;
    // The result is an int count of bytes, so larger requests are refused before anything is read.
    if (recordSize < 0 || recordCount < 0 || total > INT_MAX) return 0;
    long saved = std::ftell(fp);
    if (std::fseek(fp, offset, SEEK_CUR) != 0) return 0;
    auto *out = static_cast<unsigned char *>(buffer);
    for (long i = 0; i < total; ++i) {
        int c = std::fgetc(fp);
        if (c == EOF) return 0;  // the position stays where reading stopped
        out[i] = static_cast<unsigned char>(c);
    }
    // Only a complete read returns the position to where the caller had it; offset counts from
    // that place.
    std::fseek(fp, saved, SEEK_SET);
    return static_cast<int>(total);
}

// Leaves dst untouched when the item is missing, which lets callers put a default there first. A
// found value is copied whole, so dst should hold kItemValueSize bytes. The caller's position is
// restored either way.
char *VQ_GetSectionItem(FILE *fp, const char *section, const char *key, char *dst) noexcept {
    long saved = std::ftell(fp);
    // Without a section, or when it is not found, the key is looked for from the beginning of the
    // file.
    if (!section || !*section || !Move_File_Pointer_next_string(fp, section, 0)) std::rewind(fp);
    char value[kItemValueSize];
    long before = std::ftell(fp);
    GetStringItem_mode(fp, key, value, 1);
    // The search leaves the position behind the item's line when it found
    // one and puts it back otherwise: that tells an empty value from none.
    if (std::ftell(fp) != before) std::strcpy(dst, value);
    std::clearerr(fp);
    std::fseek(fp, saved, SEEK_SET);
    return dst;
}

long VQ_GetSectionItem_long(FILE *fp, const char *section, const char *key, int defaultValue) noexcept {
    static char value[kItemValueSize];
    // A missing item leaves the buffer empty, so the first byte decides on the default; an item
    // with an empty value takes the default too. The static buffer is shared by calls, so two
    // threads must not be in here at once.
    std::memset(value, 0, sizeof value);
    VQ_GetSectionItem(fp, section, key, value);
    return value[0] ? std::strtol(value, nullptr, 10) : defaultValue;
}

double VQ_GetSectionItem_double(FILE *fp, const char *section, const char *key, double defaultValue) noexcept {
    static char value[kItemValueSize];
    std::memset(value, 0, sizeof value);
    VQ_GetSectionItem(fp, section, key, value);
    return value[0] ? std::strtod(value, nullptr) : defaultValue;
}

// The empty section makes the search start at the beginning of the file, wherever the caller's
// position is.
char *VQ_GetStringItem(FILE *fp, const char *key, char *dst) noexcept { return VQ_GetSectionItem(fp, "", key, dst); }

long VQ_GetStringItem_long(FILE *fp, const char *key, int defaultValue) noexcept {
    return VQ_GetSectionItem_long(fp, "", key, defaultValue);
}

double VQ_GetStringItem_double(FILE *fp, const char *key, double defaultValue) noexcept {
    return VQ_GetSectionItem_double(fp, "", key, defaultValue);
}

int VQ_Capture_String_from_fp(FILE *fp, const char *start, const char *end, char *dst, int size) noexcept {
    if (size < 1) return 0;
    dst[0] = '\0';
    if (!Move_File_Pointer_next_string(fp, start, 1)) return 0;
    // The search stops behind the start text, so its length is taken off again and the copy
    // includes both markers. From x[12] with the markers [ and ], dst gets [12].
    long begin = std::ftell(fp) - static_cast<long>(std::strlen(start));
    if (!Move_File_Pointer_next_string(fp, end, 1)) return 0;
    long stop = std::ftell(fp);
    // One byte is kept for the terminator, so a longer passage is cut to size - 1 bytes.
    long count = std::min(stop - begin, static_cast<long>(size) - 1);
    std::fseek(fp, begin, SEEK_SET);
    size_t got = std::fread(dst, 1, static_cast<size_t>(count), fp);
    dst[got] = '\0';
    // The position ends behind the end marker even when the copy was cut, so repeated calls walk
    // from one passage to the next.
    std::fseek(fp, stop, SEEK_SET);
    return 1;
}

// Stores the address and not the value, so the variable must live as long as the table is used. A
// key longer than its field is cut.
void VQ_Proc_INIDESetting(VQ_INIDE *table, int index, void *address, const char *key, int type) noexcept {
    VQ_INIDE &e = table[index];
    e.address = address;
    std::snprintf(e.key, sizeof e.key, "%s", key);
    e.type = type;
}

// The key is written directly before the value, so any separator must be part of the key. Entries
// with other type codes are skipped.
void VQ_Proc_in_Save_INI(FILE *fp, const VQ_INIDE *table, int count) noexcept {
    for (int i = 0; i < count; ++i) {
        const VQ_INIDE &e = table[i];
        switch (e.type) {
        case kItemInt: std::fprintf(fp, "%s%d\n", e.key, *static_cast<const int *>(e.address)); break;
        // Six significant digits are kept, so a double may read back slightly changed.
        case kItemDouble: std::fprintf(fp, "%s%g\n", e.key, *static_cast<const double *>(e.address)); break;
        case kItemText: std::fprintf(fp, "%s%s\n", e.key, static_cast<const char *>(e.address)); break;
        default: break;
        }
    }
}

// Each variable's present value serves as its default, so items missing from the file change
// nothing. Each search starts at the beginning of the file, so the table's order need not match
// it.
void VQ_Proc_in_Open_INI(FILE *fp, VQ_INIDE *table, int count) noexcept {
    for (int i = 0; i < count; ++i) {
        VQ_INIDE &e = table[i];
        switch (e.type) {
        case kItemInt: {
            int *v = static_cast<int *>(e.address);
            *v = VQ_InnerToIntSaturated(VQ_GetStringItem_double(fp, e.key, *v));
            break;
        }
        case kItemDouble: {
            double *v = static_cast<double *>(e.address);
            *v = VQ_GetStringItem_double(fp, e.key, *v);
            break;
        }
        // The text variable must have room for kItemValueSize bytes, the longest value the search
        // can copy.
        case kItemText: VQ_GetStringItem(fp, e.key, static_cast<char *>(e.address)); break;
        default: break;
        }
    }
}

// Takes the pointer by value, so the caller's variable keeps the old address and must be reset by
// the caller.
void VQ_Free_and_NULL(void *block) noexcept {
    if (block) std::free(block);
}

void VQProc_FreeMem(void *block) noexcept { VQ_Free_and_NULL(block); }

// Takes the address of the caller's pointer and overwrites it without freeing a block it may
// already hold. The block is zero-filled and is released with VQProc_FreeMem.
void *VQProc_AllocMem(void *variable, int count, int type) noexcept {
    void **var = static_cast<void **>(variable);
    *var = nullptr;
    *var = allocOrEnd(count, elementSize(type));
    return *var;
}

void *VQProc_AllocMem2D(void *ignored, int rows, int columns, int type) noexcept {
    (void)ignored;
    // An unknown type code turns the count into -1, so the process ends here, even when rows is 0
    // and no row would be allocated.
    void **table = static_cast<void **>(allocOrEnd(elementSize(type) ? rows : -1, sizeof(void *)));
    // Each row is a block of its own, so the rows are not contiguous and the table must be
    // released with VQProc_FreeMem2D.
    for (int r = 0; r < rows; ++r) VQProc_AllocMem(&table[r], columns, type);
    return table;
}

void VQProc_FreeMem2D(void *table, int rows) noexcept {
    if (!table) return;
    void **rowTable = static_cast<void **>(table);
    // The count must be the one used to allocate; fewer would leave rows behind, and more would
    // read past the table.
    for (int r = 0; r < rows; ++r) std::free(rowTable[r]);
    std::free(rowTable);
}

void VQ_SetReg_AutoRun(const char *name, const char *program, const char *arguments, int on) noexcept {
    VQ_InnerGuarded([&] {
        constexpr size_t kMaxName = 99, kMaxData = 259;
        if (!name || std::strlen(name) > kMaxName) return;
        std::string data;
        if (on == 1) {
            char dir[MAX_PATHNAME_LEN], path[MAX_PATHNAME_LEN];
            // The program is looked up in the project's directory, so the entry holds a full path.
            // Without one the registry is left alone.
            if (GetProjectDir(dir) != 0 || MakePathname(dir, program, path) != 0) return;
            data = quotedProgram(path) + " " + (arguments ? arguments : "");
            if (data.size() > kMaxData) return;  // never a cut-off command line
        }
        HKEY key;
        // Opening this key for writing needs administrator rights; without them the call ends with
        // nothing changed.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\run", 0,
                          KEY_ALL_ACCESS, &key) != REG_NoError)
            return;
        if (on == 1)
            RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const unsigned char *>(data.c_str()),
                           static_cast<unsigned>(data.size()));
        else
            RegDeleteValueA(key, name);
        RegCloseKey(key);
    });
}

void VQProc_SaveDebugFlagFile(double marker) noexcept {
    std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    char name[96], extension[64];
    std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d.txt", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::snprintf(extension, sizeof extension, "_Debug_pos_%lg.txt", marker);
    // Replaces the .txt of the time stamp, so a marker of 3 makes the name end in
    // _Debug_pos_3.txt. Calls with the same marker within one second write to the same file.
    VQ_change_extension(name, extension);
    if (std::FILE *f = std::fopen(name, "w")) {
        std::fprintf(f, "%g\n", marker);
        std::fclose(f);
    }
}

}  // extern "C"

