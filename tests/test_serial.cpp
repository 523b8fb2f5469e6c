// The serial ports over real pseudo-terminals.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "ptypeer.hpp"
#include "rs232.h"
#include "rte_test.h"
#include "testutil.hpp"

using vqtest::PtyPeer;
using vqtest::Script;

namespace {

// Started again as a second program by the exclusivity test, the binary
// only tries to open the device it is given, writes the reason the serial
// layer keeps for the failure as a line "reason: ..." on stderr, and exits
// with the code negated.
const int g_probe = [] {
    if (const char *device = std::getenv("VQ_SERIAL_PROBE")) {
        if (std::getenv("VQ_SERIAL_PROBE_NOBODY") && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
        int code = OpenComConfig(1, device, 9600, 0, 8, 1, 512, 512);
        char reason[512];
        GetRS232ErrorReason(reason, sizeof reason);
        std::fprintf(stderr, "reason: %s\n", reason);
        _exit(-code);
    }
    return 0;
}();

class Serial : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.ok());
        HL_Reset();
    }
    void TearDown() override {
        for (int port = 1; port <= 8; ++port) CloseCom(port);
        HL_Reset();
    }
    int open(int port = 1, long baud = 9600, int parity = 0, int dataBits = 8, int stopBits = 1) {
        return OpenComConfig(port, peer.path().c_str(), baud, parity, dataBits, stopBits, 512, 512);
    }
    PtyPeer peer;
};

TEST_F(Serial, OpenRefusesBadArgumentsAndMissingDevices) {
    vqtest::TempDir dir;
    std::string plainFile = dir.write("not-a-tty", "x");
    struct Case {
        int port;
        std::string device;
        long baud;
        int parity, dataBits, stopBits;
        int code;
    } cases[] = {
        {0, peer.path(), 9600, 0, 8, 1, RS232_InvalidPort},
        {9, peer.path(), 9600, 0, 8, 1, RS232_InvalidPort},
        {1, peer.path(), 0, 0, 8, 1, RS232_InvalidParameter},
        {1, peer.path(), 9600, 5, 8, 1, RS232_InvalidParameter},
        {1, peer.path(), 9600, 0, 4, 1, RS232_InvalidParameter},
        {1, peer.path(), 9600, 0, 9, 1, RS232_InvalidParameter},
        {1, peer.path(), 9600, 0, 8, 3, RS232_InvalidParameter},
        {1, dir.file("nothing-here"), 9600, 0, 8, 1, RS232_CannotOpen},
        {1, plainFile, 9600, 0, 8, 1, RS232_CannotOpen},
        {1, "", 9600, 0, 8, 1, RS232_CannotOpen},
    };
    for (const Case &c : cases) {
        int r = OpenComConfig(c.port, c.device.c_str(), c.baud, c.parity, c.dataBits, c.stopBits, 512, 512);
        EXPECT_EQ(r, c.code) << "port " << c.port << " " << c.device << " " << c.baud << " " << c.parity << " "
                             << c.dataBits << " " << c.stopBits;
        EXPECT_EQ(ReturnRS232Err(), c.code);
    }
    // Nothing was opened by any of them.
    char b[8];
    EXPECT_EQ(ComWrt(1, "x", 1), RS232_PortNotOpen);
    EXPECT_EQ(ComRdTerm(1, b, 5, 13), RS232_PortNotOpen);
    EXPECT_EQ(FlushOutQ(9), RS232_InvalidPort);
    EXPECT_EQ(CloseCom(1), RS232_PortNotOpen);
}

TEST_F(Serial, RawWhileOpenAndFormerSettingsBackAfterClose) {
    int watcher = ::open(peer.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(watcher, 0);
    termios before{}, during{}, after{};
    tcgetattr(watcher, &before);
    ASSERT_TRUE(before.c_lflag & ICANON);

    ASSERT_EQ(open(1, 115200, 2, 7, 2), 0);
    tcgetattr(watcher, &during);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(during.c_oflag & OPOST);
    // A pseudo-terminal keeps 8 bits without parity whatever it is told.
    EXPECT_TRUE(during.c_cflag & CSTOPB);
    EXPECT_TRUE(during.c_cflag & CLOCAL);
    EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B115200));
    EXPECT_EQ(SetXMode(1, 1), 0);
    EXPECT_EQ(SetCTSMode(1, 1), 0);
    tcgetattr(watcher, &during);
    EXPECT_TRUE(during.c_iflag & IXON);
    EXPECT_TRUE(during.c_cflag & CRTSCTS);

    ASSERT_EQ(CloseCom(1), 0);
    tcgetattr(watcher, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    ::close(watcher);
}

TEST_F(Serial, NonStandardSpeedsAndMarkSpaceParityOpen) {
    for (long baud : {250000L, 921600L, 31250L})
        for (int parity : {3, 4}) {
            EXPECT_EQ(open(1, baud, parity), 0) << baud << " parity " << parity;
            EXPECT_EQ(CloseCom(1), 0);
        }
}

