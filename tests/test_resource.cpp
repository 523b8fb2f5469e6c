// Resource files read by the quick reader of plain files and by the full
// TOML reader give the same panels, and the same refusals with the same
// reasons. A file is read by the full reader alone when it holds a byte
// outside ASCII, so each case is loaded twice: as written, and with a last
// comment line in Hangul (which changes no line number before it).
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "rte.h"
#include "rte_test.h"
#include "testutil.hpp"

// Turns the outcome of loading a resource file into plain data that can be compared: a handle or
// error code, the text written to stderr, and a dump of the panel. expectBothReadersAgree calls
// load twice on the same path; load captures the messages, has describe print the requested
// control ids, and discards the panel. The tests supply the file contents, the ids and whether
// loading should succeed. This callback does nothing and stands outside the unnamed namespace,
// which would give it internal linkage.
VQTEST_CALLBACK int ResourceTestCallback(int, int, int, void *, int, int) { return 0; }

namespace {

using vqtest::readFile;
using vqtest::TempDir;

// Begins with a newline so that the comment cannot join the last line of a case that does not end
// in one.
const char kFullReaderOnly[] = "\n# \xED\x95\x9C\xEA\xB8\x80\n";

struct Loaded {
    // Above zero when the panel loaded; otherwise the code LoadPanel returned.
    int handle = 0;
    std::string error;     // what the engine said on stderr
    std::string contents;  // every attribute the file can set, as text
};

// Gives an empty string when the call stores nothing, so an unset attribute still prints the same
// way for both readers.
std::string text(int panel, int control, int attribute) {
    char s[4096] = "";
    GetCtrlAttribute(panel, control, attribute, s);
    return s;
}

int number(int panel, int control, int attribute) {
    int v = 0;
    GetCtrlAttribute(panel, control, attribute, &v);
    return v;
}

// A value in the control's data type, as text.
std::string valueText(int panel, int control, int dataType, int index = -1) {
    char s[4096] = "";
    int i = 0;
    double d = 0;
    // The default index of -1 reads the control's own value; 0 and above read that list item's
    // value.
    bool item = index >= 0;
    switch (dataType) {
    case VAL_STRING:
        item ? GetValueFromIndex(panel, control, index, s) : GetCtrlVal(panel, control, s);
        // The prefixes s, d and i keep the string 1 and the integer 1 from looking alike in the
        // dump.
        return std::string("s:") + s;
    case VAL_DOUBLE:
    case VAL_FLOAT:
        // The getter writes through the pointer in the control's own type, so a float needs a
        // float variable; it would fill just part of a double.
        if (dataType == VAL_FLOAT) {
            float f = 0;
            item ? GetValueFromIndex(panel, control, index, &f) : GetCtrlVal(panel, control, &f);
            d = f;
        } else {
            item ? GetValueFromIndex(panel, control, index, &d) : GetCtrlVal(panel, control, &d);
        }
        // Seventeen significant digits tell any two different finite doubles apart, so a small
        // conversion difference between the readers shows up.
        std::snprintf(s, sizeof s, "d:%.17g", d);
        return s;
    default:
        item ? GetValueFromIndex(panel, control, index, &i) : GetCtrlVal(panel, control, &i);
        return "i:" + std::to_string(i);
    }
}

// Writes one line for the panel and one for each id, in the order given. An id gets its line
// whether or not the panel has such a control, so a control that one reader creates and the other
// drops changes the text.
std::string describe(int panel, const std::vector<int> &ids) {
    std::string out;
    char s[4096] = "";
    GetPanelAttribute(panel, ATTR_TITLE, s);
    out += std::string("title=") + s;
    for (int a : {ATTR_TOP, ATTR_LEFT, ATTR_WIDTH, ATTR_HEIGHT}) {
        int v = 0;
        GetPanelAttribute(panel, a, &v);
        out += " " + std::to_string(v);
    }
    out += "\n";
    for (int id : ids) {
        // Read first because it decides which kind of variable valueText hands to the engine.
        int dataType = number(panel, id, ATTR_DATA_TYPE);
        out += std::to_string(id) + " " + text(panel, id, ATTR_CONSTANT_NAME) + " [" +
               text(panel, id, ATTR_LABEL_TEXT) + "] style " + std::to_string(number(panel, id, ATTR_CTRL_STYLE));
        for (int a : {ATTR_TOP, ATTR_LEFT, ATTR_WIDTH, ATTR_HEIGHT, ATTR_DIMMED, ATTR_VISIBLE, ATTR_ENABLED})
            out += " " + std::to_string(number(panel, id, a));
        double interval = 0;
        GetCtrlAttribute(panel, id, ATTR_INTERVAL, &interval);
        out += " type " + std::to_string(dataType) + " every " + std::to_string(interval) + " calls " +
               text(panel, id, ATTR_CALLBACK_NAME) + " value " + valueText(panel, id, dataType);
        int items = 0;
        // A nonzero result means there is no list to print, and the line ends without an items
        // part.
        if (GetNumListItems(panel, id, &items) == 0) {
            int index = -1;
            GetCtrlIndex(panel, id, &index);
            out += " index " + std::to_string(index) + " items";
            for (int i = 0; i < items; ++i) {
                GetLabelFromIndex(panel, id, i, s);
                out += std::string(" [") + s + "]=" + valueText(panel, id, dataType, i);
            }
        }
        out += "\n";
    }
    return out;
}

Loaded load(const TempDir &dir, const std::string &content, int resource, const std::vector<int> &ids) {
    // Both loads use the same file name, because a message that names the file would otherwise
    // differ between the readers.
    std::string file = dir.write("r.uir", content);
    Loaded l;
    // The capture covers LoadPanel alone; it ends before describe runs, so nothing printed while
    // reading attributes mixes with the load's message.
    testing::internal::CaptureStderr();
    l.handle = LoadPanel(0, file.c_str(), resource);
    l.error = testing::internal::GetCapturedStderr();
    if (l.handle > 0) {
        // The dump must come before the discard, while the handle is still good. After a refusal
        // the contents stay empty, so two refused loads compare equal here.
        l.contents = describe(l.handle, ids);
        DiscardPanel(l.handle);
    }
    return l;
}

// Both readers: the same result, refusal and reason.
void expectBothReadersAgree(const std::string &name, const std::string &content, int resource,
                            const std::vector<int> &ids, bool loads) {
    // One folder serves both loads and so keeps the full path the same.
    TempDir dir;
    Loaded quick = load(dir, content, resource, ids);
    Loaded full = load(dir, content + kFullReaderOnly, resource, ids);
    // The expected outcome is checked against the first load; the next line ties the second load
    // to the first.
    EXPECT_EQ(quick.handle > 0, loads) << name << ": " << quick.error;
    EXPECT_EQ(quick.handle > 0, full.handle > 0) << name;
    // The exact numbers are compared for refusals alone, since two successful loads may well get
    // different handles.
    if (quick.handle <= 0 && full.handle <= 0) {
        EXPECT_EQ(quick.handle, full.handle) << name;
    }
    EXPECT_EQ(quick.error, full.error) << name;
    EXPECT_EQ(quick.contents, full.contents) << name;
}

// The smallest panel the cases build on; its resource number is the one the table test asks for.
const std::string kHead = "[[panel]]\nresource = 1\n";

}  // namespace

