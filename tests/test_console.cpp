// The console's start-up, its main panel and node table, the ways it ends,
// its RS-232 messages and the dimming of the port-dependent controls.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Vantor.h"
#include "rs232.h"
#include "rte_test.h"
#include "testutil.hpp"

// Tests the console in two ways. The Console fixture's tests work inside the test process, either
// calling vantor_main with an idle callback that looks at the live panel and globals, or calling
// single console functions directly. The ConsoleProcess tests start the built program and judge
// its exit status and output. In-process runs share globals such as port_open, comport and
// RS232Error, so what one run leaves there is still visible to the next.
extern "C" int vantor_main(int argc, char *argv[]);

namespace {

const std::string kVantor = std::string(VQ_BIN_DIR) + "/vantor";

// Runs the console's main in this process; `inspect` runs once the loop is
// up, and must end it.
int runConsole(void (*inspect)(void *), void *data = nullptr) {
    // Has to be registered first, because vantor_main does not return until its loop has ended.
    // The callback is a plain function pointer, so the lambdas passed in cannot capture and hand
    // their results back through statics or globals.
    HL_WhenIdle(inspect, data);
    char arg0[] = "vantor";
    char *argv[] = {arg0, nullptr};
    return vantor_main(1, argv);
}

// Probes a fixed id range instead of walking the panel. Ids without a control make the call fail,
// and the && then keeps the unset value of dimmed from being read.
std::set<int> dimmedControls(int panel) {
    std::set<int> out;
    for (int id = 1; id < 300; ++id) {
        int dimmed;
        if (GetCtrlAttribute(panel, id, ATTR_DIMMED, &dimmed) == 0 && dimmed) out.insert(id);
    }
    return out;
}

// The 200 node controls, ids 2 to 201, plus six others. Tests compare whole sets, so a control
// dimmed by mistake fails them just as a missed one does.
std::set<int> portDependentSet() {
    std::set<int> want = {202, 203, 204, 206, 209, 210};
    for (int id = 2; id <= 201; ++id) want.insert(id);
    return want;
}

class Console : public ::testing::Test {
protected:
    // vantor_main may run several times in one process, and some tests set port_open by hand, so
    // each test starts from a closed port and a fresh library.
    void SetUp() override {
        HL_Reset();
        port_open = 0;
        state_controlflag = 0;
    }
    void TearDown() override { HL_Reset(); }
};

// Each starting value differs from what the test expects, so a callback that never ran cannot pass
// for a good start-up.
struct StartUpSeen {
    int capacity = -1, count = -1, first = 0, last = 0, find150 = 0, find202 = 0, find1 = 0;
    int flag = -1, open = -1, marked = -2;
    std::set<int> dimmed;
    bool visible = false;
};

TEST_F(Console, StartUpBuildsTheNodeTableAndDimsPortControls) {
    static StartUpSeen seen;
    // The static outlives the test, so it is cleared in case the test is repeated in the same
    // process.
    seen = StartUpSeen{};
    int rc = runConsole([](void *) {
        // Everything is copied out while the loop runs, because the table and the panel are gone
        // once vantor_main returns.
        seen.capacity = caPicRing.capacity;
        seen.count = caPicRing.count;
        seen.first = caPicRing.items[0];
        seen.last = caPicRing.items[199];
        seen.find150 = caPicRing.FindIndex(&caPicRing, 150);
        seen.find202 = caPicRing.FindIndex(&caPicRing, 202);
        seen.find1 = caPicRing.FindIndex(&caPicRing, 1);
        seen.flag = state_controlflag;
        seen.open = port_open;
        Radio_GetMarkedOption(main_panel, MAINPANEL_RULE, &seen.marked);
        seen.dimmed = dimmedControls(main_panel);
        int visible = 0;
        GetPanelAttribute(main_panel, ATTR_VISIBLE, &visible);
        seen.visible = visible;
        HL_PostClose(main_panel);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(seen.capacity, 200);
    EXPECT_EQ(seen.count, 200);
    EXPECT_EQ(seen.first, 201);
    EXPECT_EQ(seen.last, 2);
    // The table runs downwards from 201, so the item at index i is 201 - i and control 150 is at
    // 51. Ids 202 and 1 are the nearest neighbours outside it and must not be found.
    EXPECT_EQ(seen.find150, 51);
    EXPECT_EQ(seen.find202, -1);
    EXPECT_EQ(seen.find1, -1);
    EXPECT_EQ(seen.flag, 0);
    EXPECT_EQ(seen.open, 0);
    EXPECT_EQ(seen.marked, 1);
    EXPECT_TRUE(seen.visible);
    EXPECT_EQ(seen.dimmed, portDependentSet()) << "exactly the port-dependent controls are dimmed";
    // The loop's end released the table and the panel.
    EXPECT_EQ(caPicRing.capacity, 0);
    EXPECT_EQ(caPicRing.items, nullptr);
    EXPECT_EQ(HL_FindPanel(MAINPANEL), -1);
}

TEST_F(Console, NodePicturesAreGriddedAndNumbered) {
    int p = LoadPanel(0, "Vantor.uir", MAINPANEL);
    ASSERT_GT(p, 0);
    char label[16];
    int left1, left2, top1, top21;
    // Node n is control 202 - n: control 201 shows "001" and control 2 shows "200".
    GetCtrlAttribute(p, 201, ATTR_LABEL_TEXT, label);
    EXPECT_STREQ(label, "001");
    GetCtrlAttribute(p, 2, ATTR_LABEL_TEXT, label);
    EXPECT_STREQ(label, "200");
    GetCtrlAttribute(p, 201, ATTR_LEFT, &left1);
    GetCtrlAttribute(p, 200, ATTR_LEFT, &left2);
    GetCtrlAttribute(p, 201, ATTR_TOP, &top1);
    // Control 181 is node 202 - 181 = 21, the first after a row of twenty.
    GetCtrlAttribute(p, 181, ATTR_TOP, &top21);
    EXPECT_LT(left1, left2) << "node 2 to the right of node 1";
    EXPECT_LT(top1, top21) << "node 21 starts the second row";
    for (int id = 2; id <= 201; ++id) {
        int n = 0;
        ASSERT_EQ(GetNumListItems(p, id, &n), 0);
        EXPECT_EQ(n, 6) << "six pictures on node control " << id;
    }
    DiscardPanel(p);
}

TEST_F(Console, ClosingTheWindowEndsWithoutClosingThePort) {
    // Even with the port open: the close box makes no serial call.
    int rc = runConsole([](void *) {
        port_open = 1;
        comport = 1;
        ComWrt(1, "x", 1);  // leave a known error code behind
        HL_PostClose(main_panel);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReturnRS232Err(), RS232_PortNotOpen) << "no RS-232 call after the close";
    port_open = 0;
}

TEST_F(Console, QuitClosesAnOpenPortFirst) {
    static int errorBefore;
    int rc = runConsole([](void *) {
        // Port 0 is outside 1 to 8, so this plants an error code that differs from the one
        // CloseCom leaves for a valid port that is not open. The code found after the run then
        // tells whether quit touched the serial layer.
        FlushOutQ(0);  // leaves the invalid-port code
        errorBefore = ReturnRS232Err();
        HL_PostClick(main_panel, MAINPANEL_QUIT);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(errorBefore, RS232_InvalidPort);
    EXPECT_EQ(ReturnRS232Err(), RS232_InvalidPort) << "port closed: quit calls no RS-232 function";

    rc = runConsole([](void *) {
        // Only the flag says the port is open; port 3 itself never was, so the CloseCom made by
        // quit fails with a code the test can recognise.
        port_open = 1;
        comport = 3;
        HL_PostClick(main_panel, MAINPANEL_QUIT);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReturnRS232Err(), RS232_PortNotOpen) << "quit called CloseCom for the open port";
    EXPECT_EQ(port_open, 1) << "port_open keeps its value";
    port_open = 0;
}

TEST_F(Console, RS232ErrorMessages) {
    // Three codes have a text of their own; the last two show that others fall back to a general
    // message carrying the number.
    struct {
        int code;
        const char *text;
    } cases[] = {
        {-2, "Invalid port number (must be in the range 1 to 8)."},
        {-3, "No port is open.\nCheck COM Port setting in Configure."},
        {-99, "Timeout error.\n\nEither increase timeout value,\n       check COM Port setting, or\n       check device."},
        {-1, "RS232 error number -1"},
        {-5, "RS232 error number -5"},
    };
    for (auto &c : cases) {
        HL_ClearPopups();
        // DisplayRS232Error takes no argument and reads this global. Popups are cleared in each
        // round so that exactly one is left to compare.
        RS232Error = c.code;
        DisplayRS232Error();
        auto seen = vqtest::popups();
        ASSERT_EQ(seen.size(), 1u) << c.code;
        EXPECT_EQ(seen[0].title, "RS232 Message");
        EXPECT_EQ(seen[0].text, c.text) << c.code;
    }
    RS232Error = 0;
}

TEST_F(Console, EnablePanelControlsDimsAndUndimsTheSameSet) {
    main_panel = LoadPanel(0, "Vantor.uir", MAINPANEL);
    ASSERT_GT(main_panel, 0);
    // The console's main does not run here, so the test loads the panel and fills the node table
    // itself, and releases both at the end.
    PicRingArrayInitial();
    // An argument of 1 dims the controls and 0 makes them usable again.
    EnablePanelControls(1);
    EXPECT_EQ(dimmedControls(main_panel), portDependentSet());
    EnablePanelControls(0);
    EXPECT_TRUE(dimmedControls(main_panel).empty());
    PicRingArrayFinish();
    DiscardPanel(main_panel);
}

// A copy of the console in another folder finds the libraries of the build
// through the loader's path (its own run path is relative to where it is).
const char kLibraryPath[] = "LD_LIBRARY_PATH=" VQ_LIB_DIR;

TEST(ConsoleProcess, MissingResourceFileEndsWithMinusOne) {
    vqtest::TempDir dir;
    std::string copy = dir.file("vantor");
    std::filesystem::copy_file(kVantor, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    // The folder holds the program but no resource file. An exit code of -1 reaches the parent as
    // 255, as only its low eight bits are kept.
    auto r = vqtest::runProgram({copy}, {"VQ_HEADLESS=1", kLibraryPath});
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_NE(r.err.find("Vantor.uir"), std::string::npos) << r.err;
}

// A resource file that would crash the reader or make it copy without
// bound is a damaged one: the console ends with -1 and the reason.
TEST(ConsoleProcess, DamagedResourceFileEndsWithMinusOneAndItsReason) {
    // A table header with 200001 nested keys, enough to exhaust the stack of a reader that
    // recurses once per level.
    std::string deep = "[[panel]]\nresource = 2\n[";
    for (int i = 0; i < 200000; ++i) deep += "a.";
    deep += "a]\n";
    // The file is small, but 10000 elements with a label of 200000 characters each would need
    // about 2 GB once expanded.
    std::string wide = "[[panel]]\nresource = 2\n[[panel.array]]\nkind = \"button\"\nfirst_id = 1\n"
                       "count = 10000\nlabel = \"" + std::string(200000, 'x') + "\"\n";
    for (const auto &[text, reason] : {std::pair{deep, "nest deeper than"}, std::pair{wide, "copies of the label"}}) {
        // A new folder for each round, since copy_file fails when its target already exists.
        vqtest::TempDir dir;
        std::string copy = dir.file("vantor");
        std::filesystem::copy_file(kVantor, copy);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
        dir.write("Vantor.uir", text);
        auto r = vqtest::runProgram({copy}, {"VQ_HEADLESS=1", kLibraryPath});
        EXPECT_EQ(r.status, 255) << r.err;
        EXPECT_NE(r.err.find("Vantor.uir"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    }
}

TEST(ConsoleProcess, WithoutDisplayItSaysSo) {
    // The settings are overridden so that the outcome does not depend on whether the machine
    // running the tests has a display.
    auto r = vqtest::runProgram({kVantor}, {"VQ_HEADLESS=", "DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
}

// A usage error is one line on stderr that names the word at fault and
// what is wanted, and ends with status 2 before anything is shown.
TEST(ConsoleProcess, UsageErrorsNameTheWordAndWhatIsAllowed) {
    // The cases include both spellings of an option's value, a speed too large for a 64-bit
    // integer, and an option following --port, which must not be taken as its path. In the last
    // one a control character has to come back as visible text.
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"frobnicate"}, "unknown argument 'frobnicate'; the options are --terminal, --port PATH"},
        {{"--port", "/dev/null", "--frob"}, "unknown argument '--frob'"},
        {{"--baud", "fast"}, "--baud wants a speed in bit/s from 1 to 4000000, not 'fast'"},
        {{"--baud", "0"}, "not '0'"},
        {{"--baud=99999999999999999999"}, "not '99999999999999999999'"},
        {{"--port"}, "--port wants a PATH"},
        {{"--port", "--log", "x"}, "--port wants a PATH"},
        {{"--log", ""}, "--log wants a FILE"},
        {{"--config="}, "--config wants a FILE"},
        {{"\x1b[2J"}, "unknown argument '\\x1b[2J'"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> argv = {kVantor};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = vqtest::runProgram(argv, {"VQ_HEADLESS=1"});
        EXPECT_EQ(r.status, 2) << c.says;
        // rfind from position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(r.err.rfind("vantor: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // A raw escape byte from the argument would act on the user's terminal when the message is
        // printed.
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    }
    for (auto [answer, begins] : {std::pair{"--help", "usage: vantor"}, {"--version", "vantor "}}) {
        // These answers are read from standard output through a pipe, unlike the errors above. The
        // first line is enough, and pclose gives 0 only for a normal exit with status 0.
        FILE *out = popen((kVantor + " " + answer).c_str(), "r");
        ASSERT_NE(out, nullptr);
        char first[64] = "";
        EXPECT_NE(std::fgets(first, sizeof first, out), nullptr);
        EXPECT_EQ(pclose(out), 0) << answer;
        EXPECT_EQ(std::string(first).rfind(begins, 0), 0u) << first;
    }
}

TEST(ConsoleProcess, SignalsEndTheLoopCleanly) {
    for (int sig : {SIGTERM, SIGINT}) {
        // Status 0 means that the program caught the signal and returned from main; the default
        // action would have killed it.
        auto r = vqtest::runProgram({kVantor}, {"VQ_HEADLESS=1"}, 20, sig);
        EXPECT_EQ(r.status, 0) << "signal " << sig << ": " << r.err;
    }
}

}  // namespace
