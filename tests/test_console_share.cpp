// The console and the user's scripts on one gateway: a port the console
// holds serves vantorctl, and a console on a port vantorctl holds goes
// through it until the holder lets go, then opens the device itself.
#include <signal.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "child.hpp"
#include "console_fixture.hpp"

using namespace vqtest;

namespace {

// These tests run the console inside the test process and vantorctl, or a second console, as a
// child on the same link, while the fixture's peer plays the device. Each test first queues its
// steps in a Script; run(s) then works through them, waiting for a step's condition before its
// action. The step lambdas refer to the test's locals, so these must outlive run(s). Quit is
// clicked in the last step and lets run(s) return.
const std::string kBin = VQ_BIN_DIR;

class ConsoleShare : public ConsoleFixture {
protected:
    // Searches the whole pane, so a step that waits for a text needs one that no earlier step has
    // logged: the second test sends 0033 first and 0052 later.
    static bool logged(const std::string &text) { return logPane().find(text) != std::string::npos; }
};

// vantorctl sends through the console; the console in Monitor mode logs
// the frame and its reply, which opens no message of the console: the
// message per reply is for the console's own commands, as the next one's.
TEST_F(ConsoleShare, VantorctlSendsThroughThePortTheConsoleHolds) {
    auto script = std::make_shared<Child>();
    // Set when the first step runs; the later step reads it through its reference capture.
    pid_t pid = -1;
    Script s;
    openPort(s);
    s.then("vantorctl sends", [&] {
         // Flag 0 is Monitor mode. With the reply message switched on as well, the zero popups
         // expected below come from who sent the command, not from the setting.
         ASSERT_EQ(state_controlflag, 0);
         ASSERT_EQ(attr(main_panel, MAINPANEL_REPLYPOPUPS, ATTR_CTRL_VAL), 1);
         ASSERT_TRUE(script->start({kBin + "/vantorctl", "send", "--port", link, "--on", "1", "--timeout", "20"}, {},
                                   false, true));
         pid = script->pid();
     })
        .then("its frame goes out", [this] { return peer.received() == "0012\r"; }, [this] { peer.send("0012\r"); })
        .then("the console logs both", [] { return logged("received 0012"); },
              [&] {
                  std::string log = logPane();
                  EXPECT_NE(log.find("sent 001 on (0012<CR>), sent by vantorctl, pid " + std::to_string(pid)),
                            std::string::npos)
                      << log;
                  EXPECT_EQ(value(1), 1);
                  // The message after << is evaluated only when the check fails, so front() is not
                  // called on an empty list.
                  EXPECT_EQ(HL_PopupCount(), 0) << popupTexts().front();
                  // The next wait compares everything received with "0022\r"; the earlier "0012\r"
                  // would keep it from matching.
                  peer.forget();
              });
    controlMode(s);
    s.then("the console's own On", [] {
         // Value 3 marks node 2 for the command, so On sends 002 followed by 2.
         setValue(2, 3);
         HL_PostClick(main_panel, MAINPANEL_ON);
     })
        .then("sent", [this] { return peer.received() == "0022\r"; }, [this] { peer.send("0022\r"); })
        .then("its reply has the message", [] { return HL_PopupCount() == 1; },
              [] {
                  // The popup counts nodes from 0 and shows the reply's digit: 0022 is node 2, on,
                  // hence i = 1 and val = 2.
                  EXPECT_EQ(popupTexts(), std::vector<std::string>{"i = 1 val = 2"});
                  HL_PostClick(main_panel, MAINPANEL_QUIT);
              });
    EXPECT_EQ(run(s), 0);
    EXPECT_EQ(script->readAll(20), "001 on\n");
    EXPECT_EQ(script->waitExit(10), 0) << script->readErrAll(5);
}

TEST_F(ConsoleShare, AConsoleGoesThroughTheHolderThenOpensTheDeviceItself) {
    Child holder;
    ASSERT_TRUE(holder.start({kBin + "/vantorctl", "listen", "--port", link}, {}, false, true));
    // The console may open the port only once vantorctl has it, or the roles could be swapped.
    ASSERT_EQ(holder.readErrLine(10), "vantorctl: listening on " + link);
    Script s;
    openPort(s);
    s.then("through the holder", [&] {
         EXPECT_TRUE(logged("the port is held by vantorctl, pid " + std::to_string(holder.pid()))) << logPane();
         peer.send("0033\r");
     })
        .then("both hear the reply", [] { return logged("received 0033"); },
              [&] {
                  EXPECT_NE(holder.readLine(10).find("\"0033\" node 003 off"), std::string::npos);
                  // Sent only after both have heard 0033, since the holder's end cuts the shared
                  // path.
                  vqtest::signalProcess(holder.pid(), SIGTERM);
              })
        .then("the holder let go", [] { return logged("let it go"); }, [] {})
        .then("the console has the device", [] { return logged("reopened"); },
              [this] {
                  char through[64] = "";
                  // 0 means that no other process holds the port; otherwise the text in through
                  // shows up in the failure.
                  EXPECT_EQ(GetComHolder(comport, through, sizeof through), 0) << through;
                  peer.send("0052\r");
              })
        .then("and hears it", [] { return logged("received 0052"); },
              [] { HL_PostClick(main_panel, MAINPANEL_QUIT); });
    EXPECT_EQ(run(s), 0);
    EXPECT_EQ(holder.waitExit(10), 0);
}

TEST_F(ConsoleShare, TwoConsolesOnOnePortBothSeeEveryReply) {
    TempDir home;
    std::string log = home.file("second.log");
    auto second = std::make_shared<Child>();
    // The second console's pane is out of reach in another process, so its log file is read afresh
    // on each poll.
    auto secondLogged = [log](const std::string &text) { return readFile(log).find(text) != std::string::npos; };
    Script s;
    openPort(s);
    s.then("a second console opens the same port", [&] {
         ASSERT_TRUE(second->start({kBin + "/vantor", "--port", link, "--log", log, "--config", home.file("v.ini")},
                                   {"VQ_HEADLESS=1"}, true));
     })
        .then("it goes through the first", [&] { return secondLogged("the port is held by "); },
              [this] { peer.send("0033\r"); })
        .then("both hear the reply", [&] { return logged("received 0033") && secondLogged("received 0033"); },
              [&] {
                  vqtest::signalProcess(second->pid(), SIGTERM);
                  HL_PostClick(main_panel, MAINPANEL_QUIT);
              });
    EXPECT_EQ(run(s), 0);
    second->waitExit(10);
}

}  // namespace