class ResourceReaders : public testing::Test {
protected:
    void SetUp() override { InitCVIRTE(0, nullptr, 0); }
};

// The console's own file, its callbacks bound to one function of this test.
TEST_F(ResourceReaders, TheConsolesFileReadsAlikeInBoth) {
    std::string uir = readFile(std::string(VQ_SOURCE_DIR) + "/console/vantor/Vantor.uir");
    // Stops here if the file could not be read, rather than comparing two loads of nothing.
    ASSERT_FALSE(uir.empty());
    // Replaces every callback name made of word characters, so the console's own functions need
    // not be in this program. The pattern wants at least one character, so an empty name stays
    // empty.
    uir = std::regex_replace(uir, std::regex(R"(callback = "\w+")"), R"(callback = "ResourceTestCallback")");
    std::vector<int> ids;
    // A generous run of ids used for both panels; those a panel lacks still compare alike.
    for (int id = 2; id <= 230; ++id) ids.push_back(id);
    expectBothReadersAgree("main panel", uir, 2, ids, true);
    expectBothReadersAgree("port popup", uir, 1, ids, true);
}

// What the quick reader takes, and what it leaves to the full reader (an
// escape, a dotted key, other number forms, tables it does not know, keys
// twice): loaded or refused alike.
TEST_F(ResourceReaders, PlainAndOtherFormsReadAlike) {
    // Ends inside the control's table, so keys that a case appends after it belong to this button.
    // In TOML a key goes to the latest header above it.
    const std::string button = "[[panel.control]]\nid = 2\nkind = \"button\"\n";
    // Has its own id, so a case can use it next to the button.
    const std::string ring = "[[panel.control]]\nid = 3\nkind = \"ring\"\n";
    struct {
        const char *name;
        std::string text;
        // The outcome expected from both readers, not from the quick one alone.
        bool loads;
    } cases[] = {
        {"comments, blank lines, indentation and CRLF",
         "# top\r\n\r\n  [[panel]]  # panel\r\n  resource = 1 # one\r\n\ttitle = 'Plain # not a comment'\r\n" +
             std::string("[[panel.control]]\r\nid = 2\r\nkind = \"button\"\r\nlabel = \"\"\r\n"),
         true},
        {"numbers, signs and conversions",
         kHead + "top = +7\nleft = -3\nwidth = 4.0\nheight = 300\n" + button +
             "interval = 2\ndimmed = 1\nvisible = false\nenabled = true\n" +
             "[[panel.control]]\nid = 3\nkind = \"numeric\"\ndata_type = \"double\"\nvalue = -0.125\n" +
             "[[panel.control]]\nid = 4\nkind = \"numeric\"\nvalue = 0\ntop = -0\n",
         true},
        {"items over lines, a comma after the last, inline tables",
         kHead + ring + "value = 20\nitems = [\n  # speeds\n  { label = \"ten\", value = 10 },\n" +
             "  {label='twenty',value=20} , # this one\n  {},\n]\ncell = {top = 1, left = 2, width = 9, height = 1}\n" +
             "[[panel.control]]\nid = 4\nkind = \"ring\"\ndata_type = \"string\"\nitems = [{label = \"a\", value = \"x\"}, "
             "{label = \"b\", value = \"y\"}]\nindex = 1\n",
         true},
        {"arrays of elements on two panels",
         kHead + "name = \"ONE\"\n[[panel.array]]\nname = \"NODE\"\nkind = \"picture_ring\"\ncount = 12\n"
                 "first_id = 40\nstep = -2\ncolumns = 5\nlabel = \"{n:03}-{n}\"\n"
                 "cell = {top = 0, left = 0, width = 4, height = 1, hgap = 1, vgap = 0}\n"
                 "items = [{label = \"off\", value = 0}, {label = \"on\", value = 1}]\n" +
             button + "[[panel]]\nresource = 2\n" + button,
         true},
        {"an escape", kHead + button + "label = \"tab\\there \\u00e9\"\n", true},
        {"a dotted key", kHead + button + "cell.top = 1\ncell.left = 1\ncell.width = 3\n", true},
        {"other number forms", kHead + "top = 0x10\nleft = 1_0\nwidth = 1e2\n" + button + "interval = 5e-1\n", true},
        {"a literal multi-line label", kHead + button + "label = '''two\nlines'''\n", true},
        {"spaces in a header", "[[ panel ]]\nresource = 1\n[[ panel.control ]]\nid = 2\nkind = \"text\"\n", true},
        {"a quoted key", kHead + button + "\"label\" = \"q\"\n", true},
        {"a table header", kHead + button + "[panel.control.cell]\ntop = 1\n", false},
        {"a key twice", kHead + button + "label = \"a\"\nlabel = \"b\"\n", false},
        {"a key twice in an inline table", kHead + button + "cell = {top = 1, top = 2, width = 1, height = 1}\n",
         false},
        {"a leading zero", kHead + button + "top = 012\n", false},
        {"a point without digits", kHead + button + "interval = 1.\n", false},
        {"text after a value", kHead + button + "top = 1 2\n", false},
        {"a comma after an inline table's last key", kHead + button + "cell = {top = 1,}\n", false},
        {"an unknown key", kHead + button + "colour = 3\n", false},
        {"an out-of-range number", kHead + button + "top = 99999999999\n", false},
        {"a control before a panel", "[[panel.control]]\nid = 2\nkind = \"button\"\n" + kHead, false},
        {"a static list of controls", kHead + "control = [{id = 2, kind = \"button\"}]\n", true},
        {"a static list, then a header", kHead + "control = []\n" + button, false},
        {"a number where a table goes", kHead + button + "cell = 3\n", false},
        {"an unclosed string", kHead + button + "label = \"open\n", false},
        {"a control character", kHead + button + "label = \"bell\x07\"\n", false},
        {"nothing", "", false},
    };
    // Ids 2 to 4 are the controls written out singly. The others sample the array case: from 40 in
    // steps of -2, the twelve elements run down to 18, with 32 the fifth and 30 the sixth, on
    // either side of its column count of five. Loading resource 1 leaves that case's second panel
    // out of the dump.
    for (auto &c : cases) expectBothReadersAgree(c.name, c.text, 1, {2, 3, 4, 30, 32, 40}, c.loads);
}
