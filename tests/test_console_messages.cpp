// The console's messages and the replies that come while one is up: a
// reply keeps the time it came in the log, on the status line and against
// its node's time limit, however late it is handled; a reply that comes
// during a command's messages changes nothing until the command is done;
// with "Message for every reply" unticked the messages of replies, Read and
// Reset are lines of the traffic pane instead of popups.
#include <sys/time.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console_fixture.hpp"

using namespace vqtest;

namespace {

using Clock = std::chrono::steady_clock;

class ConsoleMessages : public ConsoleFixture {
protected:
    static std::string pane() { return text(main_panel, MAINPANEL_LOG); }
    static bool paneHas(const std::string &line) { return pane().find(line) != std::string::npos; }
    std::string logFile() const { return config.file("traffic.log"); }
};

double wallNow() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6;
}

// The stamp of the log's line that holds `what`, as seconds since the epoch
// ("2026-05-01 13:04:05.123 ..."); -1 when no line holds it.
double stampOf(const std::string &log, const std::string &what) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(what) == std::string::npos) continue;
        tm local{};
        const char *rest = strptime(line.c_str(), "%Y-%m-%d %H:%M:%S", &local);
        if (!rest || rest[0] != '.') return -1;
        local.tm_isdst = -1;
        return static_cast<double>(mktime(&local)) + std::atoi(rest + 1) / 1000.0;
    }
    return -1;
}

// Two replies sent together while the first one's message is held open
// longer than the port's time limit: both are logged with the time they
// came, not the time they were handled, the status line's last reply is
// the second's arrival, and neither node is called silent; the node that
// did not answer is.
TEST_F(ConsoleMessages, RepliesHeldBehindAMessageKeepTheTimeTheyCame) {
    double sentAt = 0;
    Clock::time_point firstShown;
    std::string lastReply;
    Script s;
    openPort(s, [](int cfg) { HL_PostSetDouble(cfg, CFGPANEL_TIMEOUT, 0.5); });
    controlMode(s);
    s.then("On to nodes 3, 9 and 12", [] {
         for (int node : {3, 9, 12}) setValue(node, 3);
         HL_PostClick(main_panel, MAINPANEL_ON);
     })
        .then("sent", [this] { return peer.received() == "0032\r0092\r0122\r"; },
              [&] {
                  HL_HoldPopups(1);
                  sentAt = wallNow();
                  peer.send("0032\r0092\r");
              })
        .then("the first reply's message is up", [] { return HL_PopupOpen() && HL_PopupCount() == 1; },
              [&] { firstShown = Clock::now(); })
        .then("held open twice the time limit",
              [&] { return Clock::now() - firstShown > std::chrono::milliseconds(1000); },
              [] {
                  EXPECT_EQ(value(9), 3);  // not handled yet
                  HL_AnswerPopup(1);
              })
        .then("the second reply's message", [] { return HL_PopupOpen() && HL_PopupCount() == 2; },
              [] {
                  EXPECT_EQ(popupTexts().back(), "i = 8 val = 2");
                  HL_AnswerPopup(1);
                  HL_HoldPopups(0);
              })
        .then("node 12 is told silent", [] { return paneHas("node 012: no reply in 0.5 s"); },
              [&] {
                  EXPECT_EQ(value(3), 1);
                  EXPECT_EQ(value(9), 1);
                  EXPECT_FALSE(paneHas("node 003: no reply")) << pane();
                  EXPECT_FALSE(paneHas("node 009: no reply")) << pane();
                  EXPECT_NE(statusLine().find("no reply 1"), std::string::npos) << statusLine();
                  lastReply = statusLine();
                  HL_PostClick(main_panel, MAINPANEL_QUIT);
              });
    EXPECT_EQ(run(s, {"--log", logFile()}), 0);

    std::string log = readFile(logFile());
    double first = stampOf(log, "received 0032: node 3 on"), second = stampOf(log, "received 0092: node 9 on");
    ASSERT_GT(first, 0) << log;
    ASSERT_GT(second, 0) << log;
    // The stamp drops the time's fraction below the millisecond.
    EXPECT_GE(first, std::floor(sentAt * 1000) / 1000) << log;
    EXPECT_LE(second - sentAt, 0.05) << log;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex(R"(\S+ (\S+) received 0092)"))) << log;
    EXPECT_NE(lastReply.find("last reply " + m[1].str()), std::string::npos) << lastReply << "\n" << log;
}

