// Faults of the serial line as the operator meets them in the console:
// garbage without line ends, a flood of replies behind a popup, the device
// vanishing, a device held by another port, a path that is no terminal.
// The console keeps running, says what went wrong and handles every reply
// that arrived whole.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_fixture.hpp"

using namespace vqtest;

namespace {

class ConsoleFaults : public ConsoleFixture {};

int g_ticks = 0;
int countTicks(int, int, int event, void *, int, int) {
    if (event == EVENT_TIMER_TICK) ++g_ticks;
    return 0;
}

std::string rs232Message(int code) {
    return "RS232 error number " + std::to_string(code);
}

// A failed open: the one popup is the console's message for the code, and
// the controls that need the port stay dimmed.
void expectRefusal(int code) {
    auto p = popups();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].title, "RS232 Message");
    EXPECT_EQ(p[0].text, rs232Message(code));
    for (int control : {MAINPANEL_ON, MAINPANEL_REPLY}) EXPECT_EQ(attr(main_panel, control, ATTR_DIMMED), 1);
}

// A megabyte without a carriage return: the port's memory stays within its
// input queue, the console's timer keeps ticking while it streams in, the
// line is dropped whole (counted by the port, nothing on stderr) and the
// traffic log says so, and the reply behind it is handled as usual.
TEST_F(ConsoleFaults, AMegabyteOfGarbageWithoutLineEndsIsDroppedAndTheReplyBehindItHandled) {
    HL_UseManualClock(1);
    g_ticks = 0;
    // The reply follows the garbage in the same stream: the line may still be
    // full when the last of the garbage is taken, so it goes in as room frees.
    const std::string stream = std::string(1 << 20, 'z') + "\r0052\r";
    size_t sent = 0, largestQueue = 0;
    int ticksBefore = 0;
    Script s;
    openPort(s);
    sendOwnFrames(s, {5});
    s.then("count the timer's ticks", [&] {
         InstallCtrlCallback(main_panel, MAINPANEL_TIMER, countTicks, nullptr);
         ticksBefore = g_ticks;
     })
        .then("the garbage and the reply are taken",
              [&] {
                  // As much as the line takes now; the clock moves on by a
                  // tick's interval between two turns of the loop.
                  ssize_t n = ::write(peer.fd(), stream.data() + sent, stream.size() - sent);
                  if (n > 0) sent += static_cast<size_t>(n);
                  largestQueue = std::max(largestQueue, static_cast<size_t>(GetInQLen(comport)));
                  HL_AdvanceClock(1.0);
                  return sent == stream.size();
              },
              [] {})
        .then("the reply is handled", [] { return HL_PopupCount() == 1 && GetInQLen(comport) == 0; },
              [&] {
                  EXPECT_EQ(popupTexts(), std::vector<std::string>{"i = 4 val = 2"});
                  EXPECT_EQ(value(5), 1);
                  EXPECT_EQ(text(main_panel, MAINPANEL_RECEIVED), "0052");
                  // The input queue, and what the terminal driver holds
                  // beyond it (4096 bytes at most).
                  EXPECT_LE(largestQueue, 512u + 4096u);
                  EXPECT_EQ(ComDroppedLines(comport), 1);
                  // Hundreds of turns of the loop, each with a tick.
                  EXPECT_GT(g_ticks - ticksBefore, 100);
              })
        .then("the operator is told, once",
              [] {
                  HL_AdvanceClock(0.3);
                  return text(main_panel, MAINPANEL_LOG).find("discarded") != std::string::npos;
              },
              [] {
                  std::string log = text(main_panel, MAINPANEL_LOG);
                  const std::string told = "1 line longer than the input queue (512 bytes) discarded";
                  EXPECT_NE(log.find(told), std::string::npos) << log;
                  EXPECT_EQ(log.find(told), log.rfind(told)) << log;
              });
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(s), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("serial: "), std::string::npos) << err;
    HL_UseManualClock(0);
}

// Every node answers at once, twice what the input queue holds, while the
// first reply's popup is up: each reply gets its own popup, in order, and
// sets its node.
TEST_F(ConsoleFaults, AFloodOfRepliesBehindAPopupIsHandledOnceEachInOrder) {
    std::string flood;
    std::vector<std::string> expected;
    for (int node = 1; node <= 200; ++node) {
        int digit = 2 + node % 3;
        char reply[8];
        std::snprintf(reply, sizeof reply, "%03d%d\r", node, digit);
        flood += reply;
        expected.push_back("i = " + std::to_string(node - 1) + " val = " + std::to_string(digit));
    }
    Script s;
    openPort(s);
    std::vector<int> all;
    for (int node = 1; node <= 200; ++node) all.push_back(node);
    sendOwnFrames(s, all);
    s.then("the flood", [&] {
        HL_HoldPopups(1);
        peer.send(flood);
    });
    for (int k = 1; k <= 200; ++k)
        s.then("popup " + std::to_string(k), [k] { return HL_PopupOpen() && HL_PopupCount() == k; },
               [] { HL_AnswerPopup(1); });
    s.then("all handled", [] { return !HL_PopupOpen() && GetInQLen(comport) == 0; },
           [&] {
               EXPECT_EQ(popupTexts(), expected);
               const int pictureOfDigit[] = {1, 0, 2};  // digits 2, 3, 4
               for (int node = 1; node <= 200; ++node) EXPECT_EQ(value(node), pictureOfDigit[node % 3]) << node;
               EXPECT_EQ(text(main_panel, MAINPANEL_RECEIVED), "2004");
               HL_HoldPopups(0);
           });
    EXPECT_EQ(run(s), 0);
}

