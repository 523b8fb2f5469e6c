// The run-time engine on its headless back end: resource files, values and
// attributes, operator events, timers, popups and the utility services.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ptypeer.hpp"
#include "rte.h"
#include "rte_test.h"
#include "testutil.hpp"

namespace {

// One recorded callback call. EngineTestPanel stores control 0, so an entry with control 0 belongs
// to the panel itself and not to one of its controls.
struct Event {
    int panel, control, event;
};
// Callbacks append here in the order the engine calls them, and tests compare that order. There is
// no lock, so recording callbacks must run on the test's own thread. A test that wants to count
// afresh midway clears it by hand.
std::vector<Event> g_events;

}  // namespace

// Resource texts bind this function by the string "EngineTestCtrl", so renaming it means changing
// those texts. It stays outside the unnamed namespace, which would give it internal linkage.
VQTEST_CALLBACK int EngineTestCtrl(int panel, int control, int event, void *, int, int) {
    g_events.push_back({panel, control, event});
    return 0;
}

// Ends the loop with 7 on a close event. That number has no other meaning than to show
// RunUserInterface returning what QuitUserInterface was given.
VQTEST_CALLBACK int EngineTestPanel(int panel, int event, void *, int, int) {
    g_events.push_back({panel, 0, event});
    if (event == EVENT_CLOSE) QuitUserInterface(7);
    return 0;
}

// Never quits and records nothing. The signal test names it in a resource text to have a panel
// callback that gives the loop no reason to end.
VQTEST_CALLBACK int EngineTestPanelKeepsOpen(int, int, void *, int, int) { return 0; }

namespace {

// Started again as a second program by the signal test, the binary shows
// the panel of the resource file it is given and runs the loop; its exit
// code is the loop's result.
const int g_loopProbe = [] {
    // This runs during static initialisation, before main, so a probe process never reaches the
    // tests. Without the variable it returns 0 and the program goes on as the normal test binary.
    if (const char *file = std::getenv("VQ_LOOP_PROBE")) {
        int p = LoadPanel(0, file, 1);
        // A load failure gets its own exit code, so it can't be taken for a loop that ended with
        // 0.
        if (p < 0) _exit(90);
        DisplayPanel(p);
        // _exit skips static destructors and exit handlers, which suits a process whose static
        // initialisation has not finished yet.
        _exit(RunUserInterface());
    }
    return 0;
}();

}  // namespace

namespace {

// Several tests address these controls by number and rely on the values given here: changing an
// id, an item, the 0.5 second interval or the array's geometry shifts their expected results. The
// array's ids run 20, 18, 16, 14 and so stay clear of 2 to 8.
const char kGoodPanel[] = R"toml(
[[panel]]
resource = 3
name = "TP"
title = "Test panel"
callback = "EngineTestPanel"

  [[panel.control]]
  id = 2
  name = "COUNT"
  kind = "numeric"
  label = "Count"
  top = 40
  left = 10
  value = 12
  callback = "EngineTestCtrl"

  [[panel.control]]
  id = 3
  name = "LEVEL"
  kind = "numeric"
  data_type = "double"
  value = 2.5

  [[panel.control]]
  id = 4
  name = "NAME"
  kind = "string"
  label = "Level (μV)"
  value = "한글 text"

  [[panel.control]]
  id = 5
  name = "SPEED"
  kind = "ring"
  value = 9600
  items = [ { label = "fast", value = 115200 }, { label = "slow", value = 9600 } ]
  callback = "EngineTestCtrl"

  [[panel.control]]
  id = 6
  name = "GO"
  kind = "button"
  label = "Go"
  callback = "EngineTestCtrl"

  [[panel.control]]
  id = 7
  name = "LOG"
  kind = "textbox"

  [[panel.control]]
  id = 8
  name = "TICK"
  kind = "timer"
  interval = 0.5
  callback = "EngineTestCtrl"

  [[panel.array]]
  name = "CELL"
  kind = "picture_ring"
  count = 4
  first_id = 20
  step = -2
  columns = 2
  top = 100
  left = 10
  width = 30
  height = 20
  hgap = 5
  vgap = 3
  cell = {top = 5, left = 0, width = 4, height = 1, hgap = 1, vgap = 0}
  label = "{n:03}"
  callback = "EngineTestCtrl"
  dimmed = true
  items = [ { label = "a", value = 0 }, { label = "b", value = 1 } ]
)toml";

// Engine state outlives a single test within the process, so it is reset both before and after
// each one. GoogleTest builds a new fixture object per test, which gives each its own directory.
class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        HL_Reset();
        g_events.clear();
    }
    void TearDown() override { HL_Reset(); }
    // Returns the panel handle, or a negative UIE code if the load fails. The file name is fixed
    // because expected error texts quote it, as in "t.uir:1"; a second load in the same test
    // writes to that name again. The default resource 3 is the number in kGoodPanel.
    int load(const std::string &text, int resource = 3) {
        std::string path = dir.write("t.uir", text);
        return LoadPanel(0, path.c_str(), resource);
    }
    vqtest::TempDir dir;
};