TEST_F(Serial, DeviceIsExclusiveToOnePortAndOneProgram) {
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(open(2), RS232_InUse);
    // A program that cannot reach this one's socket (another link folder,
    // as another user's is) is refused; one that can shares the port.
    vqtest::TempDir elsewhere;
    vqtest::RunResult other =
        vqtest::runProgram({"/proc/self/exe"}, {"VQ_SERIAL_PROBE=" + peer.path(), "XDG_RUNTIME_DIR=" + elsewhere.path()});
    EXPECT_EQ(other.status, -RS232_InUse) << other.err;
    // The reason names the holder.
    std::string holder = "reason: " + peer.path() + ": in use by PID " + std::to_string(getpid()) + " (test_serial)";
    EXPECT_NE(other.err.find(holder), std::string::npos) << other.err;
    // The probe's line is all there is on stderr: the serial layer is quiet.
    EXPECT_EQ(other.err.rfind("reason: ", 0), 0u) << other.err;
    char reason[512];
    GetRS232ErrorReason(reason, sizeof reason);
    EXPECT_EQ(std::string(reason), peer.path() + ": in use by port 1 of this program");
    vqtest::RunResult sharer = vqtest::runProgram({"/proc/self/exe"}, {"VQ_SERIAL_PROBE=" + peer.path()});
    EXPECT_EQ(sharer.status, 0) << sharer.err;
    // Opening the same port number again takes it afresh.
    EXPECT_EQ(open(1), 0);
    ASSERT_EQ(CloseCom(1), 0);
    EXPECT_EQ(open(2), 0);
}

// A device this user may not open: the reason names the group only when
// joining it would let the user open the device (the group may read and
// write it), else who can. Real files of each mode and owner, opened by a
// second program that has become nobody.
TEST(SerialPermission, TheReasonSaysWhoMayOpenTheDevice) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give files away and become somebody without access";
    const group *dialout = getgrnam("dialout");
    ASSERT_NE(dialout, nullptr);
    const gid_t dialoutGid = dialout->gr_gid;
    vqtest::TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
    struct Case {
        mode_t mode;
        uid_t owner;
        gid_t group;
        std::string why;
    } cases[] = {
        {0660, 0, dialoutGid, "the device belongs to group dialout: ask to be added to it"},
        {0600, 0, 0, "only root can open it"},
        {0640, 0, dialoutGid, "only root can open it"},
        {0620, 0, dialoutGid, "only root can open it"},
        {0600, 1, 0, "only its owner daemon and root can open it"},
    };
    int n = 0;
    for (const Case &c : cases) {
        std::string device = dir.write("device" + std::to_string(++n), "");
        ASSERT_EQ(chown(device.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(device.c_str(), c.mode), 0);
        vqtest::RunResult other =
            vqtest::runProgram({"/proc/self/exe"}, {"VQ_SERIAL_PROBE=" + device, "VQ_SERIAL_PROBE_NOBODY=1"});
        EXPECT_EQ(other.status, -RS232_NoPermission) << other.err;
        EXPECT_EQ(other.err, "reason: " + device + ": cannot open: Permission denied (" + c.why + ")\n");
    }
}

TEST_F(Serial, LinkAndComNameReachDevices) {
    vqtest::TempDir dir;
    std::string link = dir.file("gateway");
    ASSERT_EQ(symlink(peer.path().c_str(), link.c_str()), 0);
    EXPECT_EQ(OpenComConfig(1, link.c_str(), 9600, 0, 8, 1, 512, 512), 0);
    // COMn names the n-th /dev/ttyS device; a name past those is not there.
    EXPECT_EQ(OpenComConfig(2, "COM999", 9600, 0, 8, 1, 512, 512), RS232_CannotOpen);
}

TEST_F(Serial, WritesReachThePeerAndLinesAreReadToTheirTerminator) {
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(ComWrt(1, "0032\r1502\r", 10), 10);
    EXPECT_EQ(peer.receive(10), "0032\r1502\r");

    peer.send("0052\r12345678\r0009\r");
    char buf[16] = {};
    ASSERT_EQ(SetComTime(1, 5), 0);
    EXPECT_EQ(ComRdTerm(1, buf, 5, 13), 4);
    EXPECT_EQ(std::string(buf, 4), "0052");
    EXPECT_EQ(ComRdTerm(1, buf, 5, 13), 5);  // stops at the count; the rest stays
    EXPECT_EQ(std::string(buf, 5), "12345");
    EXPECT_EQ(ComRdTerm(1, buf, 5, 13), 3);
    EXPECT_EQ(std::string(buf, 3), "678");
    EXPECT_EQ(ComRdTerm(1, buf, 5, 13), 4);
    EXPECT_EQ(std::string(buf, 4), "0009");
    EXPECT_EQ(ReturnRS232Err(), 0);
}

TEST_F(Serial, ReadWithoutTerminatorTimesOutAndKeepsTheBytes) {
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(SetComTime(1, 0.05), 0);
    peer.send("00");
    char buf[8] = {};
    EXPECT_EQ(ComRdTerm(1, buf, 5, 13), RS232_Timeout);
    EXPECT_EQ(ReturnRS232Err(), RS232_Timeout);
    EXPECT_EQ(GetInQLen(1), 2);
    peer.send("52\r");
    ASSERT_EQ(SetComTime(1, 5), 0);
    EXPECT_EQ(ComRdTerm(1, buf, 5, 13), 4);
    EXPECT_EQ(std::string(buf, 4), "0052");
    EXPECT_EQ(SetComTime(1, -1), RS232_InvalidParameter);
}

