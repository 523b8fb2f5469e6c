// The console's node commands, selection, reception and port popup, driven
// as an operator would, with a real pseudo-terminal (or the gateway
// simulator) on the other side of the port.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console_fixture.hpp"

using namespace vqtest;

namespace {

constexpr int kDimmedWithPort[] = {MAINPANEL_MODE, MAINPANEL_ON, MAINPANEL_OFF, MAINPANEL_SELECT, MAINPANEL_RULE,
                                   MAINPANEL_REPLY};
constexpr int kControlModeOnly[] = {MAINPANEL_RULE, MAINPANEL_RESET, MAINPANEL_SELECT, MAINPANEL_OFF,
                                    MAINPANEL_ON,   MAINPANEL_RETRY};

class ConsoleSerial : public vqtest::ConsoleFixture {};

TEST_F(ConsoleSerial, OnAndOffSendOneFramePerMarkedNodeInNodeOrder) {
    Script s;
    openPort(s);
    controlMode(s);
    s.then("mark 150 and 3", [] {
         HL_PostLeftClick(main_panel, picture(150));
         HL_PostLeftClick(main_panel, picture(3));
         HL_PostClick(main_panel, MAINPANEL_ON);
     })
        .then("two frames", [&] { return peer.received().size() >= 10; },
              [&] {
                  EXPECT_EQ(peer.received(), "0032\r1502\r");
                  EXPECT_EQ(text(main_panel, MAINPANEL_SENT), "1502\r");
                  EXPECT_EQ(value(3), 3);  // still marked until a reply
                  EXPECT_EQ(value(150), 3);
                  peer.forget();
                  SetCtrlIndex(main_panel, MAINPANEL_RULE, 1);  // unmark all
                  HL_PostClick(main_panel, MAINPANEL_SELECT);
                  HL_PostClick(main_panel, MAINPANEL_ON);  // nothing marked: nothing sent
                  HL_PostLeftClick(main_panel, picture(200));
                  HL_PostClick(main_panel, MAINPANEL_OFF);
              })
        .then("the off frame", [&] { return peer.received().size() >= 5; },
              [&] {
                  // Had the empty On sent anything, it would come first.
                  EXPECT_EQ(peer.received(), "2003\r");
                  EXPECT_EQ(HL_PopupCount(), 0);
                  peer.forget();
                  // With the port marked closed, marked nodes get nothing.
                  port_open = 0;
                  On(main_panel, MAINPANEL_ON, EVENT_COMMIT, nullptr, 0, 0);
                  Off(main_panel, MAINPANEL_OFF, EVENT_COMMIT, nullptr, 0, 0);
                  port_open = 1;
                  HL_PostClick(main_panel, MAINPANEL_ON);
              })
        .then("only the last frame", [&] { return peer.received().size() >= 5; },
              [&] {
                  EXPECT_EQ(peer.received(), "2002\r");
                  EXPECT_EQ(HL_PopupCount(), 0);
              });
    EXPECT_EQ(run(s), 0);
}

TEST_F(ConsoleSerial, ResetShowsMarkedNodesAndSendsNothing) {
    Script s;
    openPort(s);
    controlMode(s);
    s.then("mark 12 and 7, reset", [] {
         setValue(12, 4);
         setValue(7, 5);
         HL_PostClick(main_panel, MAINPANEL_RESET);
         HL_PostClick(main_panel, MAINPANEL_ON);
     })
        .then("the on frames", [&] { return peer.received().size() >= 10; },
              [&] {
                  EXPECT_EQ(peer.received(), "0072\r0122\r");  // and nothing from Reset
                  auto p = vqtest::popups();
                  ASSERT_EQ(p.size(), 2u);
                  EXPECT_EQ(p[0].title, "ID+3 : ");
                  EXPECT_EQ(p[0].text, "0073");
                  EXPECT_EQ(p[1].text, "0123");
              });
    EXPECT_EQ(run(s), 0);
}

TEST_F(ConsoleSerial, ModeRingShowsOrHidesCommandsAndWritesMonitorTexts) {
    Script s;
    openPort(s);
    s.then("opened in monitor mode", [] {
         EXPECT_EQ(state_controlflag, 0);
         EXPECT_EQ(text(main_panel, MAINPANEL_SENT), "2001");
         for (int c : kControlModeOnly) EXPECT_EQ(attr(main_panel, c, ATTR_VISIBLE), 0) << c;
         HL_PostLeftClick(main_panel, picture(5));  // changes nothing in monitor mode
     });
    controlMode(s);
    s.then("commands shown", [] {
         EXPECT_EQ(value(5), 0);
         for (int c : kControlModeOnly) EXPECT_EQ(attr(main_panel, c, ATTR_VISIBLE), 1) << c;
         SetCtrlVal(main_panel, MAINPANEL_SENT, "x");
         setValue(9, 4);
         HL_PostSetIndex(main_panel, MAINPANEL_MODE, 0);
     })
        .then("back in monitor mode", [] { return state_controlflag == 0; },
              [&] {
                  EXPECT_EQ(text(main_panel, MAINPANEL_SENT), "2001");
                  EXPECT_EQ(value(9), 4);
                  for (int c : kControlModeOnly) EXPECT_EQ(attr(main_panel, c, ATTR_VISIBLE), 0) << c;
                  EXPECT_EQ(peer.received(), "");
              });
    EXPECT_EQ(run(s), 0);
}

// Each reply sets its node's picture and is shown; a reply to the console's
// own frame has its message as well (the node is sent one first), a line
// that names no node the console sent a frame to has none.
TEST_F(ConsoleSerial, RepliesSetTheNamedNodesPicture) {
    struct Case {
        std::string reply;
        std::string popup;  // empty: none, and no frame sent before it
        int node, before, after;
        std::string shown;  // display 213 afterwards
    } cases[] = {
        {"0052", "i = 4 val = 2", 5, 0, 1, "0052"},
        {"2003", "i = 199 val = 3", 200, 4, 0, "2003"},
        {"0015", "i = 0 val = 5", 1, 4, 1, "0015"},
        {"0015", "i = 0 val = 5", 1, 1, 1, "0015"},
        {"0074", "i = 6 val = 4", 7, 3, 2, "0074"},
        {"0019", "i = 0 val = 9", 1, 4, 4, "0019"},
        {"0009", "", 1, 4, 4, "0019"},  // node 000: not shown at all
        {"0000", "", 1, 4, 4, "0019"},
        {"2012", "", 200, 0, 0, "2012"},
        {"0126", "i = 11 val = 6", 12, 4, 4, "0126"},
        {"abc", "", 12, 4, 4, "abc"},
        {"00834567", "i = 7 val = 3", 8, 1, 0, "00834"},  // the rest of the line is dropped
        {"0102", "i = 9 val = 2", 10, 0, 1, "0102"},
        {"0052", "", 5, 0, 1, "0052"},  // answered already: another program's
    };
    // The lines received so far, as the traffic pane logs them.
    auto received = [] {
        std::string pane = ConsoleFixture::logPane();
        size_t n = 0;
        for (size_t at = pane.find(" received "); at != std::string::npos; at = pane.find(" received ", at + 1)) ++n;
        return n;
    };
    Script s;
    openPort(s);
    int popups = 0;
    size_t replies = 0;
    for (const Case &c : cases) {
        ++replies;
        if (!c.popup.empty()) {
            ++popups;
            sendOwnFrames(s, {c.node});
        }
        s.then("reply " + c.reply, [&, c] {
             setValue(c.node, c.before);
             peer.send(c.reply + "\r");
         })
            .then("handled " + c.reply,
                  [&, c, popups, replies] {
                      return received() == replies && HL_PopupCount() == popups &&
                             text(main_panel, MAINPANEL_RECEIVED) == c.shown;
                  },
                  [&, c] {
                      EXPECT_EQ(value(c.node), c.after) << c.reply;
                      if (!c.popup.empty()) {
                          auto p = vqtest::popups();
                          EXPECT_EQ(p.back().text, c.popup) << c.reply;
                          EXPECT_EQ(p.back().title, receptionTitle());
                      }
                  });
    }
    EXPECT_EQ(run(s), 0);
}

TEST_F(ConsoleSerial, RepliesArrivingWhileAPopupIsUpAreEachHandledOnceInOrder) {
    Script s;
    openPort(s);
    sendOwnFrames(s, {3, 4, 5, 7});
    s.then("first reply", [&] {
         HL_HoldPopups(1);
         peer.send("0052\r");
     })
        .then("its popup is up", [] { return HL_PopupOpen() != 0; },
              [&] {
                  peer.send("0032\r");
                  peer.send("0043\r");
                  peer.send("0074\r");
              })
        .then("all three are waiting", [] { return GetInQLen(comport) == 15; },
              [] {
                  EXPECT_EQ(HL_PopupCount(), 1);
                  EXPECT_EQ(value(5), 0);  // set once its popup is closed
                  HL_AnswerPopup(1);
              });
    for (int k = 2; k <= 4; ++k)
        s.then("popup " + std::to_string(k), [k] { return HL_PopupOpen() && HL_PopupCount() == k; },
               [] { HL_AnswerPopup(1); });
    s.then("all done", [] { return !HL_PopupOpen() && GetInQLen(comport) == 0; },
           [] {
               EXPECT_EQ(popupTexts(), (std::vector<std::string>{"i = 4 val = 2", "i = 2 val = 2",
                                                                 "i = 3 val = 3", "i = 6 val = 4"}));
               EXPECT_EQ(value(5), 1);
               EXPECT_EQ(value(3), 1);
               EXPECT_EQ(value(4), 0);
               EXPECT_EQ(value(7), 2);
               EXPECT_EQ(text(main_panel, MAINPANEL_RECEIVED), "0074");
               HL_HoldPopups(0);
           });
    EXPECT_EQ(run(s), 0);
}

TEST_F(ConsoleSerial, AReplyDiscardsAFrameTheLineHasNotTaken) {
    Script s;
    openPort(s, [](int cfg) { HL_PostSetInt(cfg, CFGPANEL_XMODE, 1); });
    controlMode(s);
    // The gateway stops the line (XOFF), then sends a line of its own:
    // once that is in, the stop has taken effect.
    s.then("stop the line", [&] { peer.send("\x13zzz\r"); })
        .then("stopped", [] { return text(main_panel, MAINPANEL_RECEIVED) == "zzz"; },
              [] {
                  setValue(3, 3);
                  HL_PostClick(main_panel, MAINPANEL_ON);
              })
        .then("the frame waits", [] { return GetOutQLen(comport) == 5; }, [&] { peer.send("0032\r"); })
        .then("the reply is handled", [] { return HL_PopupCount() == 1; },
              [&] {
                  EXPECT_EQ(GetOutQLen(comport), 0);
                  peer.send("\x11yyy\r");  // the line goes on
              })
        .then("going on", [] { return text(main_panel, MAINPANEL_RECEIVED) == "yyy"; },
              [] {
                  setValue(3, 0);
                  setValue(4, 3);
                  HL_PostClick(main_panel, MAINPANEL_ON);
              })
        .then("only the next frame", [&] { return peer.received().size() >= 5; },
              [&] { EXPECT_EQ(peer.received(), "0042\r"); });
    EXPECT_EQ(run(s), 0);
}

TEST_F(ConsoleSerial, PortPopupRestoresTheLastSettingsAndAFailedOpenDimsEverything) {
    Script s;
    openPort(s, [](int cfg) {
        HL_PostSetInt(cfg, CFGPANEL_BAUDRATE, 19200);
        HL_PostSetInt(cfg, CFGPANEL_XMODE, 1);
        HL_PostSetDouble(cfg, CFGPANEL_TIMEOUT, 2.5);
    });
    s.then("opened", [] {
         EXPECT_EQ(baudrate, 19200);
         EXPECT_EQ(xmode, 1);
         EXPECT_DOUBLE_EQ(timeout, 2.5);
         for (int c : kDimmedWithPort) EXPECT_EQ(attr(main_panel, c, ATTR_DIMMED), 0) << c;
         HL_PostClick(main_panel, MAINPANEL_CONFIG);
     })
        .then("the popup again", [] { return configPanel() >= 0; },
              [&] {
                  int cfg = configPanel();
                  EXPECT_EQ(port_open, 0);
                  EXPECT_EQ(GetOutQLen(comport), RS232_PortNotOpen);  // closed at once
                  EXPECT_EQ(attr(cfg, CFGPANEL_BAUDRATE, ATTR_CTRL_VAL), 19200);
                  EXPECT_EQ(attr(cfg, CFGPANEL_XMODE, ATTR_CTRL_VAL), 1);
                  int index = -1;
                  GetCtrlIndex(cfg, CFGPANEL_PORT, &index);
                  char selected[512] = "";
                  GetLabelFromIndex(cfg, CFGPANEL_PORT, index, selected);
                  EXPECT_EQ(std::string(selected), label());  // the device chosen last
                  double shownLimit = 0;
                  GetCtrlVal(cfg, CFGPANEL_TIMEOUT, &shownLimit);
                  EXPECT_DOUBLE_EQ(shownLimit, 5.0);  // the resource's, not the one in use
                  // The device goes away before the commit.
                  unlink(link.c_str());
                  HL_PostSetInt(cfg, CFGPANEL_BAUDRATE, 38400);
                  HL_PostSetInt(cfg, CFGPANEL_XMODE, 0);
                  HL_PostClick(cfg, CFGPANEL_OPEN);
              })
        .then("the open failed", [] { return configPanel() < 0; },
              [&] {
                  EXPECT_EQ(port_open, 0);
                  EXPECT_EQ(RS232Error, RS232_CannotOpen);
                  auto p = vqtest::popups();
                  ASSERT_EQ(p.size(), 1u);
                  EXPECT_EQ(p[0].title, "RS232 Message");
                  EXPECT_EQ(p[0].text, "RS232 error number -1");
                  for (int c : kDimmedWithPort) EXPECT_EQ(attr(main_panel, c, ATTR_DIMMED), 1) << c;
                  for (int n = 1; n <= 200; ++n) ASSERT_EQ(attr(main_panel, picture(n), ATTR_DIMMED), 1) << n;
                  ASSERT_EQ(symlink(peer.path().c_str(), link.c_str()), 0);
                  HL_PostClick(main_panel, MAINPANEL_CONFIG);
              })
        .then("the popup a third time", [] { return configPanel() >= 0; },
              [] {
                  int cfg = configPanel();
                  EXPECT_EQ(attr(cfg, CFGPANEL_BAUDRATE, ATTR_CTRL_VAL), 38400);  // the failed attempt's
                  EXPECT_EQ(attr(cfg, CFGPANEL_XMODE, ATTR_CTRL_VAL), 1);         // the last open's
                  HL_PostClick(cfg, CFGPANEL_OPEN);
              })
        .then("open again", [] { return configPanel() < 0; },
              [] {
                  EXPECT_EQ(port_open, 1);
                  for (int n = 1; n <= 200; ++n) ASSERT_EQ(attr(main_panel, picture(n), ATTR_DIMMED), 0) << n;
              });
    EXPECT_EQ(run(s), 0);
}

TEST_F(ConsoleSerial, SelectionRulesAndClicks) {
    Script s;
    s.then("before the port opens", [] {
         HL_PostLeftClick(main_panel, picture(5));  // dimmed: refused
     })
        .then("refused", [] { return HL_RefusedEvents() == 1; },
              [] {
                  EXPECT_EQ(value(5), 0);
                  EnablePanelControls(0);
                  HL_PostSetIndex(main_panel, MAINPANEL_MODE, 1);
              })
        .then("control mode", [] { return state_controlflag == 1; },
              [] {
                  for (int n = 1; n <= 6; ++n) setValue(n, n - 1);
                  SetCtrlIndex(main_panel, MAINPANEL_RULE, 2);
                  HL_PostClick(main_panel, MAINPANEL_SELECT);
              })
        .then("third state marked", [] { return value(3) == 5; },
              [] {
                  std::vector<int> got;
                  for (int n = 1; n <= 6; ++n) got.push_back(value(n));
                  EXPECT_EQ(got, (std::vector<int>{0, 1, 5, 0, 1, 5}));
                  SetCtrlIndex(main_panel, MAINPANEL_RULE, 0);
                  HL_PostClick(main_panel, MAINPANEL_SELECT);
              })
        .then("all marked", [] { return value(200) == 3; },
              [] {
                  std::vector<int> got;
                  for (int n = 1; n <= 6; ++n) got.push_back(value(n));
                  EXPECT_EQ(got, (std::vector<int>{3, 4, 5, 3, 4, 5}));
                  SetCtrlIndex(main_panel, MAINPANEL_RULE, 1);
                  HL_PostClick(main_panel, MAINPANEL_SELECT);
              })
        .then("all unmarked", [] { return value(200) == 0; },
              [] {
                  std::vector<int> got;
                  for (int n = 1; n <= 6; ++n) got.push_back(value(n));
                  EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 0, 1, 2}));
                  HL_PostLeftClick(main_panel, picture(5));
              })
        .then("a click marks", [] { return value(5) == 4; }, [] { HL_PostLeftClick(main_panel, picture(5)); })
        .then("a second unmarks", [] { return value(5) == 1; }, [] {});
    EXPECT_EQ(run(s), 0);
}