TEST_F(Engine, LoadsPanelWithControlsItemsAndArrays) {
    int p = load(kGoodPanel);
    ASSERT_GT(p, 0);
    int i = 0;
    double d = 0;
    char s[64];
    // The pointer's type has to match the control's data type: int for control 2, double for 3, a
    // character buffer for 4.
    GetCtrlVal(p, 2, &i);
    EXPECT_EQ(i, 12);
    GetCtrlVal(p, 3, &d);
    EXPECT_EQ(d, 2.5);
    GetCtrlVal(p, 4, s);
    EXPECT_STREQ(s, "\xC7\xD1\xB1\xDB text");  // stored as CP949
    GetCtrlAttribute(p, 4, ATTR_LABEL_TEXT, s);
    EXPECT_STREQ(s, "Level (\xA5\xEC" "V)");
    GetCtrlVal(p, 5, &i);
    EXPECT_EQ(i, 9600);
    // The value 9600 belongs to the second item, so the index is 1 although the file names the
    // value and not the index.
    GetCtrlIndex(p, 5, &i);
    EXPECT_EQ(i, 1);
    GetLabelFromIndex(p, 5, 0, s);
    EXPECT_STREQ(s, "fast");
    GetPanelAttribute(p, ATTR_TITLE, s);
    EXPECT_STREQ(s, "Test panel");
    // Array elements: ids 20, 18, 16, 14 laid out two per row.
    struct {
        int id, top, left;
        const char *label;
    } cells[] = {{20, 100, 10, "001"}, {18, 100, 45, "002"}, {16, 123, 10, "003"}, {14, 123, 45, "004"}};
    // With two columns, the column pitch is width 30 + hgap 5, so left goes from 10 to 45. The row
    // pitch is height 20 + vgap 3, so top goes from 100 to 123. The label pattern {n:03} counts
    // elements from 1.
    for (auto &c : cells) {
        int top, left, dimmed;
        GetCtrlAttribute(p, c.id, ATTR_TOP, &top);
        GetCtrlAttribute(p, c.id, ATTR_LEFT, &left);
        GetCtrlAttribute(p, c.id, ATTR_LABEL_TEXT, s);
        GetCtrlAttribute(p, c.id, ATTR_DIMMED, &dimmed);
        EXPECT_EQ(top, c.top) << c.id;
        EXPECT_EQ(left, c.left) << c.id;
        EXPECT_STREQ(s, c.label);
        EXPECT_EQ(dimmed, 1);
    }
    // Id 16 is the third element (20, 18, 16), hence panel name, array name and position 3 joined
    // by underscores.
    GetCtrlAttribute(p, 16, ATTR_CONSTANT_NAME, s);
    EXPECT_STREQ(s, "TP_CELL_3");
}

TEST_F(Engine, BadResourceFilesAreRefusedWithAReason) {
    // The code must match exactly, while the reason is just a part of the message, so wording
    // around it may change. The position "t.uir:3" pins the line on which the bad key stands.
    struct Case {
        const char *name;
        std::string text;
        int resource;
        int code;
        const char *reason;
    } cases[] = {
        {"syntax", "[[panel]\nresource = 1\n", 1, UIE_BadFileFormat, "t.uir:1"},
        {"unknown key", "[[panel]]\nresource = 1\ncolour = 3\n", 1, UIE_BadFileFormat, "unknown key 'colour'"},
        {"unknown kind", "[[panel]]\nresource = 1\n[[panel.control]]\nid = 2\nkind = \"dial\"\n", 1,
         UIE_BadFileFormat, "unknown kind 'dial'"},
        {"duplicate id",
         "[[panel]]\nresource = 1\n[[panel.control]]\nid = 2\nkind = \"button\"\n[[panel.control]]\nid = 2\n"
         "kind = \"button\"\n",
         1, UIE_BadFileFormat, "control id 2 is used twice"},
        {"value of no item",
         "[[panel]]\nresource = 1\n[[panel.control]]\nid = 2\nkind = \"ring\"\nvalue = 5\n"
         "items = [{label = \"a\", value = 1}]\n",
         1, UIE_BadFileFormat, "no item has that value"},
        {"not UTF-8", "[[panel]]\nresource = 1\ntitle = \"\xC7\xD1\"\n", 1, UIE_BadFileFormat, "not valid UTF-8"},
        {"bare Latin letter", "[[panel]]\nresource = 1\n\xC2\xB5 = 1\n", 1, UIE_BadFileFormat, "t.uir:3"},
        {"cell not a table", "[[panel]]\nresource = 1\n[[panel.control]]\nid = 2\nkind = \"button\"\ncell = 3\n", 1,
         UIE_BadFileFormat, "'cell' must be a table"},
        {"cell without a width",
         "[[panel]]\nresource = 1\n[[panel.control]]\nid = 2\nkind = \"button\"\ncell = {top = 1, left = 2}\n", 1,
         UIE_BadFileFormat, "'cell' needs"},
        {"gap in a control's cell",
         "[[panel]]\nresource = 1\n[[panel.control]]\nid = 2\nkind = \"button\"\n"
         "cell = {top = 0, left = 0, width = 8, height = 1, hgap = 1}\n",
         1, UIE_BadFileFormat, "unknown key 'hgap'"},
        {"panel cell with a place", "[[panel]]\nresource = 1\ncell = {top = 1, width = 80, height = 24}\n", 1,
         UIE_BadFileFormat, "unknown key 'top'"},
        {"missing resource", "[[panel]]\nresource = 1\n", 9, UIE_ResourceNotFound, "no panel with resource number 9"},
        {"unbound callback",
         "[[panel]]\nresource = 1\n[[panel.control]]\nid = 2\nkind = \"button\"\ncallback = \"NoSuchFunction\"\n", 1,
         UIE_CallbackNotFound, "'NoSuchFunction'"},
    };
    for (auto &c : cases) {
        // The capture is closed right after the load, so the text examined below is what this one
        // load wrote.
        testing::internal::CaptureStderr();
        int r = load(c.text, c.resource);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r, c.code) << c.name;
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.name << ": " << err;
        // The newline count holds the message to exactly one finished line, even for a file with
        // several lines of content.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": one line: " << err;
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadPanel(0, dir.file("absent.uir").c_str(), 1), UIE_FileNotFound);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("absent.uir"), std::string::npos);
    // The cases above used resource number 1 in nearly all files, some failing only at a control
    // inside the panel. Finding no panel 1 shows that a half-built one was taken away again.
    EXPECT_EQ(HL_FindPanel(1), -1) << "a failed load leaves no panel";
}

