// What the console does beside the node commands: the port chosen by its
// path, cancelling the port popup, the traffic log and its file, settings
// kept between runs, the popup per reply by choice, the status line, the
// port of the command line, and surviving an unplug. Driven as an operator
// would, with a pseudo-terminal or the gateway simulator on the line.
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console_fixture.hpp"
#include "inifile.h"
#include "portchoice.hpp"

using namespace vqtest;

namespace {

constexpr int kDimmedWithPort[] = {MAINPANEL_MODE, MAINPANEL_ON, MAINPANEL_OFF, MAINPANEL_SELECT, MAINPANEL_RULE,
                                   MAINPANEL_REPLY};

class ConsoleSession : public ConsoleFixture {
protected:
    std::string settingsFile() const { return config.path() + "/vantor/vantor.ini"; }
    static std::string status() { return statusLine(); }
    static bool portDimmed() {
        for (int c : kDimmedWithPort)
            if (attr(main_panel, c, ATTR_DIMMED) != 1) return false;
        return attr(main_panel, picture(1), ATTR_DIMMED) == 1;
    }
    static std::string title() {
        char t[512] = "";
        GetPanelAttribute(main_panel, ATTR_TITLE, t);
        return t;
    }
    // The operator opens the popup and hands it to `act`.
    static void withPopup(Script &s, const char *what, std::function<void(int)> act) {
        s.then(what, [] { HL_PostClick(main_panel, MAINPANEL_CONFIG); })
            .then("the popup is up", [] { return configPanel() >= 0; }, [act] { act(configPanel()); });
    }
    // The status line and the pane as they stood when the latest popup
    // opened (before the operator could read it).
    static std::string &statusAtPopup() {
        static std::string s;
        return s;
    }
    static std::string &paneAtPopup() {
        static std::string s;
        return s;
    }
    static void notePopups() {
        statusAtPopup().clear();
        paneAtPopup().clear();
        HL_OnPopup(
            [](int, void *) {
                statusAtPopup() = status();
                paneAtPopup() = logPane();
            },
            nullptr);
    }
    static std::string selectedLabel(int cfg) {
        int index = -1;
        GetCtrlIndex(cfg, CFGPANEL_PORT, &index);
        char label[512] = "";
        GetLabelFromIndex(cfg, CFGPANEL_PORT, index, label);
        return label;
    }
};

// The popup selects the device chosen last by its path, wherever it now
// stands; when it is absent it stays, under its path, and opening it fails
// with its reason (on the status line and in the pane before the message
// opens) instead of opening another device.
TEST_F(ConsoleSession, TheChoiceFollowsThePathAndAnAbsentDeviceFailsWithItsReason) {
    PtyPeer other;
    // Sorts ahead of the test's link: the list changes under the choice.
    std::string ahead = linkFolder() + "/aa-" + std::to_string(getpid());
    Script s;
    openPort(s);
    withPopup(s, "another device appears", [&](int cfg) {
        EXPECT_EQ(status().rfind("no port open", 0), 0u) << status();  // the popup closed the port
        ASSERT_EQ(symlink(other.path().c_str(), ahead.c_str()), 0);
        HL_PostClick(cfg, CFGPANEL_OPEN);
    });
    withPopup(s, "the list has changed", [&](int cfg) {
        std::string aheadLabel = labelOf(ahead);
        unlink(ahead.c_str());
        EXPECT_EQ(itemIndex(cfg, CFGPANEL_PORT, aheadLabel), 0);
        EXPECT_EQ(selectedLabel(cfg), label());
        EXPECT_EQ(text(cfg, CFGPANEL_DEVICE).rfind("gateway simulator", 0), 0u) << text(cfg, CFGPANEL_DEVICE);
        HL_PostClick(cfg, CFGPANEL_OPEN);
    });
    s.then("opened the same device", [] { return configPanel() < 0; },
           [&] {
               EXPECT_FALSE(portDimmed());
               EXPECT_NE(title().find(link), std::string::npos) << title();
               EXPECT_NE(status().find(shownPath(link)), std::string::npos) << status();
               unlink(link.c_str());  // the chosen device goes away
           });
    withPopup(s, "the chosen device is absent", [&](int cfg) {
        EXPECT_EQ(selectedLabel(cfg), vantor::portchoice::labelFor(link));
        EXPECT_EQ(text(cfg, CFGPANEL_DEVICE), "not present: " + link);
        HL_ClearPopups();
        notePopups();
        HL_PostClick(cfg, CFGPANEL_OPEN);
    });
    s.then("it fails with its reason", [] { return configPanel() < 0 && HL_PopupCount() == 1; },
           [&] {
               HL_OnPopup(nullptr, nullptr);
               EXPECT_EQ(vqtest::popups()[0].text, "RS232 error number -1");
               EXPECT_TRUE(portDimmed());
               std::string reason = link + ": cannot open: No such file or directory";
               EXPECT_NE(statusAtPopup().find("no port open"), std::string::npos) << statusAtPopup();
               EXPECT_NE(statusAtPopup().find(reason), std::string::npos) << statusAtPopup();
               EXPECT_NE(paneAtPopup().find("failed: error -1: " + reason), std::string::npos) << paneAtPopup();
               EXPECT_EQ(paneAtPopup(), logPane()) << "told once";
               EXPECT_EQ(title(), "Vantor");
               HL_PostClick(main_panel, MAINPANEL_QUIT);
           });
    EXPECT_EQ(run(s), 0);
    // Nothing else was opened instead.
    EXPECT_EQ(other.received(), "");
}

// Escape and the close box cancel the popup: nothing opens.
TEST_F(ConsoleSession, CancellingThePopupLeavesNothingOpen) {
    Script s;
    openPort(s);
    withPopup(s, "cancel", [](int cfg) { HL_PostClose(cfg); });
    s.then("the popup is gone", [] { return configPanel() < 0; },
           [] {
               EXPECT_EQ(CloseCom(comport), RS232_PortNotOpen);
               EXPECT_TRUE(portDimmed());
               EXPECT_EQ(status().rfind("no port open", 0), 0u) << status();
               EXPECT_EQ(title(), "Vantor");
               std::string log = logPane();
               EXPECT_NE(log.find("port closed for the port popup"), std::string::npos) << log;
               EXPECT_NE(log.find("port popup cancelled: no port opened"), std::string::npos) << log;
               EXPECT_EQ(HL_PopupCount(), 0);
               HL_PostClick(main_panel, MAINPANEL_QUIT);
           });
    EXPECT_EQ(run(s), 0);
}

// A first popup cancelled, then a second one committed: the second shows
// what the first showed, and the settings saved read back at the next start.
TEST_F(ConsoleSession, CancelThenOpenSavesSettingsThatReadBack) {
    int shownFirst = 0;
    {
        Script s;
        withPopup(s, "cancel the first", [&shownFirst](int cfg) {
            GetCtrlVal(cfg, CFGPANEL_INPUTQ, &shownFirst);
            HL_PostClose(cfg);
        });
        s.then("cancelled", [] { return configPanel() < 0; }, [] {});
        openPort(s, [&shownFirst](int cfg) {
            int v = 0;
            GetCtrlVal(cfg, CFGPANEL_INPUTQ, &v);
            EXPECT_EQ(v, shownFirst);
        });
        s.then("quit", [] { HL_PostClick(main_panel, MAINPANEL_QUIT); });
        EXPECT_EQ(run(s), 0);
    }
    EXPECT_GT(shownFirst, 0);
    resetConsole();
    // The next start shows what the first popup showed and reads the file
    // without a word; a popup changed and cancelled is shown as it was left.
    Script s;
    withPopup(s, "the next start", [this, shownFirst](int cfg) {
        int v = 0;
        GetCtrlVal(cfg, CFGPANEL_INPUTQ, &v);
        EXPECT_EQ(v, shownFirst);
        EXPECT_EQ(selectedLabel(cfg), label());
        EXPECT_EQ(logPane().find("settings:"), std::string::npos) << logPane();
        HL_PostSetInt(cfg, CFGPANEL_BAUDRATE, 38400);
        HL_PostSetInt(cfg, CFGPANEL_XMODE, 1);
        HL_PostClose(cfg);
    });
    s.then("cancelled", [] { return configPanel() < 0; }, [] {});
    withPopup(s, "again", [](int cfg) {
        EXPECT_EQ(attr(cfg, CFGPANEL_BAUDRATE, ATTR_CTRL_VAL), 38400);
        EXPECT_EQ(attr(cfg, CFGPANEL_XMODE, ATTR_CTRL_VAL), 1);
        HL_PostClose(cfg);
    });
    s.then("cancelled again", [] { return configPanel() < 0; }, [] { HL_PostClick(main_panel, MAINPANEL_QUIT); });
    EXPECT_EQ(run(s), 0);
}

// Every frame and every reply is in the log file, in the order the
// simulator saw them; with the message per reply off, 200 replies set every
// picture without a popup.
TEST_F(ConsoleSession, TheLogFileHoldsTheTrafficAndRepliesNeedNoPopup) {
    unlink(link.c_str());
    std::string record = config.file("simulator.txt"), logFile = config.file("traffic.log");
    Simulator sim(link, record);
    ASSERT_EQ(sim.printed(), link + "\n");
    Script s;
    s.then("the port is open from the start", [] { return !portDimmed(); },
           [] { HL_PostClick(main_panel, MAINPANEL_REPLYPOPUPS); })
        .then("no message per reply", [] { return attr(main_panel, MAINPANEL_REPLYPOPUPS, ATTR_CTRL_VAL) == 0; },
              [] { HL_PostSetIndex(main_panel, MAINPANEL_MODE, 1); })
        .then("control mode", [] { return attr(main_panel, MAINPANEL_ON, ATTR_VISIBLE) == 1; },
              [] {
                  Radio_SetMarkedOption(main_panel, MAINPANEL_RULE, 0);
                  HL_PostClick(main_panel, MAINPANEL_SELECT);
              })
        .then("all marked", [] { return value(200) == 3; }, [] { HL_PostClick(main_panel, MAINPANEL_ON); })
        .then("every node answered",
              [] {
                  for (int n = 1; n <= 200; ++n)
                      if (value(n) != (n == 7 ? 2 : 1)) return false;
                  return true;
              },
              [] {
                  EXPECT_EQ(HL_PopupCount(), 0);
                  EXPECT_NE(status().find("on 199, off 0, third 1, not heard from 0"), std::string::npos) << status();
                  HL_PostClick(main_panel, MAINPANEL_QUIT);
              });
    EXPECT_EQ(run(s, {"--port", link, "--log", logFile}), 0);
    sim.stop();

    // Frames and replies each in the same order on both sides (how the two
    // streams interleave depends on who runs first).
    std::vector<std::string> consoleFrames, consoleReplies, simulatorFrames, simulatorReplies;
    std::ifstream log(logFile), rec(record);
    std::smatch m;
    for (std::string line; std::getline(log, line);) {
        if (std::regex_search(line, m, std::regex(R"(^\S+ \S+ sent \d{3} o\w+ \((\d{4})<CR>\)$)")))
            consoleFrames.push_back(m[1].str());
        else if (std::regex_search(line, m, std::regex(R"(^\S+ \S+ received (\d{4}): )")))
            consoleReplies.push_back(m[1].str());
    }
    for (std::string line; std::getline(rec, line);)
        if (std::regex_search(line, m, std::regex(R"(^gatewaysim: (frame|reply) (\d{4}))")))
            (m[1].str() == "frame" ? simulatorFrames : simulatorReplies).push_back(m[2].str());
    EXPECT_EQ(consoleFrames.size(), 200u);
    EXPECT_EQ(consoleReplies.size(), 200u);
    EXPECT_EQ(consoleFrames, simulatorFrames);
    EXPECT_EQ(consoleReplies, simulatorReplies);
    std::string all = readFile(logFile);
    EXPECT_NE(all.find("opened " + link + " (port 1, 9600 8N1)"), std::string::npos);
    EXPECT_NE(all.find("received 0074: node 7 third state"), std::string::npos);
    EXPECT_NE(all.find("message for every reply: off"), std::string::npos);
    // The quit closed the port: said once.
    EXPECT_NE(all.find("port closed at quit"), std::string::npos) << all;
    EXPECT_EQ(all.find("port closed", all.find("port closed at quit") + 1), std::string::npos) << all;
}

// A reply the operator types goes into the log, marked as typed, and the
// status line counts its node as it counts a received one.
TEST_F(ConsoleSession, TypedRepliesAreLoggedAndCounted) {
    unlink(link.c_str());
    Simulator sim(link, config.file("simulator.txt"));
    ASSERT_EQ(sim.printed(), link + "\n");
    auto type = [](const char *reply) {
        SetCtrlVal(main_panel, MAINPANEL_REPLY, reply);
        HL_PostClick(main_panel, MAINPANEL_READ);
    };
    auto read = [] { return text(main_panel, MAINPANEL_REPLY).empty(); };
    Script s;
    s.then("the port is open", [] { return !portDimmed(); }, [type] { type("0722"); })
        .then("node 72 read", read, [type] { type("2012"); })
        .then("node 201 read", read, [type] { type("0074"); })
        .then("node 7 read", read,
              [] {
                  std::string log = logPane();
                  EXPECT_NE(log.find("typed 0722: node 72 on"), std::string::npos) << log;
                  EXPECT_NE(log.find("typed 2012: node 201 nothing (no such node)"), std::string::npos) << log;
                  EXPECT_NE(log.find("typed 0074: node 7 third state"), std::string::npos) << log;
                  EXPECT_EQ(value(72), 1);
                  EXPECT_NE(status().find("on 1, off 0, third 1, not heard from 198"), std::string::npos)
                      << status();
                  HL_PostClick(main_panel, MAINPANEL_QUIT);
              });
    EXPECT_EQ(run(s, {"--port", link}), 0);
    sim.stop();
}

// Settings of a successful open come back at the next start.
TEST_F(ConsoleSession, SettingsOfAnOpenComeBackAtTheNextStart) {
    {
        Script s;
        openPort(s, [](int cfg) {
            HL_PostSetInt(cfg, CFGPANEL_BAUDRATE, 19200);
            HL_PostSetInt(cfg, CFGPANEL_PARITY, 2);
            HL_PostSetInt(cfg, CFGPANEL_INPUTQ, 300);
            HL_PostSetInt(cfg, CFGPANEL_XMODE, 1);
            HL_PostSetDouble(cfg, CFGPANEL_TIMEOUT, 2.5);
        });
        s.then("quit", [] {
            HL_PostClick(main_panel, MAINPANEL_REPLYPOPUPS);
            HL_PostClick(main_panel, MAINPANEL_QUIT);
        });
        EXPECT_EQ(run(s), 0);
    }
    IniText ini = Ini_New(1);
    ASSERT_EQ(Ini_ReadFromFile(ini, settingsFile().c_str()), 0);
    char *device = nullptr;
    int baud = 0, popups = -1;
    double limit = 0;
    Ini_GetStringCopy(ini, "port", "device", &device);
    Ini_GetInt(ini, "port", "baud", &baud);
    Ini_GetDouble(ini, "port", "timeout", &limit);
    Ini_GetInt(ini, "console", "reply_popups", &popups);
    EXPECT_EQ(std::string(device ? device : ""), link);
    EXPECT_EQ(baud, 19200);
    EXPECT_EQ(limit, 2.5);
    EXPECT_EQ(popups, 0);  // changed after the open, saved at once
    std::free(device);
    Ini_Dispose(ini);

    resetConsole();
    {
        Script s;
        withPopup(s, "the next start", [this](int cfg) {
            int v = 0;
            double t = 0;
            EXPECT_EQ(selectedLabel(cfg), label());
            GetCtrlVal(cfg, CFGPANEL_BAUDRATE, &v);
            EXPECT_EQ(v, 19200);
            GetCtrlVal(cfg, CFGPANEL_PARITY, &v);
            EXPECT_EQ(v, 2);
            GetCtrlVal(cfg, CFGPANEL_INPUTQ, &v);
            EXPECT_EQ(v, 300);
            GetCtrlVal(cfg, CFGPANEL_XMODE, &v);
            EXPECT_EQ(v, 1);
            GetCtrlVal(cfg, CFGPANEL_TIMEOUT, &t);
            EXPECT_EQ(t, 2.5);
            GetCtrlVal(main_panel, MAINPANEL_REPLYPOPUPS, &v);
            EXPECT_EQ(v, 0);
            HL_PostClose(cfg);
        });
        s.then("cancelled", [] { return configPanel() < 0; }, [] { HL_PostClick(main_panel, MAINPANEL_QUIT); });
        EXPECT_EQ(run(s), 0);
    }

}

// A file written by hand is the operator's: a key it lacks takes its
// default, a bad value is reported (in the pane and on stderr) and defaulted
// alone, and what the console does not know survives the save at the next
// open, as do the values it read.
TEST_F(ConsoleSession, AHandWrittenSettingsFileIsReadAsFarAsItGoesAndKept) {
    struct Case {
        std::string file;
        std::string problem;  // in the pane; "" none
        int popups, inputQueue, baud;
        std::vector<std::string> kept;  // in the file after the open
    } cases[] = {
        {"[console]\nreply_popups = 0\n", "", 0, 512, 9600, {"reply_popups = 0"}},
        {"[port]\nbaud = fast\ninput_queue = 300\n[site]\nname = north\n",
         "[port] baud is not a number from 1 to ", 1, 300, 9600, {"input_queue = 300", "[site]", "name = north"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::create_directories(config.path() + "/vantor");
        std::ofstream(settingsFile()) << c.file;
        resetConsole();
        {
            Script s;
            withPopup(s, "the popup shows the file", [&](int cfg) {
                std::string log = logPane();
                if (c.problem.empty()) EXPECT_EQ(log.find("settings:"), std::string::npos) << log;
                else EXPECT_NE(log.find("settings: " + settingsFile() + ": " + c.problem), std::string::npos) << log;
                EXPECT_EQ(attr(main_panel, MAINPANEL_REPLYPOPUPS, ATTR_CTRL_VAL), c.popups);
                EXPECT_EQ(attr(cfg, CFGPANEL_INPUTQ, ATTR_CTRL_VAL), c.inputQueue);
                EXPECT_EQ(attr(cfg, CFGPANEL_BAUDRATE, ATTR_CTRL_VAL), c.baud);
                HL_PostClose(cfg);
            });
            s.then("cancelled", [] { return configPanel() < 0; }, [] { HL_PostClick(main_panel, MAINPANEL_QUIT); });
            testing::internal::CaptureStderr();
            EXPECT_EQ(run(s), 0);
            std::string err = testing::internal::GetCapturedStderr();
            if (!c.problem.empty()) {
                EXPECT_NE(err.find(c.problem), std::string::npos) << err;
            }
        }
        // Nothing opened: the file is as it was.
        EXPECT_EQ(readFile(settingsFile()), c.file);
        resetConsole();
        Script s;
        openPort(s);
        s.then("quit", [] { HL_PostClick(main_panel, MAINPANEL_QUIT); });
        EXPECT_EQ(run(s), 0);
        std::string saved = readFile(settingsFile());
        EXPECT_NE(saved.find("device = " + link), std::string::npos) << saved;
        for (const std::string &k : c.kept) EXPECT_NE(saved.find(k), std::string::npos) << k << " in " << saved;
    }
}

// --port opens at start as the popup would; a device that is not there
// fails with the popup of its error and its reason.
TEST_F(ConsoleSession, ThePortOfTheCommandLine) {
    Script s;
    s.then("open at start", [] { return true; },
           [this] {
               EXPECT_FALSE(portDimmed());
               EXPECT_EQ(title(), "Vantor - " + link);
               EXPECT_EQ(status(), shownPath(link) + " port 1, 19200 8N1 | last reply none | on 0, off 0, third 0, not heard "
                                          "from 200, no reply 0");
               peer.send("0052\r");
           })
        .then("a reply", [] { return value(5) == 1; },
              [] {
                  EXPECT_EQ(HL_PopupCount(), 0);  // to no frame of this console: no message
                  EXPECT_NE(status().find("on 1, off 0, third 0, not heard from 199"), std::string::npos) << status();
                  EXPECT_EQ(status().find("last reply none"), std::string::npos) << status();
                  HL_PostClick(main_panel, MAINPANEL_QUIT);
              });
    std::string other = config.file("other.ini");
    EXPECT_EQ(run(s, {"--port", link, "--baud", "19200", "--config", other}), 0);
    EXPECT_NE(readFile(other).find("baud = 19200"), std::string::npos);
    EXPECT_FALSE(std::ifstream(settingsFile()).good());  // --config named another file

    resetConsole();
    HL_ClearPopups();
    std::string missing = config.file("missing");
    Script t;
    t.then("not opened", [] { return true; },
           [&] {
               ASSERT_EQ(HL_PopupCount(), 1);
               EXPECT_EQ(vqtest::popups()[0].text, "RS232 error number -1");
               EXPECT_TRUE(portDimmed());
               EXPECT_NE(status().find(missing + ": cannot open: No such file or directory"), std::string::npos)
                   << status();
               HL_PostClick(main_panel, MAINPANEL_QUIT);
           });
    EXPECT_EQ(run(t, {"--port", missing, "--config", other}), 0);
    // Nothing opened, nothing saved: the file names the device of the first run.
    EXPECT_NE(readFile(other).find("device = " + link), std::string::npos);
}

// The simulator ends: the console closes the port at once, dims, logs and
// shows it; when the link is back, it reopens the device with the same
// settings and the next command reaches the new simulator.
TEST_F(ConsoleSession, AnUnplugIsSurvived) {
    unlink(link.c_str());
    auto sim = std::make_unique<Simulator>(link);
    ASSERT_EQ(sim->printed(), link + "\n");
    Script s;
    s.then("open", [] { return !portDimmed(); }, [] { HL_PostSetIndex(main_panel, MAINPANEL_MODE, 1); })
        .then("control mode", [] { return attr(main_panel, MAINPANEL_ON, ATTR_VISIBLE) == 1; },
              [] {
                  HL_PostLeftClick(main_panel, picture(3));
                  HL_PostClick(main_panel, MAINPANEL_ON);
              })
        .then("switched on", [] { return value(3) == 1; },
              [&] {
                  EXPECT_EQ(text(main_panel, MAINPANEL_SENT), "0032\r");
                  sim->stop();  // unplugged
              })
        .then("the loss is noticed", [] { return portDimmed(); },
              [&] {
                  EXPECT_TRUE(portDimmed());
                  // The status line says it short, whole at 80 columns; the
                  // pane keeps the whole sentence.
                  EXPECT_EQ(text(main_panel, MAINPANEL_STATUS).rfind("device gone; waiting for it | last reply ", 0), 0u)
                      << status();
                  EXPECT_NE(status().find("| last error: device gone"), std::string::npos) << status();
                  const std::string told = "The gateway's device " + link +
                                           " is gone (unplugged or hung up); the port is closed and the console "
                                           "waits for the device to come back.";
                  EXPECT_NE(logPane().find(told), std::string::npos) << logPane();
                  sim = std::make_unique<Simulator>(link);  // plugged in again
              })
        .then("reopened", [] { return !portDimmed(); },
              [&] {
                  EXPECT_FALSE(portDimmed());
                  EXPECT_NE(logPane().find("reopened " + link + " (port 1, 19200 8N1)"), std::string::npos)
                      << logPane();
                  EXPECT_EQ(attr(main_panel, MAINPANEL_ON, ATTR_VISIBLE), 1);  // control mode kept
                  HL_PostLeftClick(main_panel, picture(9));
                  HL_PostClick(main_panel, MAINPANEL_ON);
              })
        .then("the new simulator answers", [] { return value(9) == 1; },
              [] { HL_PostClick(main_panel, MAINPANEL_QUIT); });
    EXPECT_EQ(run(s, {"--port", link, "--baud", "19200"}), 0);
}

// A frame that cannot be written is not shown as sent; the command goes on
// with the messages it always gave, each opening with the failure already in
// the pane and on the status line; the port closes after it (at the next
// tick of the watch timer, whose clock the test moves), and the console says
// so in its own words, asking nothing of the operator.
TEST_F(ConsoleSession, OnlyWrittenFramesShowAsSent) {
    HL_UseManualClock(1);
    Script s;
    openPort(s);
    controlMode(s);
    s.then("send one", [] {
         HL_PostLeftClick(main_panel, picture(4));
         HL_PostClick(main_panel, MAINPANEL_ON);
     })
        .then("written", [this] { return peer.received() == "0042\r"; }, [this] { peer.hangUp(); })
        .then("the device is gone", [] { return ComDeviceGone(comport) == 1; },
              [] {
                  HL_ClearPopups();
                  notePopups();
                  // Node 4 is still marked.
                  HL_PostLeftClick(main_panel, picture(5));
                  HL_PostClick(main_panel, MAINPANEL_OFF);
              })
        .then("the second frame reports the first's error", [] { return HL_PopupCount() == 1; },
              [] {
                  HL_OnPopup(nullptr, nullptr);
                  EXPECT_EQ(vqtest::popups()[0].text, "RS232 error number -8");
                  EXPECT_EQ(text(main_panel, MAINPANEL_SENT), "0042\r");
                  EXPECT_NE(paneAtPopup().find("not sent 0043: error -8: "), std::string::npos) << paneAtPopup();
                  EXPECT_NE(statusAtPopup().find("last error: error -8: "), std::string::npos) << statusAtPopup();
                  EXPECT_NE(logPane().find("not sent 0053: error -8: "), std::string::npos) << logPane();
                  HL_AdvanceClock(0.3);
              })
        .then("the port is closed", [] { return portDimmed(); },
              [this] {
                  EXPECT_TRUE(portDimmed());
                  const std::string told = "The gateway's device " + link +
                                           " is gone (unplugged or hung up); the port is closed and the console "
                                           "waits for the device to come back.";
                  EXPECT_NE(logPane().find(told), std::string::npos) << logPane();
                  EXPECT_NE(status().find("last error: device gone"), std::string::npos) << status();
                  EXPECT_EQ(logPane().find("close the port"), std::string::npos) << logPane();
                  HL_PostClick(main_panel, MAINPANEL_QUIT);
              });
    EXPECT_EQ(run(s), 0);
    HL_UseManualClock(0);
}

// The main window starts within a 1280x720 screen and grows from that size
// upward: the traffic pane takes the new height, the grid, the displays and
// the pane the new width; it never gets smaller than that.
TEST_F(ConsoleSession, TheWindowGrowsAndTheGridAndPaneWithIt) {
    auto size = [](int control) {
        return std::vector<int>{attr(main_panel, control, ATTR_LEFT), attr(main_panel, control, ATTR_TOP),
                                attr(main_panel, control, ATTR_WIDTH), attr(main_panel, control, ATTR_HEIGHT)};
    };
    std::vector<int> node200, pane, quitButton;
    Script s;
    s.then("larger", [&] {
         node200 = size(picture(200));
         pane = size(MAINPANEL_LOG);
         quitButton = size(MAINPANEL_QUIT);
         int w = 0, h = 0;
         GetPanelAttribute(main_panel, ATTR_WIDTH, &w);
         GetPanelAttribute(main_panel, ATTR_HEIGHT, &h);
         EXPECT_LE(w, 1280);
         EXPECT_LE(h, 700);
         EXPECT_EQ(pane[1] + pane[3] + 6, h);  // the pane ends the window
         HL_PostResize(main_panel, 1200, h + 150);
     })
        .then("laid out anew", [] { return attr(main_panel, MAINPANEL_LOG, ATTR_WIDTH) != 960; },
              [&] {
                  int w = 0;
                  GetPanelAttribute(main_panel, ATTR_WIDTH, &w);
                  EXPECT_EQ(w, 1200);
                  std::vector<int> grown = size(picture(200));
                  EXPECT_GT(grown[2], node200[2]);  // wider
                  EXPECT_EQ(grown[1], node200[1]);
                  EXPECT_EQ(grown[3], node200[3]);
                  EXPECT_LE(grown[0] + grown[2], 1200 - 10);
                  EXPECT_EQ(size(MAINPANEL_LOG), (std::vector<int>{10, pane[1], 1180, pane[3] + 150}));
                  EXPECT_EQ(size(MAINPANEL_QUIT)[0], quitButton[0] + 220);
                  HL_PostResize(main_panel, 400, 300);
              })
        .then("never below the first size", [] { return attr(main_panel, MAINPANEL_LOG, ATTR_WIDTH) == 960; },
              [&] {
                  EXPECT_EQ(size(picture(200)), node200);
                  EXPECT_EQ(size(MAINPANEL_LOG), pane);
                  HL_PostClick(main_panel, MAINPANEL_QUIT);
              });
    EXPECT_EQ(run(s), 0);
}

// --list-ports prints what the popup offers, with descriptions, a device a
// line whatever its name holds.
TEST_F(ConsoleSession, ListPortsPrintsTheDevices) {
    PtyPeer other;
    std::string hostile = linkFolder() + "/vq\x1b]0;x\a\tgw\n" + std::to_string(getpid());
    ASSERT_EQ(symlink(other.path().c_str(), hostile.c_str()), 0);
    std::string command = std::string(VQ_BIN_DIR) + "/vantor --list-ports";
    FILE *out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string printed;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, out)) printed.append(buf, n);
    EXPECT_EQ(pclose(out), 0);
    unlink(hostile.c_str());
    EXPECT_NE(printed.find(label() + "\tgateway simulator"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\\x1b]0;x\\x07"), std::string::npos) << printed;
    EXPECT_EQ(printed.find_first_of("\x1b\a"), std::string::npos) << printed;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 1) << line;
}

}  // namespace