TEST_F(ConsoleSerial, TypedRepliesWorkLikeReceivedOnes) {
    struct Case {
        std::string typed;
        int node, before, after;
        std::string popup;  // empty: none
        std::string shown;
    } cases[] = {
        {"0502", 50, 0, 1, "id = 49, PicRing = 0", "Read : 0502"},
        {"0505", 50, 4, 1, "id = 49, PicRing = 4", "Read : 0505"},
        {"0505", 50, 1, 1, "id = 49, PicRing = 1", "Read : 0505"},
        {"050", 50, 4, 4, "id = 49, PicRing = 4", "Read : 050"},
        {"0074", 7, 3, 2, "id = 6, PicRing = 3", "Read : 0074"},
        {"2012", 200, 0, 0, "", "Read : 2012"},       // no node 201
        {"0002", 1, 0, 0, "", "Read : 0002"},         // no node 0
        {"x12", 1, 0, 0, "", "Read : x12"},
        {"1234567", 123, 0, 2, "id = 122, PicRing = 0", "Read : 12345"},  // five characters count
    };
    Script s;
    int popups = 0;
    for (const Case &c : cases) {
        if (!c.popup.empty()) ++popups;
        s.then("type " + c.typed, [c] {
             setValue(c.node, c.before);
             SetCtrlVal(main_panel, MAINPANEL_REPLY, c.typed.c_str());
             HL_PostClick(main_panel, MAINPANEL_READ);
         })
            .then("read " + c.typed, [] { return text(main_panel, MAINPANEL_REPLY).empty(); },
                  [c, popups] {
                      EXPECT_EQ(text(main_panel, MAINPANEL_RECEIVED), c.shown);
                      EXPECT_EQ(value(c.node), c.after) << c.typed;
                      auto p = vqtest::popups();
                      ASSERT_EQ(static_cast<int>(p.size()), popups) << c.typed;
                      if (!c.popup.empty()) {
                          EXPECT_EQ(p.back().title, "Read");
                          EXPECT_EQ(p.back().text, c.popup);
                      }
                  });
    }
    EXPECT_EQ(run(s), 0);
}

}  // namespace
