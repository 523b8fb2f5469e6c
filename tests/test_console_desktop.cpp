// The console in a real window: vantor under a private Xvfb, the gateway
// simulator on a pseudo-terminal, and the operator's mouse and keys from
// xdotool. Positions come from the resource file's layout: nodes in rows
// of 20 tiles of 44 x 40 pixels, 48 and 44 apart, from (10, 10).
#include <gtest/gtest.h>

#include <set>

#include "testutil.hpp"
#include "xserver.hpp"

namespace {

const std::string kBin = VQ_BIN_DIR;

struct Tile {
    int x, y;  // screen position of a node's picture
};

class ConsoleDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!x_.start(why)) GTEST_SKIP() << why;
    }

    // Starts the console; its window in window_, its place on the screen in
    // px_, py_.
    void startConsole() {
        ASSERT_TRUE(console_.start({kBin + "/vantor"}, {x_.env(), "VQ_HEADLESS=0", "TMPDIR=" + dir_.path(),
                                                        "XDG_RUNTIME_DIR=" + dir_.path(),
                                                        "XDG_CONFIG_HOME=" + dir_.file("config")}));
        window_ = x_.waitForWindow("Vantor");
        ASSERT_FALSE(window_.empty()) << "the console did not map its window";
        ASSERT_TRUE(x_.geometry(window_, px_, py_));
    }
    Tile node(int n) const { return {px_ + 10 + (n - 1) % 20 * 48, py_ + 10 + (n - 1) / 20 * 44}; }
    // A node's picture, without its number.
    std::vector<unsigned char> picture(const vqtest::Image &s, int n) const {
        Tile t = node(n);
        return s.area(t.x + 3, t.y + 3, 38, 22);
    }
    std::vector<unsigned char> number(const vqtest::Image &s, int n) const {
        Tile t = node(n);
        return s.area(t.x + 3, t.y + 25, 38, 12);
    }
    void clickPanel(int x, int y) const { x_.click(px_ + x, py_ + y); }

    vqtest::XServer x_;
    vqtest::TempDir dir_;
    vqtest::Child console_;
    std::string window_;
    int px_ = 0, py_ = 0;
};

TEST_F(ConsoleDesktop, MapsItsWindowWithTwoHundredNodePicturesAndEndsFromTheCloseBox) {
    startConsole();
    // Every node shows the same (dimmed, off) picture over its own number.
    auto drawn = [&](const vqtest::Image &s) {
        for (int n = 1; n <= 200; ++n)
            if (picture(s, n) != picture(s, 1) || s.darkPixels(node(n).x, node(n).y, 44, 40, 200) < 40) return false;
        return true;
    };
    vqtest::Image shot = x_.waitForScreen(drawn);
    vqtest::keepScreenshot(shot, "console-start");
    ASSERT_TRUE(drawn(shot)) << "the 200 node pictures were not drawn alike";
    std::set<std::vector<unsigned char>> numbers;
    for (int n = 1; n <= 200; ++n) numbers.insert(number(shot, n));
    EXPECT_EQ(numbers.size(), 200u) << "node numbers must tell the 200 pictures apart";

    ASSERT_TRUE(x_.closeWindow(window_));
    EXPECT_EQ(console_.waitExit(), 0) << "closing the main window must end the console";
}

TEST_F(ConsoleDesktop, OperatorMarksANodeSendsOnAndThePictureFollowsTheReply) {
    // The simulator publishes itself in the user's link folder, by default.
    vqtest::Child gateway;
    std::string link = dir_.file("vantor/gateway");
    ASSERT_TRUE(gateway.start({kBin + "/gatewaysim"}, {"XDG_RUNTIME_DIR=" + dir_.path()}));
    ASSERT_EQ(gateway.readLine(), link);
    startConsole();
    vqtest::Image dimmed = x_.waitForScreen([&](const vqtest::Image &s) { return s.darkPixels(node(5).x, node(5).y, 44, 40, 200) > 40; });
    vqtest::keepScreenshot(dimmed, "console-start");
    // The window fits a 1280x720 screen at start.
    std::string g = x_.xdotool({"getwindowgeometry", "--shell", window_});
    size_t w = g.find("WIDTH="), h = g.find("HEIGHT=");
    ASSERT_NE(h, std::string::npos) << g;
    EXPECT_LE(std::atoi(g.c_str() + w + 6), 1280) << g;
    EXPECT_LE(std::atoi(g.c_str() + h + 7), 700) << g;

    // Escape cancels the port popup.
    clickPanel(915, 475);  // Port...
    std::string popup = x_.waitForWindow("Port configuration");
    ASSERT_FALSE(popup.empty()) << "the port popup did not open";
    x_.key("Escape");
    ASSERT_TRUE(x_.windowGone("Port configuration")) << "Escape did not cancel the popup";

    // The port popup lists the simulator first; opening the port undims and
    // the window's title names the port.
    clickPanel(915, 475);
    popup = x_.waitForWindow("Port configuration");
    ASSERT_FALSE(popup.empty()) << "the port popup did not open again";
    int cx, cy;
    ASSERT_TRUE(x_.geometry(popup, cx, cy));
    x_.click(cx + 240, cy + 395);  // Open port
    ASSERT_TRUE(x_.windowGone("Port configuration"));
    EXPECT_FALSE(x_.waitForWindow("Vantor - " + link).empty()) << "the title does not name the port";
    vqtest::Image open = x_.waitForScreen([&](const vqtest::Image &s) { return picture(s, 5) != picture(dimmed, 5); });
    ASSERT_NE(picture(open, 5), picture(dimmed, 5)) << "opening the port did not undim the nodes";

    // Control mode from the keyboard, then node 5 marked with the mouse.
    clickPanel(85, 481);  // the mode ring opens its menu
    x_.key("Down");
    x_.key("Return");
    auto commandsShown = [&](const vqtest::Image &s) { return s.darkPixels(px_ + 180, py_ + 460, 90, 30, 100) > 20; };
    ASSERT_TRUE(commandsShown(x_.waitForScreen(commandsShown))) << "control mode did not show the commands";
    auto marked = [&](const vqtest::Image &s) { return s.darkPixels(node(5).x, node(5).y, 44, 40, 100) > 44 * 40 / 2; };
    clickPanel(650, 520);  // the Nodes entry
    x_.type("5");
    x_.key("Return");
    ASSERT_TRUE(marked(x_.waitForScreen(marked))) << "the node list did not mark node 5";

    // On: the gateway answers 0052, the reception popup shows, and once it is
    // dismissed node 5 shows on, unmarked.
    clickPanel(225, 475);
    std::string reception = x_.waitForWindow("PicRing의 값");
    ASSERT_FALSE(reception.empty()) << "no reception popup";
    x_.key("Return");
    auto on = [&](const vqtest::Image &s) {
        Tile t = node(5);
        int green = 0;
        for (int j = t.y; j < t.y + 40; ++j)
            for (int i = t.x; i < t.x + 44; ++i) {
                vqtest::Rgb p = s.at(i, j);
                if (p.g > p.r + 60 && p.g > p.b + 60) ++green;
            }
        return !marked(s) && green > 100;
    };
    vqtest::Image after = x_.waitForScreen(on);
    vqtest::keepScreenshot(after, "console-reply");
    EXPECT_TRUE(on(after)) << "node 5 did not follow the reply";
    EXPECT_EQ(picture(after, 6), picture(open, 6)) << "node 6 was not asked and must not change";

    clickPanel(915, 515);  // Quit
    EXPECT_EQ(console_.waitExit(), 0);
}

