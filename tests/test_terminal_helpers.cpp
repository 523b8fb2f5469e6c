// The library's panel helpers on the terminal back end, in a real terminal
// (tmux): monitors, metrics and text measures in cells, dragging, the input
// method's spot, a table, a graph, a radio group of check boxes and a text
// box, drawn and driven from the keyboard. The test program runs itself in
// the terminal: started with VQTEST_TERMINAL_SIDE naming a file, it builds
// the panel there, writes what it measured into the file, and runs the
// loop until Ctrl-C.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "VQManip.h"
#include "rte.h"
#include "testutil.hpp"
#include "tmux.hpp"

namespace {

const char kSideVariable[] = "VQTEST_TERMINAL_SIDE";

// The side in the terminal, before the tests start (it never returns).
void runInTerminal(const char *resultFile) {
    if (InitCVIRTE(0, nullptr, 0) == 0) std::exit(3);
    int panel = NewPanel(0, "Helpers", 0, 0, 480, 960);
    int table = NewCtrl(panel, CTRL_TABLE, "Table", 24, 12);
    SetCtrlAttribute(panel, table, ATTR_HEIGHT, 96);
    InsertTableColumns(panel, table, -1, 2, VAL_CELL_NUMERIC);
    InsertTableRows(panel, table, -1, 2, VAL_CELL_NUMERIC);
    SetTableCellVal(panel, table, MakePoint(1, 1), 1.5);
    SetTableCellVal(panel, table, MakePoint(2, 2), -7.25);

    int graph = NewCtrl(panel, CTRL_GRAPH, "Graph", 24, 480);
    SetCtrlAttribute(panel, graph, ATTR_HEIGHT, 144);
    SetCtrlAttribute(panel, graph, ATTR_WIDTH, 360);
    double xs[] = {0, 1, 2, 3, 4}, ys[] = {0, 1, 4, 9, 16};
    PlotXY(panel, graph, xs, ys, 5, VAL_DOUBLE, VAL_DOUBLE, VAL_SCATTER, VAL_SOLID_CIRCLE, VAL_SOLID, 1, VAL_RED);

    VQRadioGroup group;
    VQRadioGroup_Initialize(&group, 3, panel);
    const char *names[] = {"First", "Second", "Third"};
    for (int i = 0; i < 3; ++i) {
        int box = NewCtrl(panel, CTRL_CHECK_BOX, names[i], 216 + 24 * i, 12);
        VQRadioGroup_Add(&group, box);
    }
    VQRadioGroup_SetMarkedOption_index(&group, 1);

    int entry = NewCtrl(panel, CTRL_STRING, "Entry", 312, 12);
    SetCtrlAttribute(panel, entry, ATTR_WIDTH, 240);
    int log = NewCtrl(panel, CTRL_TEXT_BOX, "Log", 216, 480);
    SetCtrlAttribute(panel, log, ATTR_HEIGHT, 96);
    SetCtrlAttribute(panel, log, ATTR_WIDTH, 360);
    for (int i = 1; i <= 6; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "line %d\n", i);
        SetCtrlVal(panel, log, line);
    }
    DisplayPanel(panel);
    SetActiveCtrl(panel, entry);
    VQIMM_AdjustIMMPosition(panel, entry, EVENT_GOT_FOCUS);
    VQ_DragPanel(panel, EVENT_LEFT_CLICK);
    ProcessSystemEvents();

    VQMonitor monitors;
    VQMonitor_Initialize(&monitors, 4);
    VQMonitor_GetAllMonitorInfo(&monitors);
    int th = 0, tw = 0;
    char hangul[16];
    RTE_Utf8ToCp949("가나 ab", hangul, sizeof hangul);
    GetTextDisplaySize(hangul, "", &th, &tw);
    int mp = -1, mx = -1, my = -1, left = -1, right = -1, keys = -1;
    GetGlobalMouseState(&mp, &mx, &my, &left, &right, &keys);
    FILE *out = std::fopen(resultFile, "w");
    if (!out) std::exit(4);
    std::fprintf(out, "monitors %d %dx%d frame %d text %dx%d mouse %d\n", monitors.count,
                 monitors.count ? monitors.monitors[0].width : 0, monitors.count ? monitors.monitors[0].height : 0,
                 GetSystemMetrics(SM_CXFRAME), tw, th, left);
    std::fclose(out);
    VQMonitor_Finish(&monitors);
    RunUserInterface();
    VQRadioGroup_Finish(&group);
    std::exit(0);
}

// The other side: a resource file's panel shown until Ctrl-C.
const char kLayoutVariable[] = "VQTEST_TERMINAL_LAYOUT";

void showInTerminal(const char *resourceFile) {
    if (InitCVIRTE(0, nullptr, 0) == 0) std::exit(3);
    int panel = LoadPanel(0, resourceFile, 1);
    if (panel < 0) std::exit(4);
    DisplayPanel(panel);
    RunUserInterface();
    std::exit(0);
}