TEST_F(Serial, FlushOutQDiscardsWhatTheLineHasNotTaken) {
    ASSERT_EQ(OpenComConfig(1, peer.path().c_str(), 9600, 0, 8, 1, 512, 4096), 0);
    // The peer reads nothing, so the line fills and the queue keeps the rest.
    std::string filler(256, 'x');
    int writes = 0;
    while (GetOutQLen(1) == 0 && writes++ < 10000) ASSERT_EQ(ComWrt(1, filler.data(), 256), 256);
    ASSERT_GT(GetOutQLen(1), 0);
    ASSERT_EQ(ComWrt(1, "0032\r", 5), 5);
    EXPECT_EQ(FlushOutQ(1), 0);
    EXPECT_EQ(GetOutQLen(1), 0);
    std::string got = peer.receive(1 << 20, 0.5);
    EXPECT_EQ(got.find('0'), std::string::npos) << "the flushed frame went out";
}

struct Received {
    std::vector<std::string> lines;
    int depth = 0, deepest = 0;
};

// Reads one line per call and shows it in a popup, as the console does.
void lineCallback(int port, int mask, void *data) {
    EXPECT_EQ(mask, LWRS_RXFLAG);
    auto *r = static_cast<Received *>(data);
    r->deepest = std::max(r->deepest, ++r->depth);
    char buf[8] = {};
    int n = ComRdTerm(port, buf, 5, 13);
    r->lines.push_back(n >= 0 ? std::string(buf, n) : "error");
    MessagePopup("line", r->lines.back().c_str());
    --r->depth;
}

TEST_F(Serial, CallbackRunsOncePerLineInOrderAndWaitsWhileItsPopupIsUp) {
    ASSERT_EQ(open(), 0);
    Received r;
    ASSERT_EQ(InstallComCallback(1, LWRS_RXFLAG, 0, 13, lineCallback, &r), 0);
    HL_HoldPopups(1);
    Script s;
    s.then("first reply", [&] { peer.send("0052\r"); })
        .then("its popup is up", [] { return HL_PopupOpen() != 0; },
              [&] {
                  // Three more, in separate writes, while the callback waits.
                  peer.send("0032\r");
                  peer.send("00");
                  peer.send("43\r0074\r");
              })
        .then("all have arrived", [] { return GetInQLen(1) == 15; },
              [&] {
                  EXPECT_EQ(r.lines.size(), 1u);
                  EXPECT_EQ(HL_PopupCount(), 1);
                  HL_AnswerPopup(1);
              });
    for (int k = 2; k <= 4; ++k)
        s.then("popup " + std::to_string(k), [k] { return HL_PopupOpen() && HL_PopupCount() == k; },
               [] { HL_AnswerPopup(1); });
    s.then("all handled", [&] { return !HL_PopupOpen() && r.lines.size() == 4; }, [] {});
    ASSERT_TRUE(s.run());
    EXPECT_EQ(r.lines, (std::vector<std::string>{"0052", "0032", "0043", "0074"}));
    EXPECT_EQ(r.deepest, 1);
    EXPECT_EQ(GetInQLen(1), 0);
}

double wallNow() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A small console: a command that shows two messages in a row, a timer that
// watches the port, and the reception of replies, each noted with the time
// it came (as the serial layer stamped it) and the time it was handled.
struct Reply {
    std::string text;
    double arrived = 0, handled = 0;
};
struct MiniConsole {
    std::vector<Reply> replies;
    bool busy = false;                // inside the command's callback
    std::vector<size_t> seenInside;   // replies handled, after each of its messages
    int ticks = 0, ticksInside = 0;
    long goneSeenAfter = -1;          // replies handled when the watcher saw the device gone
} g_mini;

void takeReply(int port, int, void *) {
    char buf[8] = {};
    int n = ComRdTerm(port, buf, 5, 13);
    Reply r{n >= 0 ? std::string(buf, n) : "error"};
    EXPECT_EQ(ComLineArrival(port, nullptr, &r.arrived), 1);
    r.handled = wallNow();
    g_mini.replies.push_back(r);
}

int twoMessages(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    g_mini.busy = true;
    for (int i = 0; i < 2; ++i) {
        MessagePopup("Reset", "ID+3 : ");
        g_mini.seenInside.push_back(g_mini.replies.size());
    }
    g_mini.busy = false;
    return 0;
}

int portWatcher(int, int, int event, void *, int, int) {
    if (event != EVENT_TIMER_TICK) return 0;
    ++g_mini.ticks;
    if (g_mini.busy) ++g_mini.ticksInside;
    if (g_mini.goneSeenAfter < 0 && ComDeviceGone(1) == 1) g_mini.goneSeenAfter = static_cast<long>(g_mini.replies.size());
    return 0;
}