// A reply that comes while Reset's messages are up is read as it comes and
// changes nothing until Reset is done: node 12 is still marked when Reset
// reaches it, and the reply is handled after Reset's last message.
TEST_F(ConsoleMessages, AReplyDuringResetsMessagesWaitsForResetToEnd) {
    double sentAt = 0;
    Clock::time_point sent;
    Script s;
    openPort(s);
    sendOwnFrames(s, {12});
    s.then("Reset with nodes 7 and 12 marked", [] {
         setValue(7, 3);
         setValue(12, 3);
         HL_HoldPopups(1);
         HL_PostClick(main_panel, MAINPANEL_RESET);
     })
        .then("node 7's message", [] { return HL_PopupOpen() && HL_PopupCount() == 1; },
              [&] {
                  sentAt = wallNow();
                  peer.send("0122\r");
                  sent = Clock::now();
              })
        .then("a while after the reply came", [&] { return Clock::now() - sent > std::chrono::milliseconds(200); },
              [&] {
                  EXPECT_EQ(value(12), 3);
                  EXPECT_FALSE(paneHas("received 0122")) << pane();
                  HL_AnswerPopup(1);
              })
        .then("node 12's message", [] { return HL_PopupOpen() && HL_PopupCount() == 2; },
              [] {
                  EXPECT_EQ(popupTexts().back(), "0123");
                  EXPECT_EQ(value(12), 3);
                  HL_AnswerPopup(1);
              })
        .then("then the reply's", [] { return HL_PopupOpen() && HL_PopupCount() == 3; },
              [] {
                  EXPECT_EQ(popupTexts().back(), "i = 11 val = 2");
                  HL_AnswerPopup(1);
                  HL_HoldPopups(0);
              })
        .then("handled", [] { return value(12) == 1 && paneHas("received 0122"); },
              [] { HL_PostClick(main_panel, MAINPANEL_QUIT); });
    EXPECT_EQ(run(s, {"--log", logFile()}), 0);
    std::string log = readFile(logFile());
    double came = stampOf(log, "received 0122: node 12 on");
    ASSERT_GT(came, 0) << log;
    // Read, and stamped, while Reset's message was up.
    EXPECT_LE(came - sentAt, 0.05) << log;
}

// The same during On's error message (an error left by an earlier call of
// the serial layer, shown before node 3's frame): node 9's reply "unmark",
// come meanwhile, waits, so node 9 is still marked when On reaches it and
// gets its frame.
TEST_F(ConsoleMessages, AReplyDuringAnErrorMessageOfOnWaitsForOnToEnd) {
    Clock::time_point sent;
    Script s;
    openPort(s);
    controlMode(s);
    s.then("On with nodes 3 and 9 marked, an error left behind", [this] {
         setValue(3, 3);
         setValue(9, 3);
         peer.forget();
         HL_HoldPopups(1);
         ASSERT_EQ(ComWrt(7, "", 0), RS232_PortNotOpen);
         HL_PostClick(main_panel, MAINPANEL_ON);
     })
        .then("the error's message", [] { return HL_PopupOpen() && HL_PopupCount() == 1; },
              [&] {
                  EXPECT_EQ(popupTexts().back(), "No port is open.\nCheck COM Port setting in Configure.");
                  peer.send("0095\r");
                  sent = Clock::now();
              })
        .then("a while after the reply came", [&] { return Clock::now() - sent > std::chrono::milliseconds(200); },
              [] {
                  EXPECT_EQ(value(9), 3);
                  HL_AnswerPopup(1);
              })
        .then("then the reply's message", [] { return HL_PopupOpen() && HL_PopupCount() == 2; },
              [this] {
                  EXPECT_EQ(popupTexts().back(), "i = 8 val = 5");
                  EXPECT_EQ(peer.received(), "0032\r0092\r");
                  HL_AnswerPopup(1);
                  HL_HoldPopups(0);
              })
        .then("handled", [] { return value(9) == 0; }, [] { HL_PostClick(main_panel, MAINPANEL_QUIT); });
    EXPECT_EQ(run(s), 0);
}

// Unticked, the box sends Read's, Reset's and the replies' messages to the
// traffic pane (the log file keeps them in UTF-8), and no popup opens.
TEST_F(ConsoleMessages, UntickedTheMessagesOfReadResetAndRepliesAreLines) {
    char title[64];
    RTE_Utf8ToCp949("PicRing의 값: i = 4 val = 2", title, sizeof title);
    const std::string receptionLine = title;
    Script s;
    openPort(s);
    controlMode(s);
    s.then("untick the box", [] { HL_PostClick(main_panel, MAINPANEL_REPLYPOPUPS); })
        .then("unticked", [] { return attr(main_panel, MAINPANEL_REPLYPOPUPS, ATTR_CTRL_VAL) == 0; },
              [] {
                  setValue(50, 4);
                  SetCtrlVal(main_panel, MAINPANEL_REPLY, "0502");
                  HL_PostClick(main_panel, MAINPANEL_READ);
              })
        .then("read", [] { return value(50) == 1; },
              [] {
                  setValue(7, 3);
                  setValue(12, 5);
                  HL_PostClick(main_panel, MAINPANEL_RESET);
              })
        .then("reset", [] { return paneHas("ID+3 : 0123"); }, [] {});
    sendOwnFrames(s, {5});
    s.then("a reply to it", [this] { peer.send("0052\r"); })
        .then("a reply", [] { return value(5) == 1; },
              [&] {
                  std::string p = pane();
                  for (const std::string &line : {std::string("Read: id = 49, PicRing = 4"), std::string("ID+3 : 0073"),
                                                  std::string("ID+3 : 0123"), receptionLine})
                      EXPECT_NE(p.find(line), std::string::npos) << line << "\n" << p;
                  EXPECT_LT(p.find("Read: id = 49"), p.find("typed 0502: node 50 on")) << p;
                  EXPECT_EQ(HL_PopupCount(), 0);
                  HL_PostClick(main_panel, MAINPANEL_QUIT);
              });
    EXPECT_EQ(run(s, {"--log", logFile()}), 0);
    EXPECT_NE(readFile(logFile()).find("PicRing의 값: i = 4 val = 2"), std::string::npos);
}

}  // namespace