// The gateway goes away after a reply and the start of another: the reply
// counts, and the next command tells the operator, once per frame after
// the first (which the commands do not check), that the device is gone.
TEST_F(ConsoleFaults, DeviceVanishingAfterAReplyIsReportedByTheNextCommand) {
    Script s;
    openPort(s);
    sendOwnFrames(s, {5});
    s.then("a reply and a half", [&] { peer.send("0052\r00"); })
        .then("the reply is handled", [] { return HL_PopupCount() == 1; },
              [&] {
                  peer.hangUp();
                  setValue(3, 3);
                  setValue(9, 3);
                  HL_PostClick(main_panel, MAINPANEL_ON);
              })
        .then("the error is shown", [] { return HL_PopupCount() == 2; },
              [] {
                  auto p = popups();
                  EXPECT_EQ(p.back().title, "RS232 Message");
                  EXPECT_EQ(p.back().text, rs232Message(RS232_DeviceGone));
                  EXPECT_EQ(value(5), 1);
                  HL_PostClick(main_panel, MAINPANEL_QUIT);
              });
    EXPECT_EQ(run(s), 0);
    EXPECT_TRUE(s.finished());
}

// Another port of the program holds the gateway's device: the console says
// so and dims its controls; once the device is free, opening works and
// replies arrive.
TEST_F(ConsoleFaults, ADeviceHeldByAnotherPortIsRefusedUntilReleased) {
    ASSERT_EQ(OpenComConfig(5, peer.path().c_str(), 9600, 0, 8, 1, 512, 512), 0);
    Script s;
    openPort(s, nullptr, false);
    s.then("refused", [] {
        expectRefusal(RS232_InUse);
        CloseCom(5);
    });
    openPort(s);
    sendOwnFrames(s, {7});
    s.then("a reply", [&] { peer.send("0074\r"); })
        .then("handled", [] { return HL_PopupCount() == 2; }, [] { EXPECT_EQ(value(7), 2); });
    EXPECT_EQ(run(s), 0);
}

// The device behind a link the port selector offered changes before the
// operator commits, to one that is no terminal: the console refuses it with
// its message and keeps its controls dimmed.
TEST_F(ConsoleFaults, ADeviceThatIsNoTerminalIsRefused) {
    Script s;
    openPort(
        s,
        [this](int) {
            unlink(link.c_str());
            ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
        },
        false);
    s.then("refused", [this] {
        expectRefusal(RS232_CannotOpen);
        // The reason, once.
        std::string pane = text(main_panel, MAINPANEL_LOG) + "\n";
        EXPECT_NE(pane.find("failed: error -1: " + link + ": cannot open: not a terminal\n"), std::string::npos)
            << pane;
        EXPECT_EQ(pane.find("Inappropriate"), std::string::npos) << pane;
    });
    EXPECT_EQ(run(s), 0);
}

// The holder's name reaches the operator escaped: in the status line, the
// traffic pane, the log file and on stderr no control byte of it is left.
TEST_F(ConsoleFaults, TheNameOfAProgramHoldingThePortIsShownEscaped) {
    // Another program holds the device under a name of escape sequences
    // and a bell.
    DeviceHolder holder(peer.path(), "ev\x1b]0;x\a");
    ASSERT_TRUE(holder.held());
    TempDir dir;
    std::string logFile = dir.file("traffic.log");
    const std::string escaped = "ev\\x1b]0;x\\x07";
    Script s;
    s.then("refused", [] { return HL_PopupCount() == 1; },
           [&] {
               expectRefusal(RS232_InUse);
               std::string status = statusLine(), pane = text(main_panel, MAINPANEL_LOG);
               EXPECT_NE(status.find(escaped), std::string::npos) << status;
               EXPECT_NE(pane.find(escaped), std::string::npos) << pane;
               EXPECT_EQ((status + pane).find_first_of("\x1b\a"), std::string::npos);
               HL_PostClick(main_panel, MAINPANEL_QUIT);
           });
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(s, {"--port", link, "--log", logFile}), 0);
    std::string err = testing::internal::GetCapturedStderr();
    std::string file = readFile(logFile);
    EXPECT_NE(file.find(escaped), std::string::npos) << file;
    EXPECT_EQ((file + err).find_first_of("\x1b\a"), std::string::npos) << err;
}

}  // namespace