TEST_F(Serial, RepliesDuringACallbacksMessagesWaitForItAndKeepTheTimeTheyCame) {
    ASSERT_EQ(open(), 0);
    g_mini = MiniConsole{};
    ASSERT_EQ(InstallComCallback(1, LWRS_RXFLAG, 0, 13, takeReply, nullptr), 0);
    int panel = NewPanel(0, "Console", 0, 0, 200, 300);
    int command = NewCtrl(panel, CTRL_COMMAND_BUTTON, "Reset", 10, 10);
    int watcher = NewCtrl(panel, CTRL_TIMER, "", 0, 0);
    ASSERT_EQ(InstallCtrlCallback(panel, command, twoMessages, nullptr), 0);
    ASSERT_EQ(InstallCtrlCallback(panel, watcher, portWatcher, nullptr), 0);
    SetCtrlAttribute(panel, watcher, ATTR_INTERVAL, 0.01);
    SetCtrlAttribute(panel, watcher, ATTR_ENABLED, 1);
    DisplayPanel(panel);
    HL_HoldPopups(1);
    double sent = 0, sentLast = 0;
    Script s;
    s.then("the command", [&] { HL_PostClick(panel, command); })
        .then("its first message", [] { return HL_PopupOpen() && HL_PopupCount() == 1; },
              [&] {
                  sent = wallNow();
                  peer.send("0052\r0032\r");
              })
        .then("the message stays up a while", [&] { return wallNow() - sent >= 0.3; }, [] { HL_AnswerPopup(1); })
        .then("its second message", [] { return HL_PopupOpen() && HL_PopupCount() == 2; },
              [&] {
                  sentLast = wallNow();
                  peer.send("0074\r");
              })
        .then("the last reply is in", [] { return GetInQLen(1) == 15; }, [&] { peer.hangUp(); })
        .then("the loop finds the device gone", [] { return ComDeviceGone(1) == 1; }, [] { HL_AnswerPopup(1); })
        .then("the watcher acts on it", [] { return g_mini.goneSeenAfter >= 0; }, [] {});
    ASSERT_TRUE(s.run());
    EXPECT_EQ(g_mini.seenInside, (std::vector<size_t>{0, 0})) << "a reply was handled inside the command";
    EXPECT_EQ(g_mini.ticksInside, 0);
    EXPECT_GT(g_mini.ticks, 0);
    EXPECT_EQ(g_mini.goneSeenAfter, 3) << "every reply is handled before the unplug is acted on";
    ASSERT_EQ(g_mini.replies.size(), 3u);
    const char *texts[] = {"0052", "0032", "0074"};
    for (size_t i = 0; i < 3; ++i) {
        const Reply &r = g_mini.replies[i];
        double write = i < 2 ? sent : sentLast;
        EXPECT_EQ(r.text, texts[i]);
        EXPECT_GE(r.arrived, write - 0.001) << r.text;
        EXPECT_LT(r.arrived - write, 0.05) << r.text << " is stamped when it was handled, not when it came";
        EXPECT_GE(r.handled - sent, 0.3) << r.text;
    }
}

// Twenty replies of five bytes while the messages are up, on a port whose
// input queue holds sixteen: every one still keeps the time it came.
TEST_F(Serial, ABurstLargerThanTheInputQueueKeepsItsTimesWhileHeld) {
    ASSERT_EQ(OpenComConfig(1, peer.path().c_str(), 9600, 0, 8, 1, 16, 512), 0);
    g_mini = MiniConsole{};
    ASSERT_EQ(InstallComCallback(1, LWRS_RXFLAG, 0, 13, takeReply, nullptr), 0);
    int panel = NewPanel(0, "Console", 0, 0, 200, 300);
    int command = NewCtrl(panel, CTRL_COMMAND_BUTTON, "Reset", 10, 10);
    ASSERT_EQ(InstallCtrlCallback(panel, command, twoMessages, nullptr), 0);
    DisplayPanel(panel);
    HL_HoldPopups(1);
    std::string burst;
    std::vector<std::string> expected;
    for (int node = 1; node <= 20; ++node) {
        char line[8];
        std::snprintf(line, sizeof line, "%03d2", node);
        expected.push_back(line);
        burst += std::string(line) + "\r";
    }
    double sent = 0;
    Script s;
    s.then("the command", [&] { HL_PostClick(panel, command); })
        .then("its first message", [] { return HL_PopupOpen() && HL_PopupCount() == 1; },
              [&] {
                  sent = wallNow();
                  peer.send(burst);
              })
        .then("the message stays up a while", [&] { return wallNow() - sent >= 0.2; }, [] { HL_AnswerPopup(1); })
        .then("its second message", [] { return HL_PopupOpen() && HL_PopupCount() == 2; }, [] { HL_AnswerPopup(1); })
        .then("all handled", [] { return g_mini.replies.size() == 20; }, [] {});
    ASSERT_TRUE(s.run());
    EXPECT_EQ(g_mini.seenInside, (std::vector<size_t>{0, 0}));
    std::vector<std::string> texts;
    for (const Reply &r : g_mini.replies) {
        texts.push_back(r.text);
        EXPECT_LT(r.arrived - sent, 0.05) << r.text;
    }
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(GetInQLen(1), 0);
}

// Takes every whole line waiting, as a program that reads a burst at once.
void drainLines(int port, int, void *data) {
    auto *lines = static_cast<std::vector<std::string> *>(data);
    SetComTime(port, 0);
    char buf[8];
    int n;
    while ((n = ComRdTerm(port, buf, sizeof buf, 13)) >= 0) lines->push_back(std::string(buf, static_cast<size_t>(n)));
}