// Joins n copies of s; n = 0 gives an empty string.
std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A small file must not crash the reader by its nesting, nor make it copy
// without bound: the reason names what is too much.
TEST_F(Engine, FilesThatNestOrMultiplyWithoutBoundAreRefused) {
    const std::string head = "[[panel]]\nresource = 1\n";
    // Left open on purpose: each array case appends its own count, label or items to this header.
    const std::string array = head + "[[panel.array]]\nkind = \"ring\"\nfirst_id = 1\n";
    std::string items = "items = [";
    // 500 items are modest by themselves, but an array of 1000 elements would copy them into
    // 500,000. TOML permits the trailing comma before the closing bracket.
    for (int i = 0; i < 500; ++i) items += "{label = \"item\", value = " + std::to_string(i) + "},";
    items += "]\n";
    std::string manyPanels;
    // One of these arrays copies 1000 labels of 1000 bytes, about 1 MB. Twenty of them come to
    // about 20 MB, so the bound has to be kept over the whole file and not per array.
    for (int r = 1; r <= 20; ++r)
        manyPanels += "[[panel]]\nresource = " + std::to_string(r) + "\n[[panel.array]]\nkind = \"button\"\n"
                      "first_id = 1\ncount = 1000\nlabel = \"" + std::string(1000, 'x') + "\"\n";
    // The nesting cases use 100 levels, just far enough past the limit of 64, except the table
    // header: its 200,000 levels would exhaust the stack of a reader that recursed before
    // counting.
    struct {
        const char *name;
        std::string text;
        const char *reason;
    } cases[] = {
        {"dotted table header", head + "[" + repeat("a.", 200000) + "a]\n", "t.uir: line 3: tables, arrays"},
        {"dotted key", head + repeat("a.", 100) + "a = 1\n", "nest deeper than 64 levels"},
        {"inline tables", head + "x = " + repeat("{a = ", 100) + "1" + repeat("}", 100) + "\n", "nest deeper"},
        {"arrays", head + "x = " + repeat("[", 100) + repeat("]", 100) + "\n", "nest deeper"},
        {"long label in each element", array + "count = 10000\nlabel = \"" + std::string(4000, 'x') + "\"\n",
         "10000 copies of the label and items"},
        {"many items in each element", array + "count = 1000\n" + items, "1000 copies of the label and items"},
        {"arrays of all panels together", manyPanels, "bytes the file's arrays may copy"},
    };
    for (auto &c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(load(c.text, 1), UIE_BadFileFormat) << c.name;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.name << ": " << err;
    }
    // Dots, brackets and braces in strings and comments are text, not nesting.
    std::string text = repeat("[.{", 100);
    // The same 100 groups of "[.{" go into a literal string and a multi-line basic string. The
    // second ends in an escaped quote followed by the three closing ones; a scan that missed the
    // escape would close the string one quote early and read the last quote as a new string.
    std::string controls = "[[panel.control]]\nid = 2\nkind = \"text\"\nlabel = '''" + text +
                           "'''\n[[panel.control]]\nid = 3\nkind = \"text\"\nlabel = \"\"\"\n" + text +
                           "\\\"\"\"\"\n";
    // The title and the trailing comment carry the text too. Counted as nesting, it would pass 64
    // levels at once and the load would fail.
    int p = load(head + "title = \"" + text + "\"  # " + text + "\n" + controls, 1);
    EXPECT_GT(p, 0);
}

TEST_F(Engine, ValuesFollowTheControlsDataType) {
    int p = load(kGoodPanel);
    ASSERT_GT(p, 0);
    EXPECT_EQ(SetCtrlVal(p, 2, 99), 0);
    EXPECT_EQ(SetCtrlVal(p, 3, 0.125), 0);
    EXPECT_EQ(SetCtrlVal(p, 4, "abc"), 0);
    EXPECT_EQ(SetCtrlVal(p, 5, 115200), 0);
    // The refused 300 must also leave the earlier 115200 in place; the index 0 read further down
    // confirms it.
    EXPECT_EQ(SetCtrlVal(p, 5, 300), UIE_BadAttributeValue) << "a ring takes only its items' values";
    int i;
    double d;
    char s[64];
    GetCtrlVal(p, 2, &i);
    GetCtrlVal(p, 3, &d);
    GetCtrlVal(p, 4, s);
    EXPECT_EQ(i, 99);
    EXPECT_EQ(d, 0.125);
    EXPECT_STREQ(s, "abc");
    GetCtrlIndex(p, 5, &i);
    EXPECT_EQ(i, 0);
    // A text box collects what is set into it.
    SetCtrlVal(p, 7, "one\n");
    // Setting a text box appends, unlike the string control 4, where "abc" replaced the text from
    // the file.
    SetCtrlVal(p, 7, "two\n");
    GetCtrlVal(p, 7, s);
    EXPECT_STREQ(s, "one\ntwo\n");
    // The value attribute is the same value.
    SetCtrlAttribute(p, 2, ATTR_CTRL_VAL, 5);
    GetCtrlAttribute(p, 2, ATTR_CTRL_VAL, &i);
    EXPECT_EQ(i, 5);
    // Changing the data type converts the value.
    SetCtrlAttribute(p, 3, ATTR_DATA_TYPE, VAL_INTEGER);
    // Control 3 was a double until now. From here on its value is passed as an int and read into
    // an int.
    SetCtrlVal(p, 3, 4);
    GetCtrlVal(p, 3, &i);
    EXPECT_EQ(i, 4);
    EXPECT_EQ(SetCtrlVal(p, 99, 1), UIE_BadControlId);
    EXPECT_EQ(SetCtrlVal(p + 100, 2, 1), UIE_BadPanelHandle);
    EXPECT_TRUE(g_events.empty()) << "the program's own changes raise no events";
}