// A third side: a program that writes to stderr while its panel is up,
// the loop turning between writes, then ends. Its lines: COUNT distinct
// lines of LENGTH bytes (the variable holds "COUNT LENGTH"), one line many
// times, text with escape sequences and bytes that are not UTF-8, and a
// last line without its end.
const char kStderrVariable[] = "VQTEST_TERMINAL_STDERR";
constexpr int kRepeats = 500;
const std::string kRawTitle = "title \033]0;pwned\007 bell, \x9b alone, \xea\xb0\x80 kept\n";

std::string numberedLine(int i, int length) {
    std::string s = "line " + std::to_string(i) + " ";
    return s + std::string(length > static_cast<int>(s.size()) ? length - s.size() : 0, 'x') + "\n";
}

void writeStderrInTerminal(const char *what) {
    int count = 0, length = 0;
    if (std::sscanf(what, "%d %d", &count, &length) != 2) std::exit(6);
    if (InitCVIRTE(0, nullptr, 0) == 0) std::exit(3);
    int panel = NewPanel(0, "Writer", 0, 0, 240, 480);
    NewCtrl(panel, CTRL_TEXT_MSG, "Writing to stderr", 24, 12);
    DisplayPanel(panel);
    ProcessSystemEvents();
    auto say = [](const std::string &s) {
        if (write(2, s.data(), s.size()) < 0) std::exit(5);
    };
    for (int i = 0; i < count; ++i) {
        say(numberedLine(i, length));
        ProcessSystemEvents();
    }
    for (int i = 0; i < kRepeats; ++i) {
        say("again\n");
        if (i % 50 == 0) ProcessSystemEvents();
    }
    say(kRawTitle);
    say("no line end");
    ProcessSystemEvents();
    std::exit(0);
}

// A fourth side: a node grid of 3 rows of 5 picture rings (node n is
// control n + 1), whose clicks toggle the mark as a console would and are
// written, one line each, to the file the variable names. Node 007 is
// marked for attention.
const char kGridVariable[] = "VQTEST_TERMINAL_GRID";
const char kGridPanel[] = R"toml(
[[panel]]
resource = 1
title = "Grid"
width = 400
height = 240
cell = {width = 40, height = 10}

  [[panel.array]]
  name = "NODE"
  kind = "picture_ring"
  count = 15
  first_id = 2
  step = 1
  columns = 5
  top = 10
  left = 10
  width = 44
  height = 40
  hgap = 4
  vgap = 4
  cell = {top = 1, left = 0, width = 4, height = 1, hgap = 1, vgap = 0}
  label = "{n:03}"
  callback = "TerminalGridClick"
  value = 0
  items = [
    { label = "off", value = 0 }, { label = "on", value = 1 }, { label = "third", value = 2 },
    { label = "off-marked", value = 3 }, { label = "on-marked", value = 4 }, { label = "third-marked", value = 5 },
  ]
)toml";

FILE *g_clicks = nullptr;

}  // namespace

VQTEST_CALLBACK int TerminalGridClick(int panel, int control, int event, void *, int, int) {
    if (event != EVENT_LEFT_CLICK) return 0;
    int v = 0;
    GetCtrlVal(panel, control, &v);
    SetCtrlVal(panel, control, v >= 3 ? v - 3 : v + 3);
    std::fprintf(g_clicks, "click %03d\n", control - 1);
    std::fflush(g_clicks);
    return 0;
}

namespace {

void gridInTerminal(const char *clicksFile) {
    g_clicks = std::fopen(clicksFile, "w");
    if (!g_clicks || InitCVIRTE(0, nullptr, 0) == 0) std::exit(3);
    std::string uir = std::string(clicksFile) + ".uir";
    FILE *f = std::fopen(uir.c_str(), "w");
    if (!f) std::exit(4);
    std::fputs(kGridPanel, f);
    std::fclose(f);
    int panel = LoadPanel(0, uir.c_str(), 1);
    if (panel < 0) std::exit(4);
    SetCtrlAttribute(panel, 8, ATTR_ATTENTION, 1);
    int attention = -1, none = -1;
    GetCtrlAttribute(panel, 8, ATTR_ATTENTION, &attention);
    GetCtrlAttribute(panel, 9, ATTR_ATTENTION, &none);
    std::fprintf(g_clicks, "attention %d %d\n", attention, none);
    std::fflush(g_clicks);
    DisplayPanel(panel);
    RunUserInterface();
    std::exit(0);
}

struct TerminalSide {
    TerminalSide() {
        if (const char *file = std::getenv(kSideVariable)) runInTerminal(file);
        if (const char *file = std::getenv(kLayoutVariable)) showInTerminal(file);
        if (const char *what = std::getenv(kStderrVariable)) writeStderrInTerminal(what);
        if (const char *file = std::getenv(kGridVariable)) gridInTerminal(file);
    }
} g_terminalSide;

// Runs this program's side named by `variable` in tmux (80x24).
void startSide(vqtest::Tmux &tmux, vqtest::TempDir &dir, const char *variable, const std::string &value) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    dir.write("run.sh", "trap : INT\n"
                        "env -u VQ_HEADLESS -u DISPLAY -u WAYLAND_DISPLAY VQ_BACKEND=terminal " +
                            std::string(variable) + "=" + value + " " + self + "\n"
                            "echo \"side ended: $?\"\n"
                            "exec cat\n");
    ASSERT_TRUE(tmux.start("sh " + dir.file("run.sh"), 80, 24));
}