// A burst fills the input queue, and the reader empties it when the device
// has nothing more: the lines that come later are still read.
TEST_F(Serial, ReceptionGoesOnAfterABurstFilledTheInputQueue) {
    ASSERT_EQ(OpenComConfig(1, peer.path().c_str(), 9600, 0, 8, 1, 16, 512), 0);
    std::vector<std::string> lines;
    ASSERT_EQ(InstallComCallback(1, LWRS_RXFLAG, 0, 13, drainLines, &lines), 0);
    std::string burst;
    for (int node = 1; node <= 20; ++node) {
        char line[8];
        std::snprintf(line, sizeof line, "%03d2\r", node);
        burst += line;
    }
    Script s;
    s.then("a burst of twenty replies", [&] { peer.send(burst); })
        .then("all read", [&] { return lines.size() == 20; }, [&] { peer.send("0213\r"); })
        .then("a reply after it", [&] { return lines.size() == 21; }, [] {});
    ASSERT_TRUE(s.run());
    EXPECT_EQ(lines.back(), "0213");
}

TEST_F(Serial, AMessageShownOutsideAnyCallbackHoldsNothingBack) {
    ASSERT_EQ(open(), 0);
    g_mini = MiniConsole{};
    ASSERT_EQ(InstallComCallback(1, LWRS_RXFLAG, 0, 13, takeReply, nullptr), 0);
    HL_HoldPopups(1);
    Script s;
    s.then("a message", [] { MessagePopup("Note", "at top level"); })
        .then("it is up", [] { return HL_PopupOpen() != 0; }, [&] { peer.send("0009\r"); })
        .then("the reply is handled meanwhile", [] { return g_mini.replies.size() == 1; },
              [] {
                  EXPECT_TRUE(HL_PopupOpen());
                  HL_AnswerPopup(1);
              });
    ASSERT_TRUE(s.run());
    EXPECT_EQ(g_mini.replies[0].text, "0009");
}

// A line's time is that of its last byte's read, whenever it is taken; the
// engine's clock is the one Timer gives.
TEST_F(Serial, ALineKeepsTheTimeItsLastByteCame) {
    EXPECT_EQ(ComLineArrival(0, nullptr, nullptr), RS232_InvalidPort);
    EXPECT_EQ(ComLineArrival(1, nullptr, nullptr), RS232_PortNotOpen);
    ASSERT_EQ(open(), 0);
    double engine = -1, epoch = -1;
    EXPECT_EQ(ComLineArrival(1, &engine, &epoch), 0);
    EXPECT_EQ(engine, -1);
    HL_UseManualClock(1);
    double start = Timer(), wallStart = wallNow();
    auto arrive = [&](const std::string &bytes, int total) {
        peer.send(bytes);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (GetInQLen(1) < total && std::chrono::steady_clock::now() < deadline) {}
        ASSERT_EQ(GetInQLen(1), total);
        HL_AdvanceClock(1);
    };
    arrive("00", 2);               // at start
    arrive("52\r0009\r12", 12);    // a second later
    arrive("345678\r", 19);        // two seconds later
    struct Case {
        std::string text;
        double at;
    } cases[] = {{"0052", 1}, {"0009", 1}, {"12345", 2}, {"678", 2}};
    for (const Case &c : cases) {
        char buf[8] = {};
        ASSERT_EQ(ComRdTerm(1, buf, 5, 13), static_cast<int>(c.text.size()));
        EXPECT_EQ(std::string(buf, c.text.size()), c.text);
        ASSERT_EQ(ComLineArrival(1, &engine, &epoch), 1);
        EXPECT_DOUBLE_EQ(engine, start + c.at) << c.text;
        EXPECT_GE(epoch, wallStart - 0.001) << c.text;
        EXPECT_LE(epoch, wallNow()) << c.text;
    }
    // A flush takes no line: the last one keeps its time; a new one its own.
    EXPECT_EQ(FlushInQ(1), 0);
    ASSERT_EQ(ComLineArrival(1, &engine, nullptr), 1);
    EXPECT_DOUBLE_EQ(engine, start + 2);
    arrive("0043\r", 5);
    char buf[8] = {};
    ASSERT_EQ(ComRdTerm(1, buf, 5, 13), 4);
    ASSERT_EQ(ComLineArrival(1, &engine, nullptr), 1);
    EXPECT_DOUBLE_EQ(engine, start + 3);
    // Reopened, the port knows no line yet.
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(ComLineArrival(1, nullptr, nullptr), 0);
}

void countCalls(int, int, void *data) { ++*static_cast<int *>(data); }

TEST_F(Serial, CallbackIsRemovedWithAZeroMaskAndByClosing) {
    ASSERT_EQ(open(), 0);
    int calls = 0;
    ASSERT_EQ(InstallComCallback(1, LWRS_RXFLAG, 0, 13, countCalls, &calls), 0);
    EXPECT_EQ(InstallComCallback(1, LWRS_RXCHAR, 0, 13, countCalls, &calls), RS232_InvalidParameter);
    Script s;
    s.then("two lines", [&] { peer.send("1\r2\r"); })
        .then("both called back", [&] { return calls == 2; },
              [&] {
                  InstallComCallback(1, 0, 0, 13, nullptr, nullptr);
                  peer.send("3\r");
              })
        .then("it is in", [] { return GetInQLen(1) == 6; }, [] {});
    ASSERT_TRUE(s.run());
    EXPECT_EQ(calls, 2);
}