namespace {

// The port opens one way, whoever opens it: the popup's commit, the port of
// the command line and a device that comes back after an unplug each leave
// the line's handshake applied, the reception callback installed, the
// controls usable and the mode ring applied again.
TEST_F(ConsoleSession, OneOpenSequenceForThePopupTheCommandLineAndAReturningDevice) {
    enum Way { Popup, CommandLine, Reopen };
    for (Way way : {Popup, CommandLine, Reopen}) {
        SCOPED_TRACE(way);
        std::filesystem::create_directories(config.path() + "/vantor");
        std::ofstream(config.path() + "/vantor/vantor.ini") << "[port]\nx_mode = 1\n";
        resetConsole();
        HL_ClearPopups();
        PtyPeer first;
        std::unique_ptr<PtyPeer> second;
        PtyPeer *line = &first;
        unlink(link.c_str());
        ASSERT_EQ(symlink(first.path().c_str(), link.c_str()), 0);
        Script s;
        if (way == Popup) openPort(s);
        else s.then("open at start", [] { return !portDimmed(); }, [] {});
        if (way == Reopen) {
            s.then("unplugged", [&] {
                 SetCtrlVal(main_panel, MAINPANEL_SENT, "x");
                 first.hangUp();
             })
                .then("closed", [] { return portDimmed(); },
                      [&] {
                          second = std::make_unique<PtyPeer>();
                          line = second.get();
                          unlink(link.c_str());
                          ASSERT_EQ(symlink(second->path().c_str(), link.c_str()), 0);
                      })
                .then("back", [] { return !portDimmed(); }, [] {});
        }
        s.then("opened as the popup opens it", [&] {
             EXPECT_EQ(text(main_panel, MAINPANEL_SENT), "2001");  // monitor mode applied again
             termios t{};
             ASSERT_EQ(tcgetattr(line->fd(), &t), 0);
             EXPECT_TRUE(t.c_iflag & IXON) << "the saved XON/XOFF mode is applied";
             EXPECT_NE(status().find(shownPath(link) + " port 1, 9600 8N1"), std::string::npos) << status();
             line->send("0052\r");
         })
            .then("a reply is received", [] { return value(5) == 1; },
                  [] { HL_PostClick(main_panel, MAINPANEL_QUIT); });
        std::vector<std::string> args;
        if (way != Popup) args = {"--port", link};
        EXPECT_EQ(run(s, args), 0);
    }
}

// A reply means the same typed as received: the same picture, the same
// account in the log and the same count on the status line.
TEST_F(ConsoleSession, AReplyMeansTheSameTypedOrReceived) {
    struct Case {
        std::string reply;
        int node, before;
    } cases[] = {{"0052", 5, 0}, {"0015", 1, 4}, {"0074", 7, 3}, {"0019", 1, 4}, {"0009", 1, 4}, {"2012", 200, 0}};
    auto lastLog = [](const std::string &prefix) {
        std::string log = logPane();
        size_t at = log.rfind(prefix);
        return at == std::string::npos ? std::string() : log.substr(at + prefix.size(), log.find('\n', at) - at - prefix.size());
    };
    auto counts = [] { return text(main_panel, MAINPANEL_STATUS2); };
    auto receivedLines = [] {
        std::string log = logPane();
        size_t n = 0;
        for (size_t at = log.find(" received "); at != std::string::npos; at = log.find(" received ", at + 1)) ++n;
        return n;
    };
    Script s;
    openPort(s);
    size_t lines = 0;
    for (const Case &c : cases) {
        auto received = std::make_shared<std::pair<int, std::string>>();
        s.then("receive " + c.reply, [&, c] {
             lines = receivedLines();
             setValue(c.node, c.before);
             peer.send(c.reply + "\r");
         })
            .then("received " + c.reply, [&] { return receivedLines() > lines; },
                  [&, c, received] {
                      *received = {value(c.node), counts() + "\n" + lastLog("received ")};
                      setValue(c.node, c.before);
                      SetCtrlVal(main_panel, MAINPANEL_REPLY, c.reply.c_str());
                      HL_PostClick(main_panel, MAINPANEL_READ);
                  })
            .then("typed " + c.reply, [] { return text(main_panel, MAINPANEL_REPLY).empty(); },
                  [&, c, received] {
                      EXPECT_EQ(value(c.node), received->first) << c.reply;
                      EXPECT_EQ(counts() + "\n" + lastLog("typed "), received->second) << c.reply;
                  });
    }
    s.then("quit", [] { HL_PostClick(main_panel, MAINPANEL_QUIT); });
    EXPECT_EQ(run(s), 0);
}

// Text from outside is shown and logged escaped: a gateway line of control
// bytes and a byte that is no text, and a device path holding ESC, in the
// pane, the display of the last line, the status line, the popup and the
// log file.
TEST_F(ConsoleSession, TextFromOutsideIsShownEscaped) {
    std::string logFile = config.file("traffic.log");
    Script s;
    s.then("open", [] { return !portDimmed(); }, [&] { peer.send("\x1b" "c\a01\r0\xff\r"); })
        .then("both lines handled", [] { return text(main_panel, MAINPANEL_RECEIVED) == "0\\xff"; },
              [] {
                  std::string log = logPane();
                  EXPECT_NE(log.find("received \\x1bc\\x0701: not a reply"), std::string::npos) << log;
                  EXPECT_EQ(log.find('\x1b'), std::string::npos);
                  HL_PostClick(main_panel, MAINPANEL_QUIT);
              });
    EXPECT_EQ(run(s, {"--port", link, "--log", logFile}), 0);
    std::string file = readFile(logFile);
    EXPECT_NE(file.find("received \\x1bc\\x0701: not a reply"), std::string::npos) << file;
    EXPECT_NE(file.find("received 0\\xff: not a reply"), std::string::npos) << file;
    EXPECT_EQ(file.find_first_of("\x1b\x07\xff"), std::string::npos) << file;

    resetConsole();
    HL_ClearPopups();
    std::string odd = config.file("dev\x1b[2Jice");
    Script t;
    t.then("not opened", [] { return HL_PopupCount() == 1; }, [] { HL_PostClick(main_panel, MAINPANEL_CONFIG); })
        .then("the popup", [] { return configPanel() >= 0; },
              [&] {
                  std::string escaped = config.file("dev\\x1b[2Jice");
                  EXPECT_NE(status().find(escaped + ": cannot open"), std::string::npos) << status();
                  EXPECT_EQ(status().find('\x1b'), std::string::npos);
                  EXPECT_EQ(text(configPanel(), CFGPANEL_DEVICE), "not present: " + escaped);
                  HL_PostClose(configPanel());
              })
        .then("cancelled", [] { return configPanel() < 0; }, [] { HL_PostClick(main_panel, MAINPANEL_QUIT); });
    EXPECT_EQ(run(t, {"--port", odd}), 0);
}

}  // namespace