// On a 1280x800 screen: the traffic pane shows a line on each of its
// three rows, a line longer than the pane wrapped (no scroll bar across
// takes a row), the newest on the last row, and more rows as the window
// grows; the port popup's check box shows its label whole, clear of the
// window's edge.
TEST_F(ConsoleDesktop, TrafficPaneRowsAndPopupLabelsAreWhole) {
    startConsole();
    clickPanel(650, 520);  // the Nodes entry: each list it refuses is a line
    x_.type("1x");
    x_.key("Return");
    x_.type(std::string(120, 'y'));
    x_.key("Return");
    // Rows of the pane (its text from 3 pixels below its top, 15 apart):
    // dark pixels across the middle of each.
    constexpr int kPaneTop = 638, kRow = 15;
    auto ink = [&](const vqtest::Image &s, int row) {
        return s.darkPixels(px_ + 14, py_ + kPaneTop + 3 + row * kRow + 4, 400, 7, 100);
    };
    auto threeRows = [&](const vqtest::Image &s) { return ink(s, 0) > 30 && ink(s, 1) > 30 && ink(s, 2) > 30; };
    vqtest::Image pane = x_.waitForScreen(threeRows);
    vqtest::keepScreenshot(pane, "console-pane");
    EXPECT_TRUE(threeRows(pane)) << "rows with text: " << ink(pane, 0) << " " << ink(pane, 1) << " " << ink(pane, 2);
    // A taller window: the pane takes the new rows, and shows the line that
    // had scrolled out of sight above the others.
    x_.xdotool({"windowsize", window_, "980", "760"});
    auto fourRows = [&](const vqtest::Image &s) { return threeRows(s) && ink(s, 3) > 30; };
    EXPECT_TRUE(fourRows(x_.waitForScreen(fourRows))) << "the taller pane shows no more lines";

    clickPanel(915, 475);  // Port...
    std::string popup = x_.waitForWindow("Port configuration");
    ASSERT_FALSE(popup.empty()) << "the port popup did not open";
    int cx, cy;
    ASSERT_TRUE(x_.geometry(popup, cx, cy));
    // "Open this port at start": its box at (180, 233), the label after it.
    auto label = [&](const vqtest::Image &s) { return s.darkPixels(cx + 200, cy + 233, 200, 22, 100); };
    auto atEdge = [&](const vqtest::Image &s) { return s.darkPixels(cx + 470, cy + 233, 10, 22, 100); };
    vqtest::Image form = x_.waitForScreen([&](const vqtest::Image &s) { return label(s) > 100; });
    vqtest::keepScreenshot(form, "console-popup");
    EXPECT_GT(label(form), 100) << "no label beside the check box";
    EXPECT_EQ(atEdge(form), 0) << "the label runs into the window's edge";
    x_.key("Escape");
    ASSERT_TRUE(x_.windowGone("Port configuration"));
    ASSERT_TRUE(x_.closeWindow(window_));
    EXPECT_EQ(console_.waitExit(), 0);
}

}  // namespace

namespace {

TEST(ConsoleCommandLine, HelpAndVersionAnswerOnStdoutWithoutADisplay) {
    int status = -1;
    std::string help = vqtest::capture({kBin + "/vantor", "--help"}, {"DISPLAY="}, 20, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(help.rfind("usage: vantor", 0), 0u) << help;
    std::string version = vqtest::capture({kBin + "/vantor", "--version"}, {"DISPLAY="}, 20, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(version.rfind("vantor ", 0), 0u) << version;
    vqtest::capture({kBin + "/vantor", "--no-such-option"}, {"DISPLAY="}, 20, &status);
    EXPECT_EQ(status, 2);
}

}  // namespace