TEST(TerminalHelpers, MeasureInCellsDrawAndTakeKeys) {
    if (!vqtest::Tmux::available()) GTEST_SKIP() << "tmux is not installed";
    vqtest::TempDir dir;
    std::string results = dir.file("results");
    vqtest::Tmux tmux;
    startSide(tmux, dir, kSideVariable, results);
    ASSERT_TRUE(tmux.waitFor([&](const std::string &) { return !vqtest::readFile(results).empty(); }))
        << tmux.screen();
    // One screen of 80x24 cells, a frame of one cell, Hangul two cells
    // each, no button down.
    EXPECT_EQ(vqtest::readFile(results), "monitors 1 80x24 frame 1 text 7x1 mouse 0\n");

    ASSERT_TRUE(tmux.waitForText("line 6")) << tmux.screen();
    std::string s = tmux.screen();
    EXPECT_NE(s.find("1.5"), std::string::npos) << s;
    EXPECT_NE(s.find("-7.25"), std::string::npos) << s;
    EXPECT_NE(s.find("*"), std::string::npos) << s;  // the graph's points
    EXPECT_NE(s.find("[x] Second"), std::string::npos) << s;
    EXPECT_NE(s.find("[ ] First"), std::string::npos) << s;
    // The caret stands in the entry, which has the focus.
    EXPECT_EQ(tmux.format("#{cursor_flag}"), "1");

    // Typing into the entry, moving over the table and scrolling the log.
    tmux.type("typed");
    ASSERT_TRUE(tmux.waitForText("typed")) << tmux.screen();
    tmux.keys({"BTab", "Down", "Right", "Enter", "Tab", "Tab", "Tab", "Tab", "Up", "Up", "Up", "Space"});
    tmux.key("C-c");
    ASSERT_TRUE(tmux.waitForText("side ended: 0")) << tmux.screen();
    EXPECT_EQ(tmux.format("#{alternate_on}"), "0");
}

// Controls the resource file places in cells keep their cells; one added
// without cells is mapped from its pixels, kept inside the panel's width,
// and made shorter or moved down where it would cover a placed one.
TEST(TerminalHelpers, ControlsWithoutCellsClearThePlacedOnes) {
    if (!vqtest::Tmux::available()) GTEST_SKIP() << "tmux is not installed";
    vqtest::TempDir dir;
    std::string uir = dir.write("t.uir", R"toml(
[[panel]]
resource = 1
width = 400
height = 240
cell = {width = 40, height = 10}

  [[panel.control]]
  id = 2
  kind = "button"
  label = "Placed"
  cell = {top = 6, left = 0, width = 12, height = 1}

  [[panel.control]]
  id = 3
  kind = "textbox"
  label = "Mapped log"
  top = 96
  left = 0
  width = 200
  height = 96
  value = "first\nsecond\n"

  [[panel.control]]
  id = 4
  kind = "checkbox"
  label = "At the edge"
  top = 216
  left = 380

  [[panel.control]]
  id = 5
  kind = "text"
  label = "Over"
  value = "it"
  top = 144
  left = 0
  width = 100
)toml");
    vqtest::Tmux tmux;
    startSide(tmux, dir, kLayoutVariable, uir);
    ASSERT_TRUE(tmux.waitForText("Placed")) << tmux.screen();
    // The log (rows 4 to 7 by its pixels) stops above the button: its
    // label and one line; the text mapped onto the button's row moves below it.
    EXPECT_EQ(tmux.row(4).substr(0, 10), "Mapped log") << tmux.screen();
    EXPECT_EQ(tmux.row(5).substr(0, 6), "second") << tmux.screen();
    EXPECT_EQ(tmux.row(6).substr(0, 12), "[  Placed  ]") << tmux.screen();
    EXPECT_EQ(tmux.row(7).substr(0, 7), "Over it") << tmux.screen();
    // The check box at the right edge shows whole inside the 40 columns.
    EXPECT_EQ(tmux.row(9).substr(25), "[ ] At the edge") << tmux.screen();
    tmux.key("C-c");
    ASSERT_TRUE(tmux.waitForText("side ended: 0")) << tmux.screen();
}

