// The INI-bound settings object and the INI data list, through real files
// and real controls of a headless panel.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "VQManip.h"
#include "ini_testutil.hpp"
#include "rte_test.h"
#include "fatal_testutil.hpp"
#include "testutil.hpp"

namespace {

// Exercises two ways of tying program variables to INI entries: the VQINI object, which registers
// variables with defaults and may bind them to panel controls, and a plainer list whose slots and
// count the caller fills. Values go from variables to a file and back, and for VQINI on into the
// controls. Small wrappers set each object up and finish it when the test ends. A VQINI is
// initialized first, then given its capacity by Init, and only then takes registrations. The last
// test runs both allocations in child processes, because a failure there ends the program.
struct Settings {
    VQINI o;
    explicit Settings(int capacity, void (*before)(void) = nullptr, void (*after)(void) = nullptr) {
        VQINI_Initialize(&o, before, after, "main.ini", "fallback.ini");
        o.Init(&o, capacity);
    }
    // Runs even when a test has already finished the object itself, so Finish has to tolerate
    // repeated calls.
    ~Settings() { VQINI_Finish(&o); }
};

// The variables of one client, registered with every type code.
struct Vars {
    int port = 0, enabled = 0, other = 0;
    double rate = 0;
    char name[VQINI_STRING_SIZE] = {};