TEST_F(Engine, ListItemsAndBoundingRectangle) {
    int p = NewPanel(0, "lists", 10, 10, 200, 300);
    int ring = NewCtrl(p, CTRL_RING, "Pick", 50, 20);
    ASSERT_GT(ring, 0);
    InsertListItem(p, ring, -1, "a", 10);
    InsertListItem(p, ring, -1, "c", 30);
    // An index of -1 appends, while 1 inserts before the item now at 1. The list becomes a, b, c
    // with values 10, 20, 30.
    InsertListItem(p, ring, 1, "b", 20);
    int n, v, idx;
    GetNumListItems(p, ring, &n);
    EXPECT_EQ(n, 3);
    GetValueFromIndex(p, ring, 1, &v);
    EXPECT_EQ(v, 20);
    SetCtrlIndex(p, ring, 2);
    // Item c is current at index 2. Removing item 0 moves it to index 1, so the engine has to
    // shift the index for the value to stay 30.
    DeleteListItem(p, ring, 0, 1);
    GetCtrlIndex(p, ring, &idx);
    EXPECT_EQ(idx, 1) << "the current item stays the same item";
    GetCtrlVal(p, ring, &v);
    EXPECT_EQ(v, 30);
    EXPECT_EQ(SetCtrlIndex(p, ring, 5), UIE_IndexOutOfRange);
    int top, left, height, width;
    SetCtrlAttribute(p, ring, ATTR_WIDTH, 120);
    SetCtrlAttribute(p, ring, ATTR_HEIGHT, 22);
    GetCtrlBoundingRect(p, ring, &top, &left, &height, &width);
    // The label adds 16 above the control: top 50 - 16 = 34 and height 22 + 16 = 38. Left and
    // width are the control's own.
    EXPECT_EQ(top, 34) << "the label sits above the control";
    EXPECT_EQ(left, 20);
    EXPECT_EQ(height, 38);
    EXPECT_EQ(width, 120);
    DiscardCtrl(p, ring);
    EXPECT_EQ(GetNumListItems(p, ring, &n), UIE_BadControlId);
}

TEST_F(Engine, OperatorEventsSkipDimmedHiddenAndCoveredControls) {
    int p = load(kGoodPanel);
    DisplayPanel(p);
    // Posted events wait in a queue until ProcessSystemEvents runs. The click and the ring change
    // yield two callbacks each and the dimmed cell none, which makes four.
    HL_PostClick(p, 6);          // button: left click, then commit
    HL_PostLeftClick(p, 20);     // dimmed cell: refused
    HL_PostSetIndex(p, 5, 0);    // ring: value change, then commit
    ProcessSystemEvents();
    ASSERT_EQ(g_events.size(), 4u);
    EXPECT_EQ(g_events[0].event, EVENT_LEFT_CLICK);
    EXPECT_EQ(g_events[1].event, EVENT_COMMIT);
    EXPECT_EQ(g_events[2].event, EVENT_VAL_CHANGED);
    EXPECT_EQ(g_events[3].control, 5);
    EXPECT_EQ(HL_RefusedEvents(), 1);

    SetCtrlAttribute(p, 20, ATTR_DIMMED, 0);
    SetCtrlAttribute(p, 6, ATTR_VISIBLE, 0);
    g_events.clear();
    HL_PostLeftClick(p, 20);
    HL_PostClick(p, 6);
    ProcessSystemEvents();
    // A left click alone brings no commit, so the cell that is no longer dimmed yields a single
    // event. The hidden button now counts as refused, and that counter adds up over the test: 1 +
    // 1 = 2.
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].control, 20);
    EXPECT_EQ(HL_RefusedEvents(), 2);

    // A modal popup panel keeps the operator away from the panel beneath.
    int popup = NewPanel(0, "popup", 0, 0, 50, 50);
    int ok = NewCtrl(popup, CTRL_COMMAND_BUTTON, "OK", 5, 5);
    InstallCtrlCallback(popup, ok, EngineTestCtrl, nullptr);
    InstallPopup(popup);
    g_events.clear();
    HL_PostLeftClick(p, 20);
    HL_PostClick(popup, ok);
    ProcessSystemEvents();
    // Both events come from the popup's button, a left click and a commit. The click on cell 20 is
    // dropped, not kept until the popup closes.
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].panel, popup);
    DiscardPanel(popup);
    HL_PostLeftClick(p, 20);
    ProcessSystemEvents();
    // The log was not cleared, so the third entry is the new click on cell 20, accepted again once
    // the popup is gone.
    EXPECT_EQ(g_events.size(), 3u);
}

TEST_F(Engine, CloseEndsTheLoopThroughThePanelCallback) {
    int p = load(kGoodPanel);
    DisplayPanel(p);
    // With the timer off, no tick can land in the log behind the close event, which is expected to
    // be the last entry.
    SetCtrlAttribute(p, 8, ATTR_ENABLED, 0);
    // The close is queued before the loop starts, and the loop must still pick it up.
    HL_PostClose(p);
    EXPECT_EQ(RunUserInterface(), 7);
    ASSERT_FALSE(g_events.empty());
    EXPECT_EQ(g_events.back().event, EVENT_CLOSE);
}