TEST_F(Serial, UnpluggedDeviceGivesAnErrorAndNoHang) {
    ASSERT_EQ(open(), 0);
    int calls = 0;
    ASSERT_EQ(InstallComCallback(1, LWRS_RXFLAG, 0, 13, countCalls, &calls), 0);
    Script s;
    s.then("a last line", [&] { peer.send("0052\r"); })
        .then("the line was called back", [&] { return calls == 1; }, [&] { peer.hangUp(); })
        // The loop keeps turning without the device: the next steps run.
        .then("writing fails", [] { EXPECT_EQ(ComWrt(1, "0012\r", 5), RS232_DeviceGone); })
        .then("the error stays", [] { EXPECT_EQ(ReturnRS232Err(), RS232_DeviceGone); });
    ASSERT_TRUE(s.run());
    char buf[8];
    EXPECT_EQ(ComRdTerm(1, buf, 5, 13), 4);  // what came before still reads
    EXPECT_EQ(ComRdTerm(1, buf, 5, 13), RS232_DeviceGone);
    EXPECT_EQ(CloseCom(1), 0);
    EXPECT_EQ(ComWrt(1, "x", 1), RS232_PortNotOpen);
}

// Each failure keeps its reason for GetRS232ErrorReason, until the next
// failure; a success leaves it.
TEST_F(Serial, FailuresKeepTheirReason) {
    vqtest::TempDir dir;
    std::string plain = dir.write("plain", "not a terminal");
    struct Case {
        std::function<int()> call;
        int code;
        std::string reason;
    } cases[] = {
        {[&] { return OpenComConfig(1, dir.file("none").c_str(), 9600, 0, 8, 1, 512, 512); }, RS232_CannotOpen,
         dir.file("none") + ": cannot open: No such file or directory"},
        {[&] { return OpenComConfig(1, plain.c_str(), 9600, 0, 8, 1, 512, 512); }, RS232_CannotOpen,
         plain + ": cannot open: not a terminal"},
        {[] { return OpenComConfig(1, "", 9600, 0, 8, 1, 512, 512); }, RS232_CannotOpen, "port 1: no device named"},
        {[] { return ComWrt(9, "x", 1); }, RS232_InvalidPort, "port 9: invalid port number (must be 1 to 8)"},
        {[] { return ComWrt(3, "x", 1); }, RS232_PortNotOpen, "port 3 is not open"},
        {[] { return OpenComConfig(1, "/dev/null", -5, 0, 8, 1, 512, 512); }, RS232_InvalidParameter,
         GetRS232ErrorString(RS232_InvalidParameter)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(), c.code) << c.reason;
        char reason[512] = "";
        EXPECT_EQ(GetRS232ErrorReason(reason, sizeof reason), static_cast<int>(c.reason.size()));
        EXPECT_EQ(std::string(reason), c.reason);
    }
    ASSERT_EQ(open(), 0);
    char reason[8] = "";
    // Cut to the buffer; the length is the whole reason's.
    EXPECT_EQ(GetRS232ErrorReason(reason, sizeof reason),
              static_cast<int>(std::strlen(GetRS232ErrorString(RS232_InvalidParameter))));
    EXPECT_STREQ(reason, "invalid");
    // A device that goes away: the calls that find it gone say so.
    peer.hangUp();
    Script s;
    s.then("the loop notices", [] { return ComDeviceGone(1) == 1; }, [] {});
    ASSERT_TRUE(s.run());
    EXPECT_EQ(ReturnRS232Err(), 0);  // asking changes nothing
    EXPECT_EQ(ComWrt(1, "x", 1), RS232_DeviceGone);
    char gone[512] = "";
    GetRS232ErrorReason(gone, sizeof gone);
    EXPECT_EQ(std::string(gone), peer.path() + ": the device is gone (hung up or unplugged)");
    EXPECT_EQ(CloseCom(1), 0);
    EXPECT_EQ(ComDeviceGone(1), RS232_PortNotOpen);
}

// One text a code, each its own; a code the layer never gives is named so.
TEST(SerialCodes, EveryCodeHasItsOwnText) {
    const int codes[] = {RS232_NoError,          RS232_CannotOpen, RS232_InvalidPort, RS232_PortNotOpen,
                         RS232_InUse,            RS232_NoPermission, RS232_InvalidParameter, RS232_IOError,
                         RS232_DeviceGone,       RS232_QueueFull,  RS232_Timeout};
    const std::string unknown = GetRS232ErrorString(-42);
    EXPECT_EQ(unknown, "unknown error code");
    EXPECT_EQ(std::string(GetRS232ErrorString(1)), unknown);
    std::vector<std::string> seen;
    for (int code : codes) {
        std::string text = GetRS232ErrorString(code);
        EXPECT_NE(text, unknown) << code;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), text), 0) << code << ": " << text;
        seen.push_back(text);
    }
}