namespace {

// The log file fills up: the status line says so while it fails, and the
// word goes once the file takes lines again.
TEST_F(ConsoleSession, AFullLogFileIsToldOnTheStatusLineUntilItWritesAgain) {
    std::string logFile = config.file("traffic.log");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 3000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int sent = 0;
    Script s;
    s.then("open", [] { return !portDimmed(); }, [] {})
        .then("the file is full",
              [&] {
                  if (status().find("last error: log file") != std::string::npos) return true;
                  peer.send("0052\r");
                  ++sent;
                  return false;
              },
              [&] {
                  EXPECT_NE(status().find("File too large"), std::string::npos) << status();
                  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
                  peer.send("0063\r");
              })
        .then("written again", [] { return status().find("last error") == std::string::npos; },
              [] {
                  EXPECT_NE(logPane().find("log file writable again"), std::string::npos);
                  HL_PostClick(main_panel, MAINPANEL_QUIT);
              });
    testing::internal::CaptureStderr();
    int rc = run(s, {"--port", link, "--log", logFile});
    std::string err = testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(rc, 0);
    EXPECT_GT(sent, 0);
    EXPECT_NE(err.find("File too large"), std::string::npos) << err;
}

}  // namespace

// Enter in the typed-reply entry reads it as Read does. A click on Read just
// after (the entry read and empty) is the same Read, not a second one, and
// an entry left empty commits nothing.
TEST_F(ConsoleSession, EnterInTheTypedReplyReadsIt) {
    Script s;
    openPort(s);
    s.then("type 0502 and Enter", [] { HL_PostSetString(main_panel, MAINPANEL_REPLY, "0502"); })
        .then("read", [] { return HL_PopupCount() == 1; },
              [] {
                  ASSERT_EQ(vqtest::popups().size(), 1u);
                  EXPECT_EQ(vqtest::popups()[0].title, "Read");
                  EXPECT_EQ(vqtest::popups()[0].text, "id = 49, PicRing = 0");
                  EXPECT_EQ(text(main_panel, MAINPANEL_RECEIVED), "Read : 0502");
                  EXPECT_EQ(text(main_panel, MAINPANEL_REPLY), "");
                  EXPECT_EQ(value(50), 1);
                  HL_PostClick(main_panel, MAINPANEL_READ);
                  HL_PostSetString(main_panel, MAINPANEL_REPLY, "");
                  HL_PostSetString(main_panel, MAINPANEL_REPLY, "0503");
              })
        .then("only the next typed reply read", [] { return HL_PopupCount() >= 2; },
              [] {
                  EXPECT_EQ(popupTexts(), (std::vector<std::string>{"id = 49, PicRing = 0", "id = 49, PicRing = 1"}));
                  EXPECT_EQ(value(50), 0);
                  EXPECT_EQ(text(main_panel, MAINPANEL_RECEIVED), "Read : 0503");
                  std::string log = logPane();
                  EXPECT_EQ(log.find("typed : node"), std::string::npos) << log;
                  HL_PostClick(main_panel, MAINPANEL_QUIT);
              });
    EXPECT_EQ(run(s), 0);
}