// What a program writes to stderr while its panel is in the terminal is
// kept out of the screen and shown once the terminal is given back: of
// what came, the newest 8 KB from a line start, after a count of the bytes
// let go; a line that came again and again once, with a count; controls and
// bytes that are not UTF-8 escaped, so the terminal is not retitled.
TEST(TerminalHelpers, StderrKeptBoundedAndShownAtTheEnd) {
    if (!vqtest::Tmux::available()) GTEST_SKIP() << "tmux is not installed";
    struct Case {
        int count, length;
    };
    for (Case c : {Case{300, 3000}, Case{2000, 20}, Case{0, 0}}) {
        SCOPED_TRACE(std::to_string(c.count) + " lines of " + std::to_string(c.length));
        vqtest::TempDir dir;
        vqtest::Tmux tmux;
        startSide(tmux, dir, kStderrVariable, vqtest::shellWord(std::to_string(c.count) + " " + std::to_string(c.length)));
        ASSERT_TRUE(tmux.waitForText("side ended: 0", 60)) << tmux.screen();
        std::string out = tmux.history();

        // What is kept, as it came: the numbered lines, the repeated line
        // once, its count, the title line.
        std::string note = "... the line above came " + std::to_string(kRepeats - 1) + " more times\n";
        std::string came;
        for (int i = 0; i < c.count; ++i) came += numberedLine(i, c.length);
        came += "again\n" + note + kRawTitle;
        std::string shown = came.size() > 8192 ? came.substr(came.size() - 8192) : came;
        std::string expected;
        if (shown.size() < came.size()) {
            if (came[came.size() - shown.size() - 1] != '\n') shown.erase(0, shown.find('\n') + 1);
            expected = "... " + std::to_string(came.size() - shown.size()) + " earlier bytes of stderr dropped\n";
        }
        expected += shown.substr(0, shown.size() - kRawTitle.size()) +
                    "title \\x1b]0;pwned\\x07 bell, \\x9b alone, \xea\xb0\x80 kept\n"
                    "no line end\n"
                    "side ended: 0\n";
        size_t at = out.find(expected.substr(0, 12));
        ASSERT_NE(at, std::string::npos) << out.substr(0, 2000);
        EXPECT_EQ(out.substr(at, expected.size()), expected);
        EXPECT_NE(tmux.format("#{pane_title}"), "pwned");
    }
}

// The node grid from the keyboard: Home, End and the pages move to its
// edges, Shift with them or an arrow marks the nodes passed over (a node
// already marked, or about to be, is left alone), and a node marked for
// attention shows a '?' where its glyph was.
TEST(TerminalHelpers, NodeGridKeysMoveAndMark) {
    if (!vqtest::Tmux::available()) GTEST_SKIP() << "tmux is not installed";
    vqtest::TempDir dir;
    std::string clicks = dir.file("clicks");
    vqtest::Tmux tmux;
    startSide(tmux, dir, kGridVariable, clicks);
    ASSERT_TRUE(tmux.waitForText("015")) << tmux.screen();
    EXPECT_EQ(vqtest::readFile(clicks), "attention 1 0\n");
    EXPECT_NE(tmux.row(2).find("007?"), std::string::npos) << tmux.screen();
    EXPECT_NE(tmux.row(2).find("008\u25cb"), std::string::npos) << tmux.screen();

    struct Step {
        std::vector<std::string> keys;
        std::string clicks;  // what the keys click, in order
    };
    const Step steps[] = {
        {{"End", "S-Left"}, "005 004"},             // to the row's end, then marks it and its left
        {{"NPage", "S-Home"}, "014 013 012 011"},   // to the last row, then marks to its start
        {{"PPage", "S-Right", "S-Right"}, "001 002 003"},  // 002 marked once, not toggled back
        {{"S-Down"}, "008"},                        // 003 is marked already
        {{"Home", "Space"}, "006"},                 // the row's start, clicked as ever
        {{"S-Up", "Right", "Space"}, "002"},        // 006 and 001 are marked: only Space clicks
    };
    std::string expected = "attention 1 0\n";
    for (const Step &step : steps) {
        SCOPED_TRACE(step.clicks);
        tmux.keys(step.keys);
        std::istringstream in(step.clicks);
        for (std::string n; in >> n;) expected += "click " + n + "\n";
        EXPECT_TRUE(tmux.waitFor([&](const std::string &) { return vqtest::readFile(clicks).size() >= expected.size(); }))
            << tmux.screen();
        EXPECT_EQ(vqtest::readFile(clicks), expected) << tmux.screen();
    }
    tmux.key("C-c");
    ASSERT_TRUE(tmux.waitForText("side ended: 0")) << tmux.screen();
}

}  // namespace