// SIGINT and SIGTERM end the loop whatever the panel's callback does, also
// when nothing else would wake the loop.
TEST_F(Engine, SignalsEndTheLoopWhateverThePanelCallbackDoes) {
    // The empty string gives a panel with no callback at all, the other one whose callback never
    // quits. Resource number 1 is what the probe at the top asks for.
    for (const char *callback : {"", "callback = \"EngineTestPanelKeepsOpen\"\n"}) {
        std::string file = dir.write("loop.uir", std::string("[[panel]]\nresource = 1\n") + callback);
        for (int sig : {SIGTERM, SIGINT}) {
            // Runs this same binary again with VQ_LOOP_PROBE set, so g_loopProbe takes over.
            // Status 0 is then the loop's own result; a process killed outright by the signal, or
            // one that could not load the file, would not end that way.
            auto r = vqtest::runProgram({"/proc/self/exe"}, {"VQ_LOOP_PROBE=" + file, "VQ_HEADLESS=1"}, 10, sig);
            EXPECT_EQ(r.status, 0) << "signal " << sig << ", " << (*callback ? callback : "no callback") << r.err;
        }
    }
}

// Calls posted by other threads wake a loop that has nothing else to do
// and run on the loop's thread, each thread's in the order it posted them.
struct Posted {
    int thread, seq;
};
struct PostedSeen {
    // Braces with a plain number pick the size constructor here, so this is two empty lists, one
    // per posting thread. The thread number is used as the index unchecked, so starting more
    // threads means raising it.
    std::vector<std::vector<int>> seqs{2};
    bool offLoop = false;
    std::thread::id loop;
    int total = 0;
};
// Written by takePosted on the loop's thread and read after the loop has ended, hence without a
// lock. The posting threads don't touch it.
PostedSeen g_posted;

void takePosted(void *data) {
    // The posting thread allocated this with new, and ownership passes along with the call; it is
    // freed here, once per call.
    std::unique_ptr<Posted> p(static_cast<Posted *>(data));
    g_posted.seqs[static_cast<size_t>(p->thread)].push_back(p->seq);
    g_posted.offLoop = g_posted.offLoop || std::this_thread::get_id() != g_posted.loop;
    // 2 threads times 1000 calls make 2000. Quitting on the last one means a lost call keeps the
    // loop running until the watchdog ends it.
    if (++g_posted.total == 2000) QuitUserInterface(5);
}

TEST_F(Engine, CallsPostedFromOtherThreadsRunOnTheLoopInTheirOrder) {
    int p = load(kGoodPanel);
    DisplayPanel(p);
    // This has to come before the threads start, since their calls count from the first post.
    g_posted = PostedSeen{};
    g_posted.loop = std::this_thread::get_id();
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 1000; ++i) {
                PostDeferredCall(takePosted, new Posted{t, i});
                // A pause after each hundredth call gives the loop time to run dry, so that it is
                // woken from sleep as well as fed in bursts.
                if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    // Should the loop never wake, a signal ends it, and the test fails.
    std::atomic<bool> done{false};
    // Waits up to 1000 times 10 ms, about ten seconds, in short naps so that it leaves soon after
    // done is set.
    std::thread watchdog([&] {
        for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done) kill(getpid(), SIGTERM);
    });
    EXPECT_EQ(RunUserInterface(), 5);
    // Must be set before the join, or the watchdog would sit out its full time and then send the
    // signal to a loop that has already ended.
    done = true;
    watchdog.join();
    for (auto &t : threads) t.join();
    EXPECT_FALSE(g_posted.offLoop);
    for (const auto &seqs : g_posted.seqs) {
        // The size is checked first because a sorted list could still lack calls; 1000 entries in
        // rising order show that none was lost or overtaken.
        ASSERT_EQ(seqs.size(), 1000u);
        EXPECT_TRUE(std::is_sorted(seqs.begin(), seqs.end()));
    }
}

// One call at a time, each posted when the loop has run the one before and
// is on its way back to sleep: at some moment of that way each time, so
// that a call taken in while the loop looks at its descriptors is still run
// before it sleeps.
std::atomic<int> g_ran{0};
// Runs on the loop's thread while the poster watches the counter from its own, which is why g_ran
// is atomic.
void countAndMaybeQuit(void *) {
    if (++g_ran == 3000) QuitUserInterface(6);
}

TEST_F(Engine, ACallPostedAsTheLoopGoesToSleepIsRunBeforeItSleeps) {
    int p = load(kGoodPanel);
    DisplayPanel(p);
    g_ran = 0;
    std::atomic<bool> done{false};
    std::thread poster([&] {
        for (int i = 0; i < 3000 && !done; ++i) {
            PostDeferredCall(countAndMaybeQuit, nullptr);
            // Spins until call i has run, when g_ran reaches i + 1. Testing done as well lets the
            // poster leave if the watchdog has ended the loop; otherwise the join below would
            // hang.
            while (g_ran.load() <= i && !done) {}
            // A few microseconds more or less each round.
            for (int spin = (i * 37) % 400; spin > 0; --spin) std::atomic_signal_fence(std::memory_order_seq_cst);
        }
    });
    std::thread watchdog([&] {
        for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done) kill(getpid(), SIGTERM);
    });
    EXPECT_EQ(RunUserInterface(), 6) << g_ran.load() << " calls ran";
    done = true;
    poster.join();
    watchdog.join();
}