// Input beyond the queue's room waits in the driver: it is counted, and a
// flush drops it too, so the next read gets only what came after.
TEST_F(Serial, InputWaitingBeyondTheQueueIsCountedAndFlushed) {
    ASSERT_EQ(OpenComConfig(1, peer.path().c_str(), 9600, 0, 8, 1, 16, 512), 0);
    peer.send(std::string(99, 'x') + "\r");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int waiting = 0;
    while ((waiting = GetInQLen(1)) < 100 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(waiting, 100);
    EXPECT_EQ(FlushInQ(1), 0);
    EXPECT_EQ(GetInQLen(1), 0);
    peer.send("0052\r");
    ASSERT_EQ(SetComTime(1, 10), 0);
    char buf[16] = {};
    ASSERT_EQ(ComRdTerm(1, buf, 15, 13), 4);
    EXPECT_EQ(std::string(buf, 4), "0052");
}

// The devices offered: links in this user's private link folder that lead
// to a pseudo-terminal, labelled by their path when it fits a device name
// and by the terminal's name otherwise; never a link elsewhere.
TEST_F(Serial, DeviceListOffersThePrivateLinksOnly) {
    vqtest::TempDir runtime;
    vqtest::EnvVar env("XDG_RUNTIME_DIR", runtime.path().c_str());
    char folder[512];
    ASSERT_EQ(GetRS232LinkFolder(folder, sizeof folder), 0);
    EXPECT_EQ(std::string(folder), runtime.path() + "/vantor");
    struct stat st {};
    ASSERT_EQ(lstat(folder, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::string tmpLink = "/tmp/vqp-" + std::to_string(getpid());
    std::string longLink = std::string(folder) + "/a-link-whose-name-is-too-long-for-a-label";
    std::string shortLink = std::string(folder) + "/gw";
    ASSERT_EQ(symlink(peer.path().c_str(), tmpLink.c_str()), 0);
    ASSERT_EQ(symlink(peer.path().c_str(), longLink.c_str()), 0);
    PtyPeer second;
    ASSERT_EQ(symlink(second.path().c_str(), shortLink.c_str()), 0);
    std::vector<RS232Device> found(64);
    int count = GetRS232Devices(found.data(), static_cast<int>(found.size()));
    unlink(tmpLink.c_str());
    ASSERT_GE(count, 2);
    found.resize(static_cast<size_t>(std::min(count, 64)));
    // Sorted by name: the long one first.
    EXPECT_EQ(std::string(found[0].path), longLink);
    EXPECT_EQ(std::string(found[0].label), peer.path());
    EXPECT_EQ(std::string(found[0].description), "gateway simulator, " + longLink);
    EXPECT_EQ(std::string(found[1].path), shortLink);
    EXPECT_EQ(std::string(found[1].description).rfind("gateway simulator", 0), 0u);
    for (const RS232Device &d : found) {
        EXPECT_NE(std::string(d.path), tmpLink);
        EXPECT_LT(std::strlen(d.label), 30u);
    }
    // Asked for fewer, it fills fewer and still counts all.
    RS232Device one[1];
    EXPECT_EQ(GetRS232Devices(one, 1), count);

    // The item source of a port selector offers the same, numbered.
    std::string uir = runtime.write("ports.uir",
                                    "[[panel]]\nresource = 1\nname = \"P\"\n"
                                    "  [[panel.control]]\n  id = 2\n  name = \"PORT\"\n  kind = \"ring\"\n"
                                    "  items_from = \"serial_ports\"\n"
                                    "  items = [ { label = \"/dev/ttyS0\", value = 1 } ]\n");
    int panel = LoadPanel(0, uir.c_str(), 1);
    ASSERT_GE(panel, 0);
    int items = 0;
    GetNumListItems(panel, 2, &items);
    EXPECT_EQ(items, std::min(count, 8));
    for (int i = 0; i < items; ++i) {
        char label[512] = "";
        int value = 0;
        GetLabelFromIndex(panel, 2, i, label);
        GetValueFromIndex(panel, 2, i, &value);
        EXPECT_EQ(value, i + 1) << label;
        EXPECT_EQ(std::string(label), found[static_cast<size_t>(i)].label);
    }
    DiscardPanel(panel);
    unlink(longLink.c_str());
    unlink(shortLink.c_str());

    // A folder others may enter is no private folder.
    ASSERT_EQ(chmod(folder, 0755), 0);
    EXPECT_EQ(GetRS232LinkFolder(folder, sizeof folder), RS232_CannotOpen);
    char reason[512] = "";
    GetRS232ErrorReason(reason, sizeof reason);
    EXPECT_NE(std::string(reason).find("not a private folder"), std::string::npos) << reason;
}

// A link folder that is there but cannot be trusted is passed over, and the
// listing leaves a note saying which and why as the reason; a private one
// (or none) leaves the reason empty.
TEST_F(Serial, ALinkFolderPassedOverIsNamedWithItsFault) {
    vqtest::TempDir runtime;
    vqtest::EnvVar env("XDG_RUNTIME_DIR", runtime.path().c_str());
    const std::string folder = runtime.path() + "/vantor";
    auto listing = [&](std::string &note) {
        std::vector<RS232Device> found(64);
        int count = GetRS232Devices(found.data(), static_cast<int>(found.size()));
        found.resize(static_cast<size_t>(std::clamp(count, 0, 64)));
        char reason[1024] = "";
        GetRS232ErrorReason(reason, sizeof reason);
        note = reason;
        bool offered = false;
        for (const RS232Device &d : found) offered |= std::string(d.path).rfind(folder, 0) == 0;
        return offered;
    };
    std::string note;
    OpenComConfig(9, "x", 9600, 0, 8, 1, 0, 0);  // an earlier failure's reason goes
    EXPECT_FALSE(listing(note));
    EXPECT_EQ(note, "");

    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(symlink(peer.path().c_str(), (folder + "/gw").c_str()), 0);
    EXPECT_TRUE(listing(note));
    EXPECT_EQ(note, "");

    struct Case {
        std::function<bool()> spoil;
        std::string found;
    } cases[] = {
        {[&] { return chmod(folder.c_str(), 0750) == 0; }, "mode 0750"},
        {[&] { return geteuid() == 0 && chmod(folder.c_str(), 0700) == 0 && chown(folder.c_str(), 65534, 65534) == 0; },
         "owned by nobody"},
    };
    for (const Case &c : cases) {
        if (!c.spoil()) continue;  // giving a folder away needs root
        EXPECT_FALSE(listing(note)) << c.found;
        EXPECT_EQ(note, folder + ": not a private folder of this user (" + c.found +
                            "; it must be a folder of the user's own, mode 0700); its links are not offered");
    }
}

// A link's name may hold anything but a slash and a zero: label,
// description and reasons show it escaped, one line each, cut between two
// escapes; the path stays the one to open.
TEST_F(Serial, DeviceNamesAreEscapedWhereTheyAreShown) {
    vqtest::TempDir runtime;
    vqtest::EnvVar env("XDG_RUNTIME_DIR", runtime.path().c_str());
    char folder[512];
    ASSERT_EQ(GetRS232LinkFolder(folder, sizeof folder), 0);
    ASSERT_LT(std::strlen(folder), 100u);
    const std::string dir = std::string(folder) + "/";
    struct Name {
        std::string name, shown;
    } names[] = {
        // Terminal controls, TAB, LF; a backslash of the name's own.
        {"a\x1b]0;owned\x07\tb\nc\\d", "a\\x1b]0;owned\\x07\\tb\\nc\\\\d"},
        // No UTF-8: a stray byte, ESC in two bytes, a surrogate, a cut sequence.
        {"c\xff\xc0\x9b\xed\xa0\x80\xe2\x82", "c\\xff\\xc0\\x9b\\xed\\xa0\\x80\\xe2\\x82"},
        // C1 controls (CSI, NEL) and DEL.
        {"d\xc2\x9b\xc2\x85\x7f", "d\\xc2\\x9b\\xc2\\x85\\x7f"},
        // Valid UTF-8 stays.
        {"e\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "e\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
    };
    std::vector<std::unique_ptr<PtyPeer>> ptys;
    for (const Name &n : names) {
        ptys.push_back(std::make_unique<PtyPeer>());
        ASSERT_EQ(symlink(ptys.back()->path().c_str(), (dir + n.name).c_str()), 0) << n.shown;
    }
    // Its escaped form is far longer than a description.
    const std::string flood = dir + "b" + std::string(200 - dir.size(), '\x1b');
    ASSERT_EQ(symlink(peer.path().c_str(), flood.c_str()), 0);

    std::vector<RS232Device> found(64);
    int count = GetRS232Devices(found.data(), static_cast<int>(found.size()));
    found.resize(static_cast<size_t>(std::max(0, std::min(count, 64))));
    auto entry = [&](const std::string &path) {
        for (const RS232Device &d : found)
            if (path == d.path) return d;
        ADD_FAILURE() << "not listed: " << path;
        return RS232Device{};
    };
    for (size_t i = 0; i < std::size(names); ++i) {
        RS232Device d = entry(dir + names[i].name);
        EXPECT_EQ(std::string(d.label), ptys[i]->path()) << names[i].shown;
        EXPECT_EQ(std::string(d.description), "gateway simulator, " + dir + names[i].shown);
    }
    std::string cut = entry(flood).description, head = "gateway simulator, " + dir + "b";
    ASSERT_EQ(cut.rfind(head, 0), 0u) << cut;
    EXPECT_GT(cut.size(), 240u);
    std::string whole;  // whole escapes only, as many as fitted
    while (whole.size() + 4 <= cut.size() - head.size()) whole += "\\x1b";
    EXPECT_EQ(cut, head + whole);
    auto printable = [](const std::string &text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f; });
    };
    for (const RS232Device &d : found) {
        EXPECT_TRUE(printable(d.label)) << d.label;
        EXPECT_TRUE(printable(d.description)) << d.description;
    }

    // The path opens; a reason names it escaped.
    const std::string hostile = dir + names[0].name;
    ASSERT_EQ(OpenComConfig(1, entry(hostile).path, 9600, 0, 8, 1, 512, 512), 0);
    EXPECT_EQ(OpenComConfig(2, hostile.c_str(), 9600, 0, 8, 1, 512, 512), RS232_InUse);
    char reason[1024] = "";
    GetRS232ErrorReason(reason, sizeof reason);
    EXPECT_EQ(std::string(reason), dir + names[0].shown + ": in use by port 1 of this program");
}

}  // namespace