// "Open this port at start": ticked in the popup it is saved and shown
// again; at the next start the saved device opens as --port opens it, and
// a device not there yet is waited for and opened when it comes, without a
// message.
TEST_F(ConsoleSession, TheSavedPortOpensAtStart) {
    {
        Script s;
        openPort(s, [](int cfg) { HL_PostSetInt(cfg, CFGPANEL_OPENATSTART, 1); });
        withPopup(s, "the next popup", [](int cfg) {
            EXPECT_EQ(attr(cfg, CFGPANEL_OPENATSTART, ATTR_CTRL_VAL), 1);
            HL_PostClick(cfg, CFGPANEL_OPEN);
        });
        s.then("opened again", [] { return configPanel() < 0 && port_open == 1; },
               [] { HL_PostClick(main_panel, MAINPANEL_QUIT); });
        EXPECT_EQ(run(s), 0);
        std::string saved = readFile(settingsFile());
        EXPECT_NE(saved.find("open_at_start = 1"), std::string::npos) << saved;
        EXPECT_NE(saved.find("device = " + link), std::string::npos) << saved;
    }
    for (bool present : {true, false}) {
        SCOPED_TRACE(present ? "present" : "absent");
        HL_Reset();
        resetConsole();
        std::ofstream(settingsFile()) << "[port]\ndevice = " << link << "\nbaud = 19200\nopen_at_start = 1\n";
        if (!present) unlink(link.c_str());
        Script s;
        if (!present)
            s.then("waiting", [] { return logPane().find("waiting for ") != std::string::npos; },
                   [this] {
                       EXPECT_EQ(port_open, 0);
                       EXPECT_TRUE(portDimmed());
                       ASSERT_EQ(symlink(peer.path().c_str(), link.c_str()), 0);
                   });
        s.then("open", [] { return port_open == 1; },
               [this] {
                   EXPECT_FALSE(portDimmed());
                   EXPECT_EQ(HL_PopupCount(), 0);
                   EXPECT_NE(status().find(shownPath(link) + " port 1, 19200 8N1"), std::string::npos) << status();
                   peer.send("0052\r");
               })
            .then("a reply", [] { return value(5) == 1; }, [] { HL_PostClick(main_panel, MAINPANEL_QUIT); });
        EXPECT_EQ(run(s), 0);
    }
}