TEST_F(Engine, TimersTickOnTheirIntervalWhileEnabled) {
    // Switched before the panel is loaded, so that the timer's first interval is measured on the
    // clock the test moves.
    HL_UseManualClock(1);
    int p = load(kGoodPanel);
    auto ticks = [] {
        return std::count_if(g_events.begin(), g_events.end(), [](const Event &e) { return e.event == EVENT_TIMER_TICK; });
    };
    // 0.4 is short of the 0.5 second interval, and the next 0.1 makes it due.
    HL_AdvanceClock(0.4);
    ProcessSystemEvents();
    EXPECT_EQ(ticks(), 0);
    HL_AdvanceClock(0.1);
    ProcessSystemEvents();
    EXPECT_EQ(ticks(), 1);
    // Far behind: one tick, then the rhythm starts again from now.
    HL_AdvanceClock(3.0);
    ProcessSystemEvents();
    EXPECT_EQ(ticks(), 2);
    HL_AdvanceClock(0.5);
    ProcessSystemEvents();
    EXPECT_EQ(ticks(), 3);
    SetCtrlAttribute(p, 8, ATTR_ENABLED, 0);
    // Ten intervals pass while the timer is disabled and must not produce a tick.
    HL_AdvanceClock(5);
    ProcessSystemEvents();
    EXPECT_EQ(ticks(), 3);
    double interval = 0;
    SetCtrlAttribute(p, 8, ATTR_INTERVAL, 2.0);
    GetCtrlAttribute(p, 8, ATTR_INTERVAL, &interval);
    EXPECT_EQ(interval, 2.0);
    double before = Timer();
    // No one else moves the manual clock here, so Delay has to advance it by itself, and the
    // difference is exactly the time asked for.
    Delay(1.5);
    EXPECT_DOUBLE_EQ(Timer() - before, 1.5);
}

TEST_F(Engine, PopupsWaitForTheirAnswerWhileTheLoopRuns) {
    HL_UseManualClock(1);
    int p = load(kGoodPanel);
    DisplayPanel(p);
    // Held popups stay open until answered, so ConfirmPopup below runs the loop meanwhile. The
    // idle functions must be registered before it, because it does not return until one of them
    // answers.
    HL_HoldPopups(1);
    struct Script {
        int step = 0;
    } script;
    // While the question is up, a timer still ticks; then the answer comes.
    HL_WhenIdle(
        [](void *) {
            EXPECT_TRUE(HL_PopupOpen());
            HL_PostClick(HL_FindPanel(3), 6);  // refused: the popup is modal
            HL_AdvanceClock(0.5);
        },
        &script);
    HL_WhenIdle([](void *) { HL_AnswerPopup(0); }, &script);
    int answer = ConfirmPopup("Question", "Proceed?");
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(HL_RefusedEvents(), 1);
    // The tick is the sole entry: the click on button 6 reached no callback and shows up in the
    // refused count instead.
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].event, EVENT_TIMER_TICK);
    auto seen = vqtest::popups();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, 1);
    EXPECT_EQ(seen[0].title, "Question");
    EXPECT_EQ(seen[0].text, "Proceed?");

    HL_HoldPopups(0);
    // Without holding, a popup returns at once, a confirmation with the answer set here. It still
    // enters the log, which therefore ends with three.
    HL_SetConfirmAnswer(1);
    EXPECT_EQ(ConfirmPopup("Again", "?"), 1);
    EXPECT_EQ(MessagePopup("Note", "done"), 0);
    EXPECT_EQ(vqtest::popups().size(), 3u);
}

namespace {

// A callback that is busy: it shows the messages asked of it, then notes
// how many ticks of the watched timer it saw meanwhile.
struct Busy {
    // A caller sets how many messages to show. The value -1 means the callback has not finished;
    // anything from 0 up is the tick count it saw, and the script waits for that change.
    int messages = 0;
    int ticksMeanwhile = -1;
} g_busy;

// Control 4 is the WATCH timer of kBusyPanel. Ticks of the SLOW timer, control 3, don't count, and
// its callback doesn't record them either.
int watchedTicks() {
    return static_cast<int>(std::count_if(g_events.begin(), g_events.end(), [](const Event &e) {
        return e.control == 4 && e.event == EVENT_TIMER_TICK;
    }));
}

void beBusy() {
    // The request is taken and set to zero before the first message opens. A later tick of the
    // SLOW timer then finds nothing to do and returns, instead of showing the messages again or
    // overwriting the result.
    int n = std::exchange(g_busy.messages, 0);
    if (n == 0) return;
    for (int i = 0; i < n; ++i) MessagePopup("Busy", "one moment");
    g_busy.ticksMeanwhile = watchedTicks();
}

// Gives beBusy the signature that PostDeferredCall needs; the data pointer is not used.
void beBusyLater(void *) { beBusy(); }

}  // namespace

VQTEST_CALLBACK int EngineTestBusy(int, int, int event, void *, int, int) {
    // A button click delivers a left click before its commit. Acting on the commit alone keeps the
    // messages to one start per click.
    if (event == EVENT_COMMIT || event == EVENT_TIMER_TICK) beBusy();
    return 0;
}

namespace {

// SLOW is faster than WATCH on purpose: moving the clock by 0.25 starts the busy callback while
// WATCH, at 0.5, is not yet due.
const char kBusyPanel[] = R"toml(
[[panel]]
resource = 4
name = "BUSY"
title = "Busy"

  [[panel.control]]
  id = 2
  name = "GO"
  kind = "button"
  label = "Go"
  callback = "EngineTestBusy"

  [[panel.control]]
  id = 3
  name = "SLOW"
  kind = "timer"
  interval = 0.25
  callback = "EngineTestBusy"

  [[panel.control]]
  id = 4
  name = "WATCH"
  kind = "timer"
  interval = 0.5
  callback = "EngineTestCtrl"
)toml";

}  // namespace