    // The table keeps the addresses of these members, so a Vars must stay in place while the
    // object saves or opens. Panel and control 0 leave an entry unbound; the boolean is unbound in
    // every call.
    void registerIn(VQINI &o, int panel = 0, int portCtrl = 0, int rateCtrl = 0, int nameCtrl = 0) {
        o.AddItemInt(&o, &port, "Serial", "Port", VQINI_TYPE_INT, 5, panel, portCtrl);
        o.AddItemDouble(&o, &rate, "Serial", "Rate", VQINI_TYPE_DOUBLE, 0.25, panel, rateCtrl);
        o.AddItemString(&o, name, "Client", "Name", VQINI_TYPE_STRING, "default name", panel, nameCtrl);
        o.AddItemBoolean(&o, &enabled, "Client", "Enabled", VQINI_TYPE_BOOLEAN, 1, 0, 0);
        o.AddItem(&o, &other, "Client", "Other", 5);  // an unknown code: kept, never used
    }
};

TEST(VQINI, InitializeJoinsTheFileNamesToTheProgramDirectory) {
    Settings s(3);
    char dir[MAX_PATHNAME_LEN];
    GetProjectDir(dir);
    EXPECT_STREQ(s.o.project_dir, dir);
    // The directory comes back without a trailing slash, so joining adds exactly one.
    EXPECT_EQ(std::string(s.o.ini_path), std::string(dir) + "/main.ini");
    EXPECT_EQ(std::string(s.o.fallback_ini_path), std::string(dir) + "/fallback.ini");
    EXPECT_EQ(s.o.capacity, 3);
    EXPECT_EQ(s.o.count, 0);
}

// A program in a directory too long for a path (267 bytes): nothing is cut,
// the object keeps no path and its save fails. The test runs a copy of
// itself from such a directory; the copy does the checks.
TEST(VQINI, ProgramDirectoryTooLongLeavesNoPathAndTheSaveFails) {
    // The variable is set only for the copy started below. It tells the two runs of this same test
    // apart and keeps the copy from starting another one.
    if (std::getenv("VQ_TEST_IN_LONG_DIRECTORY")) {
        // Starts as "x" so that the empty result proves the failed call cleared the buffer.
        char dir[MAX_PATHNAME_LEN] = "x";
        EXPECT_EQ(GetProjectDir(dir), UTIL_BadPath);
        EXPECT_STREQ(dir, "");
        VQINI o;
        // Returning 0 does not make the object unusable: Init and registration still work
        // afterwards, and only the save fails.
        EXPECT_EQ(VQINI_Initialize(&o, nullptr, nullptr, "settings.ini", "fallback.ini"), 0);
        EXPECT_STREQ(o.ini_path, "");
        EXPECT_STREQ(o.fallback_ini_path, "");
        o.Init(&o, 1);
        int port = 0;
        o.AddItemInt(&o, &port, "Serial", "Port", VQINI_TYPE_INT, 5, 0, 0);
        EXPECT_EQ(o.SaveINI(&o, o.ini_path), 0);
        VQINI_Finish(&o);
        return;
    }
    vqtest::TempDir base;
    // The slash and the padding bring the length to 267 whatever the base is: a base of 20 gets 1
    // + 246. The base must be shorter than 266 bytes, or the subtraction wraps, and at least 11,
    // as a single name on common Linux file systems holds 255 bytes.
    std::string dir = base.path() + "/" + std::string(266 - base.path().size(), 'd');
    ASSERT_EQ(dir.size(), 267u);
    std::filesystem::create_directory(dir);
    std::string copy = dir + "/settings_test";
    // On Linux this path leads to the running test binary, so the copy contains this very test.
    std::filesystem::copy_file("/proc/self/exe", copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    // The filter limits the copy to this test; a failed check inside it comes back as a nonzero
    // status.
    auto r = vqtest::runProgram(
        {copy, "--gtest_filter=VQINI.ProgramDirectoryTooLongLeavesNoPathAndTheSaveFails"},
        {"VQ_TEST_IN_LONG_DIRECTORY=1", "VQ_HEADLESS=1"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Nothing landed beside the program or in the directory above.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(base.path()), {}), 1);
}

TEST(VQINI, EveryTypeCodeSurvivesSaveAndOpen) {
    vqtest::TempDir dir;
    std::string path = dir.file("s.ini");
    // Outer blanks, backslashes, quotes and a line break would each be lost or misread if written
    // plainly.
    const char *awkward = "  C:\\dir\\\"x\"\nline two  ";
    Settings s(8);
    Vars v;
    v.registerIn(s.o);
    EXPECT_EQ(v.port, 5);  // defaults are stored at registration
    EXPECT_EQ(v.rate, 0.25);
    EXPECT_STREQ(v.name, "default name");
    EXPECT_EQ(v.enabled, 1);
    v.port = -77;
    v.rate = 1.0 / 3.0;
    std::strcpy(v.name, awkward);
    v.enabled = 0;
    v.other = 9;
    ASSERT_EQ(s.o.SaveINI(&s.o, path.c_str()), 1);
    EXPECT_EQ(vqtest::readFile(path).find("Other"), std::string::npos);
    // A second object with its own variables, holding the defaults after registration, so each
    // saved value must have come through the file.
    Vars fresh;
    Settings t(8);
    fresh.registerIn(t.o);
    // Differs from the 9 held at saving. Staying 4 shows that opening skips the unknown type code
    // as well.
    fresh.other = 4;
    ASSERT_EQ(t.o.OpenINI(&t.o, path.c_str()), 1);
    EXPECT_EQ(fresh.port, -77);
    EXPECT_EQ(fresh.rate, 1.0 / 3.0);
    EXPECT_STREQ(fresh.name, awkward);
    EXPECT_EQ(fresh.enabled, 0);
    EXPECT_EQ(fresh.other, 4);
    EXPECT_EQ(t.o.handle, nullptr);
}

TEST(VQINI, MissingOrUnreadableItemsKeepTheirVariables) {
    vqtest::TempDir dir;
    // Port is absent and Rate is no number. Neither makes the open fail: it returns 1 once the
    // file is read, and those two variables keep their defaults.
    std::string path = dir.write("partial.ini", "[Serial]\nRate = fast\n[Client]\nName = from file\n");
    Settings s(8);
    Vars v;
    v.registerIn(s.o);
    ASSERT_EQ(s.o.OpenINI(&s.o, path.c_str()), 1);
    EXPECT_EQ(v.port, 5);
    EXPECT_EQ(v.rate, 0.25);
    EXPECT_STREQ(v.name, "from file");
    v.port = 6;
    EXPECT_EQ(s.o.OpenINI(&s.o, dir.file("missing.ini").c_str()), 0);
    EXPECT_EQ(v.port, 6);
}

TEST(VQINI, FullTableShowsTheMessageForEachRejectedRegistration) {
    // Popups are counted below, so any left from earlier must go first.
    HL_ClearPopups();
    Settings s(1);
    int a = 0, b = 1;
    double d = 2;
    char str[VQINI_STRING_SIZE] = "keep";
    s.o.AddItemInt(&s.o, &a, "s", "a", VQINI_TYPE_INT, 10, 0, 0);
    // A rejected registration must not store its default either: b stays 1, not 11 or 12. The five
    // calls after the first one each add a popup.
    s.o.AddItemInt(&s.o, &b, "s", "b", VQINI_TYPE_INT, 11, 0, 0);
    s.o.AddItemBoolean(&s.o, &b, "s", "b", VQINI_TYPE_BOOLEAN, 12, 0, 0);
    s.o.AddItemDouble(&s.o, &d, "s", "d", VQINI_TYPE_DOUBLE, 13, 0, 0);
    s.o.AddItemString(&s.o, str, "s", "c", VQINI_TYPE_STRING, "new", 0, 0);
    s.o.AddItem(&s.o, &b, "s", "e", VQINI_TYPE_INT);
    EXPECT_EQ(s.o.count, 1);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(d, 2);
    EXPECT_STREQ(str, "keep");
    auto seen = vqtest::popups();
    ASSERT_EQ(seen.size(), 5u);
    for (auto &p : seen) {
        EXPECT_EQ(p.title, "INI Error");
        EXPECT_EQ(p.text, "Exceed maximum ini space!");
    }
}

TEST(VQINI, EntriesWithoutSectionOrKeyAreNeverWritten) {
    vqtest::TempDir dir;
    std::string path = dir.file("unnamed.ini");
    Settings s(4);
    int a = 1, b = 2, c = 3;
    // Unnamed entries take up a slot and the save still returns 1; they are just left out of the
    // file. The INI data list further down does write such entries.
    s.o.AddItemInt(&s.o, &a, "", "key", VQINI_TYPE_INT, 1, 0, 0);
    s.o.AddItemInt(&s.o, &b, "section", nullptr, VQINI_TYPE_INT, 2, 0, 0);
    s.o.AddItemInt(&s.o, &c, "section", "key", VQINI_TYPE_INT, 3, 0, 0);
    ASSERT_EQ(s.o.SaveINI(&s.o, path.c_str()), 1);
    EXPECT_EQ(vqtest::readFile(path), "[section]\nkey = 3\n");
}

TEST(VQINI, OverlongNamesAndStringsAreCutAtTheirFields) {
    vqtest::TempDir dir;
    std::string longName(150, 's');
    // 98 ASCII bytes, then a two-byte character that would not fit whole.
    std::string korean = std::string(98, 'k') + "\xC7\xD1";
    std::string longValue(1000, 'v');
    // Two char arrays have no padding between them, so a write past the value lands in the guard
    // and changes a G.
    struct {
        char value[VQINI_STRING_SIZE];
        char guard[16];
    } var;
    std::memset(var.guard, 'G', sizeof var.guard);
    Settings s(2);
    s.o.AddItemString(&s.o, var.value, longName.c_str(), korean.c_str(), VQINI_TYPE_STRING,
                      longValue.c_str(), 0, 0);
    EXPECT_EQ(std::string(s.o.items[0].section), std::string(99, 's'));
    EXPECT_EQ(std::string(s.o.items[0].key), std::string(98, 'k'));
    EXPECT_EQ(std::string(var.value), std::string(VQINI_STRING_SIZE - 1, 'v'));
    std::string path = dir.write("long.ini", "[" + std::string(99, 's') + "]\n" + std::string(98, 'k') +
                                                 " = " + longValue + "\n");
    // Emptied so that the next comparison can only pass through the file, whose names are the
    // shortened ones the table holds.
    var.value[0] = 0;
    ASSERT_EQ(s.o.OpenINI(&s.o, path.c_str()), 1);
    EXPECT_EQ(std::string(var.value), std::string(VQINI_STRING_SIZE - 1, 'v'));
    EXPECT_EQ(std::string(var.guard, sizeof var.guard), std::string(16, 'G'));
}

TEST(VQINI, SaveReportsAFailedWriteAndKeepsTheOldFile) {
    vqtest::TempDir dir;
    std::string path = dir.write("keep.ini", "[Serial]\nPort = 3\n");
    Settings s(60);
    static int values[50];
    // The name is a temporary that ends with the statement, so the table has to keep its own copy.
    // Fifty entries of at least 10 bytes each go well past the 64-byte limit below.
    for (int i = 0; i < 50; ++i)
        s.o.AddItemInt(&s.o, &values[i], "Serial", ("Port" + std::to_string(i)).c_str(), VQINI_TYPE_INT, i, 0, 0);
    {
        // Holds only within this block; the checks after it run without the limit.
        initest::FileSizeLimit limit(64);
        EXPECT_EQ(s.o.SaveINI(&s.o, path.c_str()), 0);
    }
    EXPECT_EQ(vqtest::readFile(path), "[Serial]\nPort = 3\n");
    EXPECT_EQ(s.o.SaveINI(&s.o, dir.file("no/dir/x.ini").c_str()), 0);
    EXPECT_EQ(s.o.handle, nullptr);
}

// The hooks take no argument, so their counts live outside any object, and a test that uses them
// sets them to 0 first.
int beforeCalls, afterCalls;
void before() { ++beforeCalls; }
void after() { ++afterCalls; }

struct Panel {
    int h, port, rate, name, box;
    Panel() {
        h = NewPanel(0, "settings", 0, 0, 300, 400);
        port = NewCtrl(h, CTRL_NUMERIC, "", 10, 10);
        rate = NewCtrl(h, CTRL_NUMERIC, "", 40, 10);
        // Numeric controls hold an int unless told otherwise; rate has to hold a double for dblVal
        // to read it.
        SetCtrlAttribute(h, rate, ATTR_DATA_TYPE, VAL_DOUBLE);
        name = NewCtrl(h, CTRL_STRING, "", 70, 10);
        box = NewCtrl(h, CTRL_TEXT_BOX, "", 100, 10);
    }
    ~Panel() { DiscardPanel(h); }
    // GetCtrlVal writes through the pointer in the control's own type, so use this for port only,
    // dblVal for rate and strVal for the text controls.
    int intVal(int c) {
        int v = -1;
        GetCtrlVal(h, c, &v);
        return v;
    }
    double dblVal(int c) {
        double v = -1;
        GetCtrlVal(h, c, &v);
        return v;
    }
    std::string strVal(int c) {
        char v[VQINI_STRING_SIZE] = "";
        GetCtrlVal(h, c, v);
        return v;
    }
};

TEST(VQINI, GeneralProcFallsBackAndShowsTheValues) {
    vqtest::TempDir dir;
    Panel p;
    beforeCalls = afterCalls = 0;
    Settings s(8, before, after);
    Vars v;
    v.registerIn(s.o, p.h, p.port, p.rate, p.name);
    // Replaces the paths that Initialize joined to the program directory. main.ini does not exist
    // yet, so the first call has to use the fallback.
    std::strcpy(s.o.ini_path, dir.file("main.ini").c_str());
    std::strcpy(s.o.fallback_ini_path, dir.write("fb.ini", "[Serial]\nPort = 4\nRate = 2.5\n").c_str());
    s.o.GeneralProc(&s.o);
    EXPECT_EQ(v.port, 4);
    EXPECT_EQ(p.intVal(p.port), 4);
    EXPECT_EQ(p.dblVal(p.rate), 2.5);
    EXPECT_EQ(p.strVal(p.name), "default name");
    EXPECT_EQ(beforeCalls, 1);
    EXPECT_EQ(afterCalls, 1);
    // The main file wins when it can be read.
    dir.write("main.ini", "[Serial]\nPort = 9\n");
    // Only Port is in the main file now. The fallback still says 4, so a 9 shows that it was not
    // read over the main file.
    s.o.GeneralProc(&s.o);
    EXPECT_EQ(p.intVal(p.port), 9);
    // Neither file: the variables keep their values and are still shown.
    std::strcpy(s.o.ini_path, dir.file("none1.ini").c_str());
    std::strcpy(s.o.fallback_ini_path, dir.file("none2.ini").c_str());
    v.port = 11;
    s.o.GeneralProc(&s.o);
    EXPECT_EQ(v.port, 11);
    EXPECT_EQ(p.intVal(p.port), 11);
    // One call of the after hook for each of the three GeneralProc calls, including the one where
    // no file could be read.
    EXPECT_EQ(afterCalls, 3);
}

TEST(VQINI, ApplyCtrlShowsBoundVariablesInTheirControlsForm) {
    Panel p;
    Settings s(8);
    int port = 0, hidden = 0, asDouble = 0;
    double rate = 0;
    char text[VQINI_STRING_SIZE], mismatched[VQINI_STRING_SIZE];
    s.o.AddItemInt(&s.o, &port, "s", "port", VQINI_TYPE_INT, 7, p.h, p.port);
    // Without a panel this 99 must not reach the port control, although a control is named.
    s.o.AddItemInt(&s.o, &hidden, "s", "hidden", VQINI_TYPE_INT, 99, 0, p.port);  // no panel
    s.o.AddItem(&s.o, &hidden, "s", "hidden2", VQINI_TYPE_INT);                  // no control
    s.o.AddItemInt(&s.o, &asDouble, "s", "int in double", VQINI_TYPE_INT, 3, p.h, p.rate);
    // Shares the control with the int entry before it. Entries are shown in table order, so the
    // later 1.5 is what remains.
    s.o.AddItemDouble(&s.o, &rate, "s", "rate", VQINI_TYPE_DOUBLE, 1.5, p.h, p.rate);
    s.o.AddItemString(&s.o, text, "s", "text", VQINI_TYPE_STRING, "two\nlines", p.h, p.box);
    // Text that suits no numeric control is passed over, and port goes on showing 7.
    s.o.AddItemString(&s.o, mismatched, "s", "m", VQINI_TYPE_STRING, "not a number", p.h, p.port);
    s.o.ApplyCtrl(&s.o);
    EXPECT_EQ(p.intVal(p.port), 7);
    EXPECT_EQ(p.dblVal(p.rate), 1.5);
    EXPECT_EQ(p.strVal(p.box), "two\nlines");
    // Index 4 is the rate entry, counting from port at 0; the two after it move down by one.
    s.o.DeleteItem(&s.o, 4);  // without the rate entry, the int shows in the double control
    s.o.ApplyCtrl(&s.o);
    EXPECT_EQ(p.dblVal(p.rate), 3.0);
    double huge = 0;  // a double in an integer control is held within int
    // Registered after port on the same control, so its value is shown last: 1e300 held to
    // INT_MAX.
    s.o.AddItemDouble(&s.o, &huge, "s", "huge", VQINI_TYPE_DOUBLE, 1e300, p.h, p.port);
    s.o.ApplyCtrl(&s.o);
    EXPECT_EQ(p.intVal(p.port), INT_MAX);
}

TEST(VQINI, TableOperationsMoveWholeEntries) {
    Settings s(3);
    int a = 0, b = 0, c = 0;
    s.o.AddItemInt(&s.o, &a, "s", "a", VQINI_TYPE_INT, 1, 1, 2);
    s.o.AddItemInt(&s.o, &b, "s", "b", VQINI_TYPE_INT, 2, 3, 4);
    s.o.SwapItem(&s.o, 0, 1);
    EXPECT_STREQ(s.o.items[0].key, "b");
    EXPECT_EQ(s.o.items[0].panel, 3);
    // The array has one entry beyond the capacity of 3, which the swap uses to hold entry 0 while
    // the two change places.
    EXPECT_STREQ(s.o.items[3].key, "a");  // the scratch entry
    Settings small(1), big(5);
    // The destination comes first. Two entries do not fit a capacity of 1, so nothing is copied,
    // not even the part that would fit.
    EXPECT_EQ(small.o.Copy(&small.o, &s.o), 0);
    EXPECT_EQ(small.o.count, 0);
    EXPECT_EQ(big.o.Copy(&big.o, &s.o), 1);
    EXPECT_EQ(big.o.count, 2);
    // The copy takes over the variable's address, not its value: both tables now refer to a.
    EXPECT_EQ(big.o.items[1].variable, &a);
    s.o.DeleteItem(&s.o, 0);
    EXPECT_EQ(s.o.count, 1);
    EXPECT_STREQ(s.o.items[0].key, "a");
    // Reset empties the table but keeps its storage, so the next registration goes to index 0
    // without another Init.
    s.o.Reset(&s.o);
    EXPECT_EQ(s.o.count, 0);
    s.o.AddItemInt(&s.o, &c, "t", "c", VQINI_TYPE_INT, 3, 0, 0);
    EXPECT_STREQ(s.o.items[0].key, "c");
    VQINI_Finish(&s.o);
    EXPECT_EQ(s.o.items, nullptr);
    VQINI_Finish(&s.o);
}

// ---------------------------------------------------------------------------
// INI data list

struct List {
    VQ_INIDATA2_LIST l;
    explicit List(int capacity) { VQ_INIDATA2_LIST_Initialize(&l, capacity); }
    ~List() { VQ_INIDATA2_LIST_Finish(&l); }
};

TEST(INIDATA2, SavesAndOpensEveryEntryIncludingUnnamedOnes) {
    vqtest::TempDir dir;
    std::string path = dir.file("d.ini");
    int i = -3, flag = 1;
    double x = 1e-9;
    char s[VQINI_STRING_SIZE] = "\"odd\" \\ value ";
    List list(5);
    // Add fills the slot at the given index and leaves count alone; the caller sets count, and
    // until then a save writes no entry.
    VQ_INIDATA2_Add(list.l.items, 0, &i, "A", "int", VQINI_TYPE_INT);
    VQ_INIDATA2_Add(list.l.items, 1, &x, "A", "double", VQINI_TYPE_DOUBLE);
    VQ_INIDATA2_Add(list.l.items, 2, s, "B", "string", VQINI_TYPE_STRING);
    VQ_INIDATA2_Add(list.l.items, 3, &flag, "", "", VQINI_TYPE_BOOLEAN);
    // count still 0: an empty file, and opening changes nothing.
    ASSERT_EQ(VQ_INIDATA2_LIST_Save(path.c_str(), &list.l), 1);
    EXPECT_EQ(vqtest::readFile(path), "");
    list.l.count = 4;
    ASSERT_EQ(VQ_INIDATA2_LIST_Save(path.c_str(), &list.l), 1);
    // The entry without a section comes out first although it was added last: text after a section
    // header would belong to that section.
    EXPECT_EQ(vqtest::readFile(path).rfind("= True\n\n[A]", 0), 0u);
    i = 0, x = 0, flag = 0, s[0] = 0;
    ASSERT_EQ(VQ_INIDATA2_LIST_Open(path.c_str(), &list.l), 1);
    EXPECT_EQ(i, -3);
    EXPECT_EQ(x, 1e-9);
    EXPECT_STREQ(s, "\"odd\" \\ value ");
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(list.l.handle, nullptr);
}

TEST(INIDATA2, MissingFilesAndItemsLeaveVariablesAlone) {
    vqtest::TempDir dir;
    int a = 1, b = 2;
    List list(2);
    VQ_INIDATA2_Add(list.l.items, 0, &a, "s", "a", VQINI_TYPE_INT);
    VQ_INIDATA2_Add(list.l.items, 1, &b, "s", "b", VQINI_TYPE_INT);
    // The list limits count to its capacity, so opening and saving stay within the two allocated
    // slots.
    list.l.count = 7;  // more than the list holds: only its two entries count
    EXPECT_EQ(VQ_INIDATA2_LIST_Open(dir.file("missing.ini").c_str(), &list.l), 0);
    EXPECT_EQ(a + b, 3);
    std::string path = dir.write("b.ini", "[s]\nb = 20\n");
    ASSERT_EQ(VQ_INIDATA2_LIST_Open(path.c_str(), &list.l), 1);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 20);
    {
        initest::FileSizeLimit limit(4);
        // The old file survives the failed save, as it does with VQINI.
        EXPECT_EQ(VQ_INIDATA2_LIST_Save(path.c_str(), &list.l), 0);
    }
    EXPECT_EQ(vqtest::readFile(path), "[s]\nb = 20\n");
}

TEST(INIDATA2, FinishIsHarmlessTwice) {
    VQ_INIDATA2_LIST l;
    VQ_INIDATA2_LIST_Initialize(&l, 3);
    EXPECT_EQ(l.capacity, 3);
    VQ_INIDATA2_LIST_Finish(&l);
    EXPECT_EQ(l.items, nullptr);
    EXPECT_EQ(l.capacity, 0);
    VQ_INIDATA2_LIST_Finish(&l);
    // A capacity of 0 allocates nothing and must not be taken for an allocation failure, which
    // would end the program.
    VQ_INIDATA2_LIST_Initialize(&l, 0);
    EXPECT_EQ(l.items, nullptr);
    VQ_INIDATA2_LIST_Finish(&l);
}

// ---------------------------------------------------------------------------
// Allocation failures end the program with a failure status.

TEST(IniDeathTest, AllocationFailuresShowTheirMessageAndFail) {
    // In this style the child starts the test binary afresh instead of carrying on from a fork of
    // the running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fataltest::prepare();
    // The block runs in the child, so the memory limit never touches this process. The pattern is
    // a regular expression, hence the escaped bar between the popup's title and text.
    EXPECT_EXIT(
        {
            fataltest::echoPopupsAndLimitMemory();
            VQINI o;
            VQINI_Initialize(&o, nullptr, nullptr, "a.ini", "b.ini");
            o.Init(&o, 100000000);
        },
        testing::ExitedWithCode(1), "popup<\xBF\xA1\xB7\xAF\\|");  // "에러" in CP949
    // The title is matched letter for letter as the program shows it, so a change to its spelling
    // there has to be made here too.
    EXPECT_EXIT(
        {
            fataltest::echoPopupsAndLimitMemory();
            VQ_INIDATA2_LIST l;
            VQ_INIDATA2_LIST_Initialize(&l, 100000000);
        },
        testing::ExitedWithCode(1), "popup<Eorror\\|Memory not allocated!\nProgram will exit>");
}

}  // namespace