// The Nodes entry marks exactly the nodes of its list in Control mode; a
// list it cannot read, or Monitor mode, is told and marks nothing.
TEST_F(ConsoleSession, ANodeListMarksExactlyItsNodes) {
    auto marked = [] {
        std::vector<int> nodes;
        for (int n = 1; n <= 200; ++n)
            if (value(n) >= 3) nodes.push_back(n);
        return nodes;
    };
    Script s;
    openPort(s);
    controlMode(s);
    s.then("a list", [] {
         setValue(3, 2);
         setValue(5, 4);
         setValue(150, 3);
         HL_PostSetString(main_panel, MAINPANEL_NODES, "1-3,200");
     })
        .then("marked", [] { return value(200) == 3; },
              [&] {
                  EXPECT_EQ(marked(), (std::vector<int>{1, 2, 3, 200}));
                  EXPECT_EQ(value(3), 5);  // its state kept
                  EXPECT_EQ(value(5), 1);
                  EXPECT_NE(logPane().find("nodes 1-3,200: 4 nodes marked"), std::string::npos) << logPane();
                  HL_PostSetString(main_panel, MAINPANEL_NODES, "1-");
              })
        .then("a bad list", [] { return status().find("not a node list") != std::string::npos; },
              [&] {
                  EXPECT_NE(status().find("last error: nodes 1-: not a node list"), std::string::npos) << status();
                  EXPECT_NE(logPane().find("nodes 1-: not a node list"), std::string::npos) << logPane();
                  EXPECT_EQ(marked(), (std::vector<int>{1, 2, 3, 200}));
                  HL_PostSetIndex(main_panel, MAINPANEL_MODE, 0);
                  HL_PostSetString(main_panel, MAINPANEL_NODES, "7");
              })
        .then("monitor mode", [] { return status().find("Control mode only") != std::string::npos; },
              [&] {
                  EXPECT_EQ(marked(), (std::vector<int>{1, 2, 3, 200}));
                  HL_PostClick(main_panel, MAINPANEL_QUIT);
              });
    EXPECT_EQ(run(s), 0);
}