TEST_F(Engine, TimersWaitWhileACallbacksMessagesAreUpAndTickOnceAfter) {
    enum From { Button, TimerTick, DeferredCall };
    for (From from : {Button, TimerTick, DeferredCall}) {
        SCOPED_TRACE(from == Button ? "a button's callback" : from == TimerTick ? "a timer's tick" : "a deferred call");
        // SetUp runs once for the whole test, so each of the three rounds has to clear the engine
        // and the log for itself. The manual clock is set again after the reset and before the
        // load.
        HL_Reset();
        g_events.clear();
        HL_UseManualClock(1);
        int p = load(kBusyPanel, 4);
        ASSERT_GT(p, 0);
        DisplayPanel(p);
        // In the other two rounds this timer stays off, or its tick could start the messages in
        // place of the button or the deferred call.
        SetCtrlAttribute(p, 3, ATTR_ENABLED, from == TimerTick ? 1 : 0);
        HL_HoldPopups(1);
        g_busy = Busy{2, -1};
        // Each step has a name and an action, some with a condition to wait for in between. The
        // clock moves and the answers are given while the callback is still inside MessagePopup.
        vqtest::Script s;
        s.then("the callback starts",
               [&] {
                   if (from == Button) HL_PostClick(p, 2);
                   if (from == TimerTick) HL_AdvanceClock(0.25);
                   if (from == DeferredCall) PostDeferredCall(beBusyLater, nullptr);
               })
            .then("its first message", [] { return HL_PopupOpen() && HL_PopupCount() == 1; },
                  [] { HL_AdvanceClock(2.0); })
            .then("four periods later", [] {
                // The clock has moved 2.0 seconds, four WATCH periods, yet no tick may be
                // delivered while the callback is waiting for its answer.
                EXPECT_EQ(watchedTicks(), 0);
                HL_AnswerPopup(1);
            })
            .then("its second message", [] { return HL_PopupOpen() && HL_PopupCount() == 2; },
                  [] { HL_AdvanceClock(1.0); })
            .then("two periods later", [] {
                EXPECT_EQ(watchedTicks(), 0);
                HL_AnswerPopup(1);
            })
            .then("the callback returned", [] { return g_busy.ticksMeanwhile >= 0; }, [] {})
            .then("the loop went round", [] {});
        ASSERT_TRUE(s.run());
        EXPECT_EQ(g_busy.ticksMeanwhile, 0);
        EXPECT_EQ(watchedTicks(), 1) << "late by six periods, the timer ticks once";
        // One more interval gives one more tick, so the missed periods are dropped and the rhythm
        // starts again from the late tick.
        HL_AdvanceClock(0.5);
        ProcessSystemEvents();
        EXPECT_EQ(watchedTicks(), 2);
    }
}

TEST_F(Engine, PopupLogKeepsTheNewestWithoutGrowingForever) {
    // Empties the log, so that the indexes used below start at 0 with the first message of this
    // test.
    HL_ClearPopups();
    // Five more than the 10000 entries the log keeps, so that messages 0 to 4 fall out.
    const int shown = 10005;
    char text[32];
    for (int i = 0; i < shown; ++i) {
        std::snprintf(text, sizeof text, "reply %d", i);
        MessagePopup("Note", text);
    }
    // The count covers messages that were shown but dropped since, and indexes keep counting from
    // the first one: index 10005 - 10000 = 5 is the oldest still there.
    EXPECT_EQ(HL_PopupCount(), shown);
    char seen[32];
    EXPECT_EQ(HL_GetPopup(0, nullptr, nullptr, 0, seen, sizeof seen, nullptr), -1) << "the oldest are gone";
    ASSERT_EQ(HL_GetPopup(shown - 1, nullptr, nullptr, 0, seen, sizeof seen, nullptr), 0);
    EXPECT_STREQ(seen, "reply 10004");
    ASSERT_EQ(HL_GetPopup(shown - 10000, nullptr, nullptr, 0, seen, sizeof seen, nullptr), 0);
    EXPECT_STREQ(seen, "reply 5");
}

TEST_F(Engine, RadioGroupFromTree) {
    int p = NewPanel(0, "radio", 0, 0, 100, 100);
    int tree = NewCtrl(p, CTRL_TREE, "", 0, 0);
    for (const char *l : {"one", "two", "three"}) InsertListItem(p, tree, -1, l, 0);
    // Starts at a value no option has, so the -1 expected after the conversion must have been
    // written by the call.
    int marked = 5;
    EXPECT_EQ(Radio_GetMarkedOption(p, tree, &marked), UIE_NotAllowed) << "not yet a radio group";
    EXPECT_EQ(Radio_ConvertFromTree(p, tree), 0);
    Radio_GetMarkedOption(p, tree, &marked);
    EXPECT_EQ(marked, -1);
    SetCtrlIndex(p, tree, 1);
    Radio_GetMarkedOption(p, tree, &marked);
    EXPECT_EQ(marked, 1);
    DisplayPanel(p);
    // This marks an option as the operator would, by an event that needs the panel displayed,
    // where SetCtrlIndex above did it from the program.
    HL_PostSetIndex(p, tree, 2);
    ProcessSystemEvents();
    Radio_GetMarkedOption(p, tree, &marked);
    EXPECT_EQ(marked, 2);
}

TEST(EngineUtil, FmtForms) {
    char out[128];
    struct {
        int code;
        const char *want;
    } cases[] = {{-1, "RS232 error number -1"}, {-5, "RS232 error number -5"}, {-270, "RS232 error number -270"}};
    for (auto &c : cases) {
        // The part before "<" says what is written, here a string into out, and the part after it
        // is the pattern that takes the remaining arguments.
        Fmt(out, "%s<RS232 error number %i", c.code);
        EXPECT_STREQ(out, c.want);
    }
    Fmt(out, "%s<%s = %f[p2] (%d)", "pi", 3.14159, 3);
    // The modifier [p2] limits the number to two decimals, so 3.14159 becomes 3.14.
    EXPECT_STREQ(out, "pi = 3.14 (3)");
}