// After On, a node that does not answer within the port's time limit is
// logged, counted and drawn apart; Retry sends the command again to exactly
// it; its next reply clears it.
TEST_F(ConsoleSession, ASilentNodeIsToldCountedAndRetried) {
    auto missing = [] { return text(main_panel, MAINPANEL_STATUS2); };
    auto silences = [] {
        std::string log = logPane();
        size_t n = 0;
        for (size_t at = log.find("node 009: no reply in 0.3 s"); at != std::string::npos;
             at = log.find("node 009: no reply in 0.3 s", at + 1))
            ++n;
        return n;
    };
    Script s;
    openPort(s, [](int cfg) { HL_PostSetDouble(cfg, CFGPANEL_TIMEOUT, 0.3); });
    controlMode(s);
    s.then("On to nodes 3 and 9", [] {
         setValue(3, 3);
         setValue(9, 3);
         HL_PostClick(main_panel, MAINPANEL_ON);
     })
        .then("sent", [this] { return peer.received() == "0032\r0092\r"; },
              [this] {
                  peer.forget();
                  peer.send("0032\r");
              })
        .then("node 9 is silent", [&] { return silences() == 1; },
              [&] {
                  EXPECT_EQ(logPane().find("node 003: no reply"), std::string::npos) << logPane();
                  EXPECT_NE(missing().find("no reply 1"), std::string::npos) << missing();
                  EXPECT_EQ(attr(main_panel, picture(9), ATTR_ATTENTION), 1);
                  EXPECT_EQ(attr(main_panel, picture(3), ATTR_ATTENTION), 0);
                  HL_PostClick(main_panel, MAINPANEL_RETRY);
              })
        .then("retried to node 9 alone", [this] { return peer.received() == "0092\r"; },
              [&] { EXPECT_NE(logPane().find("retry on to 1 node: 9"), std::string::npos) << logPane(); })
        .then("silent again", [&] { return silences() == 2; },
              [&] {
                  EXPECT_NE(missing().find("no reply 1"), std::string::npos) << missing();
                  peer.send("0092\r");
              })
        .then("its reply clears it", [&] { return missing().find("no reply 0") != std::string::npos; },
              [&] {
                  EXPECT_EQ(value(9), 1);
                  EXPECT_EQ(attr(main_panel, picture(9), ATTR_ATTENTION), 0);
                  HL_PostClick(main_panel, MAINPANEL_RETRY);
              })
        .then("nothing left to retry", [] { return logPane().find("retry: no node") != std::string::npos; },
              [this] {
                  EXPECT_EQ(peer.received(), "0092\r");
                  HL_PostClick(main_panel, MAINPANEL_QUIT);
              });
    EXPECT_EQ(run(s), 0);
}

// A node stays missing until it replies: the next command, to other nodes
// and of the other kind, leaves the marks and the count as they are; Retry
// sends each missing node the command it did not answer, node 1 first, and
// keeps it missing until its reply comes.
TEST_F(ConsoleSession, AMissingNodeStaysMissingUntilItReplies) {
    auto missing = [] { return text(main_panel, MAINPANEL_STATUS2); };
    auto drawnMissing = [](std::vector<int> nodes) {
        for (int n : {61, 64, 66})
            if (attr(main_panel, picture(n), ATTR_ATTENTION) != (std::count(nodes.begin(), nodes.end(), n) ? 1 : 0))
                return false;
        return true;
    };
    Script s;
    openPort(s, [](int cfg) { HL_PostSetDouble(cfg, CFGPANEL_TIMEOUT, 0.3); });
    controlMode(s);
    s.then("On to nodes 61 and 64", [] {
         setValue(61, 3);
         setValue(64, 3);
         HL_PostClick(main_panel, MAINPANEL_ON);
     })
        .then("neither answers", [&] { return missing().find("no reply 2") != std::string::npos; },
              [&] {
                  EXPECT_TRUE(drawnMissing({61, 64}));
                  setValue(61, 0);
                  setValue(64, 0);
                  setValue(66, 3);
                  HL_PostClick(main_panel, MAINPANEL_OFF);
              })
        .then("Off to node 66 went out", [this] { return peer.received() == "0612\r0642\r0663\r"; },
              [&] {
                  EXPECT_TRUE(drawnMissing({61, 64})) << logPane();
                  EXPECT_NE(missing().find("no reply 2"), std::string::npos) << missing();
              })
        .then("node 66 is silent too", [&] { return missing().find("no reply 3") != std::string::npos; },
              [&] {
                  EXPECT_TRUE(drawnMissing({61, 64, 66}));
                  peer.forget();
                  HL_PostClick(main_panel, MAINPANEL_RETRY);
              })
        .then("each retried with its own command", [this] { return peer.received() == "0612\r0642\r0663\r"; },
              [&] {
                  std::string log = logPane();
                  EXPECT_NE(log.find("retry on to 2 nodes: 61,64"), std::string::npos) << log;
                  EXPECT_NE(log.find("retry off to 1 node: 66"), std::string::npos) << log;
                  EXPECT_TRUE(drawnMissing({61, 64, 66}));
                  EXPECT_NE(missing().find("no reply 3"), std::string::npos) << missing();
                  peer.send("0642\r");
              })
        .then("a reply clears its node alone", [&] { return missing().find("no reply 2") != std::string::npos; },
              [&] {
                  EXPECT_TRUE(drawnMissing({61, 66}));
                  EXPECT_EQ(value(64), 1);
                  HL_PostClick(main_panel, MAINPANEL_QUIT);
              });
    EXPECT_EQ(run(s), 0);
}