TEST(EngineUtil, PathsAndFiles) {
    vqtest::TempDir dir;
    char path[MAX_PATHNAME_LEN];
    MakePathname("a/b", "c.txt", path);
    EXPECT_STREQ(path, "a/b/c.txt");
    // The directory already ends in a backslash, so no further separator is added.
    MakePathname("a\\b\\", "c.txt", path);
    EXPECT_STREQ(path, "a\\b\\c.txt");
    std::string longName(MAX_PATHNAME_LEN, 'n');  // never a cut path
    // The name by itself fills the buffer's length and leaves no room for the terminating null.
    // The result is an error and an empty path, so a caller that ignores the code does not use a
    // cut name.
    EXPECT_EQ(MakePathname("a", longName.c_str(), path), UTIL_BadPath);
    EXPECT_STREQ(path, "");
    GetProjectDir(path);
    EXPECT_EQ(std::string(path), VQ_BIN_DIR);

    std::string f = dir.write("x.dat", "1");
    dir.write("y.dat", "2");
    dir.write("z.txt", "3");
    // The result tells the kind of entry: 0 for a file, 1 for a directory, -1 if there is none.
    // Attributes that aren't wanted may be passed as null.
    EXPECT_EQ(GetFileAttrs(f.c_str(), nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(GetFileAttrs(dir.path().c_str(), nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(GetFileAttrs(dir.file("none").c_str(), nullptr, nullptr, nullptr, nullptr), -1);
    // Backslashes separate path parts too.
    std::string back = dir.path() + "\\x.dat";
    EXPECT_EQ(GetFileAttrs(back.c_str(), nullptr, nullptr, nullptr, nullptr), 0);

    char name[MAX_FILENAME_LEN];
    std::vector<std::string> found;
    for (int r = GetFirstFile((dir.path() + "/*.dat").c_str(), 1, 0, 0, 0, 0, 0, name); r == 0; r = GetNextFile(name))
        found.push_back(name);
    // Sorted first, because a directory listing comes in no fixed order.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"x.dat", "y.dat"}));
    EXPECT_EQ(GetFirstFile((dir.path() + "/*.none").c_str(), 1, 0, 0, 0, 0, 0, name), -1);

    std::string sub = dir.file("sub");
    EXPECT_EQ(MakeDir(sub.c_str()), 0);
    EXPECT_EQ(MakeDir(sub.c_str()), UTIL_Exists);
    EXPECT_EQ(GetFirstFile(sub.c_str(), 0, 0, 0, 0, 0, 1, name), 0);
    EXPECT_STREQ(name, "sub");
    EXPECT_EQ(RenameFile(f.c_str(), dir.file("y.dat").c_str()), UTIL_Exists) << "never replaces";
    // The refused rename must leave the target's content as it was; x.dat is also still there, as
    // the next rename shows.
    EXPECT_EQ(vqtest::readFile(dir.file("y.dat")), "2");
    EXPECT_EQ(RenameFile(f.c_str(), dir.file("w.dat").c_str()), 0);
    EXPECT_EQ(DeleteFile(dir.file("w.dat").c_str()), 0);
    EXPECT_EQ(DeleteFile(dir.file("w.dat").c_str()), UTIL_NotFound);
}

TEST(EngineUtil, Cp949Conversion) {
    char out[64];
    EXPECT_EQ(RTE_Utf8ToCp949("에러", out, sizeof out), 4);
    EXPECT_STREQ(out, "\xBF\xA1\xB7\xAF");
    // Source and destination are the same buffer, and the text grows from 4 to 6 bytes, so the
    // conversion must not overwrite input it has yet to read.
    EXPECT_EQ(RTE_Cp949ToUtf8(out, out, sizeof out), 6);
    EXPECT_STREQ(out, "에러");
    EXPECT_EQ(RTE_Utf8ToCp949("\xF0\x9F\x98\x80", out, sizeof out), -1) << "not in CP949";
}

// Converters are kept between conversions: a text that failed, or ended in
// the middle of a character, leaves nothing behind for the next one.
TEST(EngineUtil, Cp949ConversionsInARowStandAlone) {
    // The order of the cases matters: each failing text is followed by a good one, which would
    // come out wrong if the converter kept a leftover byte or state. The literals are split before
    // "b" because it is a hex digit and would join the escape.
    struct Case {
        const char *utf8;
        int cp949Bytes;  // -1: refused
        const char *cp949;
    } cases[] = {
        {"\xEC\x97", -1, nullptr},             // cut after two of three bytes
        {"\xEB\x9F\xAC", 2, "\xB7\xAF"},       // 러
        {"plain", 5, "plain"},
        {"\xF0\x9F\x98\x80", -1, nullptr},     // not in CP949
        {"a\xEC\x97\x90" "b", 4, "a\xBF\xA1" "b"},  // a에b
        {"", 0, ""},
    };
    for (auto &c : cases) {
        char out[32] = "";
        EXPECT_EQ(RTE_Utf8ToCp949(c.utf8, out, sizeof out), c.cp949Bytes) << c.utf8;
        if (c.cp949) {
            EXPECT_STREQ(out, c.cp949);
            char back[32] = "";
            // The way back must give the original bytes, and the returned length leaves out the
            // terminating null.
            EXPECT_EQ(RTE_Cp949ToUtf8(out, back, sizeof back), static_cast<int>(std::strlen(c.utf8)));
            EXPECT_STREQ(back, c.utf8);
        }
    }
    char out[8];
    EXPECT_EQ(RTE_Cp949ToUtf8("\xBF", out, sizeof out), -1) << "a lead byte alone";
    // The lone lead byte just refused is the first byte of this character, so a remembered one
    // would spoil the result.
    EXPECT_EQ(RTE_Cp949ToUtf8("\xBF\xA1", out, sizeof out), 3);
    EXPECT_STREQ(out, "\xEC\x97\x90");
}

}  // namespace