// A port path of 60 characters is cut in its middle: the first row keeps
// the settings and the last reply within the 73 columns a terminal of 80
// leaves it, the second the counts and the last error.
TEST_F(ConsoleSession, ALongPortPathIsCutInItsMiddle) {
    std::string longLink = linkFolder() + "/";
    longLink += std::string(60 > longLink.size() + 4 ? 60 - longLink.size() - 4 : 8, 'p') + "-end";
    ASSERT_EQ(symlink(peer.path().c_str(), longLink.c_str()), 0);
    Script s;
    s.then("opened", [] { return port_open == 1; },
           [&] {
               std::string first = text(main_panel, MAINPANEL_STATUS);
               EXPECT_LE(first.size(), 73u) << first;
               EXPECT_EQ(first.rfind(longLink.substr(0, 12), 0), 0u) << first;
               EXPECT_NE(first.find("...p"), std::string::npos) << first;
               EXPECT_NE(first.find("ppp-end port 1, 9600 8N1 | last reply none"), std::string::npos) << first;
               peer.send("0052\r");
               HL_PostSetString(main_panel, MAINPANEL_NODES, "x");
           })
        .then("a reply and an error", [] { return value(5) == 1 && statusLine().find("last error") != std::string::npos; },
              [&] {
                  EXPECT_LE(text(main_panel, MAINPANEL_STATUS).size(), 73u);
                  EXPECT_EQ(text(main_panel, MAINPANEL_STATUS).find("last reply none"), std::string::npos);
                  EXPECT_EQ(text(main_panel, MAINPANEL_STATUS2).rfind("on 1, off 0, third 0, not heard from 199, "
                                                                      "no reply 0 | last error: nodes x",
                                                                      0),
                            0u)
                      << text(main_panel, MAINPANEL_STATUS2);
                  HL_PostClick(main_panel, MAINPANEL_QUIT);
              });
    EXPECT_EQ(run(s, {"--port", longLink}), 0);
    unlink(longLink.c_str());
}

// What the line held before the port opened is not news: a late reply to
// an earlier run's frame goes, counted in the log, and sets no picture.
TEST_F(ConsoleSession, InputWaitingAtTheOpenIsDiscardedAndCounted) {
    ASSERT_TRUE(peer.makeRaw());
    peer.send("0012\r");
    Script s;
    openPort(s);
    s.then("look at the log", [this] {
         std::string log = logPane();
         EXPECT_NE(log.find("5 bytes waiting at the open discarded"), std::string::npos) << log;
         EXPECT_EQ(log.find("0012"), std::string::npos) << log;
         peer.send("0033\r");
     })
        .then("the next line is a reply", [] { return logPane().find("0033") != std::string::npos; },
              [] { HL_PostClick(main_panel, MAINPANEL_QUIT); });
    EXPECT_EQ(run(s), 0);
}
