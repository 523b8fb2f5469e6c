// Faults of the serial line below the console: the device vanishing while
// a read or a write waits, paths that are not terminals, a holder that names
// itself with escape sequences; and none of them says a word on stderr.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ptypeer.hpp"
#include "rs232.h"
#include "rte_test.h"
#include "testutil.hpp"

using vqtest::PtyPeer;
using vqtest::DeviceHolder;
using vqtest::StderrCapture;

namespace {

class SerialFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.ok());
        HL_Reset();
        ASSERT_EQ(OpenComConfig(1, peer.path().c_str(), 9600, 0, 8, 1, 512, 512), 0);
        // Long enough that a wait ended by the time limit cannot pass for
        // one ended by the device.
        SetComTime(1, 120);
    }
    void TearDown() override {
        CloseCom(1);
        HL_Reset();
    }
    PtyPeer peer;
};

// The peer answers two replies and the start of a third, then goes away
// (a terminal that hangs up takes with it what the program had not read
// yet): both replies read, then the waiting read reports the device gone
// at once instead of waiting out its time limit.
TEST_F(SerialFaults, DeviceVanishingWhileAReadWaits) {
    std::atomic<bool> firstRead{false};
    std::thread gateway([&] {
        peer.send("0052\r0032\r00");
        while (!firstRead) std::this_thread::yield();
        peer.hangUp();
    });
    char buf[8] = {};
    EXPECT_EQ(ComRdTerm(1, buf, 5, 13), 4);
    EXPECT_EQ(std::string(buf, 4), "0052");
    firstRead = true;
    gateway.join();
    EXPECT_EQ(ComRdTerm(1, buf, 5, 13), 4);
    EXPECT_EQ(std::string(buf, 4), "0032");
    EXPECT_EQ(ComRdTerm(1, buf, 5, 13), RS232_DeviceGone);
    EXPECT_EQ(ReturnRS232Err(), RS232_DeviceGone);
    EXPECT_EQ(ComWrt(1, "0012\r", 5), RS232_DeviceGone);
    EXPECT_EQ(CloseCom(1), 0);
}

// A write far larger than the line takes waits for room; the peer reads a
// little of it and goes away: the write ends with the device's error.
TEST_F(SerialFaults, DeviceVanishingWhileAWriteWaits) {
    std::thread gateway([this, fd = peer.fd()] {
        // Once some bytes arrived the write is under way.
        std::string got;
        char buf[1024];
        while (got.size() < 4096) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 1000);
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<size_t>(n));
        }
        peer.hangUp();
    });
    std::string frame(1 << 20, 'x');
    int r = ComWrt(1, frame.data(), static_cast<int>(frame.size()));
    gateway.join();
    EXPECT_EQ(r, RS232_DeviceGone);
    EXPECT_EQ(ReturnRS232Err(), RS232_DeviceGone);
    EXPECT_EQ(GetOutQLen(1), 0);  // nothing is left waiting for a line that is gone
    EXPECT_EQ(CloseCom(1), 0);
}

std::string reason() {
    char text[1024] = "";
    GetRS232ErrorReason(text, sizeof text);
    return text;
}

TEST(SerialPaths, PathsThatAreNotTerminalsCannotBeOpened) {
    vqtest::TempDir dir;
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string link = dir.file("null-link");
    ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
    for (const std::string &path : {dir.path(), fifo, std::string("/dev/null"), link}) {
        EXPECT_EQ(OpenComConfig(1, path.c_str(), 9600, 0, 8, 1, 512, 512), RS232_CannotOpen) << path;
        EXPECT_EQ(reason().rfind(path + ": ", 0), 0u) << reason();
        EXPECT_EQ(ComWrt(1, "x", 1), RS232_PortNotOpen) << path;
    }
}

void countLines(int, int, void *data) { ++*static_cast<int *>(data); }

// Each failure keeps its reason and says nothing on stderr; a process name
// in a reason is escaped.
TEST_F(SerialFaults, FailuresAreQuietAndKeepTheirReason) {
    vqtest::TempDir dir;
    std::string locked = dir.write("locked", "");
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    PtyPeer other;
    // Another program holding the device, named with escape sequences, a
    // line feed and bytes that are no UTF-8.
    DeviceHolder holder(other.path(), "ev\x1b]0;x\x07\t\n\xff\xc2\x9b");
    ASSERT_TRUE(holder.held());
    std::string holderShown = "in use by PID " + std::to_string(holder.pid()) + " (ev\\x1b]0;x\\x07\\t\\n\\xff\\xc2\\x9b)";
    struct Case {
        const char *what;
        std::function<int()> call;
        int code;
        std::string reason;  // what the reason holds
        bool needsNonRoot;
    } cases[] = {
        {"bad port number", [] { return ComWrt(9, "x", 1); }, RS232_InvalidPort, "port 9", false},
        {"port not open", [] { return ComRdTerm(3, nullptr, 0, 13); }, RS232_PortNotOpen, "port 3 is not open", false},
        {"missing device", [&] { return OpenComConfig(2, dir.file("none").c_str(), 9600, 0, 8, 1, 512, 512); },
         RS232_CannotOpen, dir.file("none") + ": cannot open", false},
        {"in use by a port", [&] { return OpenComConfig(2, peer.path().c_str(), 9600, 0, 8, 1, 512, 512); },
         RS232_InUse, "in use by port 1", false},
        {"in use by a program", [&] { return OpenComConfig(2, other.path().c_str(), 9600, 0, 8, 1, 512, 512); },
         RS232_InUse, other.path() + ": " + holderShown, false},
        {"no permission", [&] { return OpenComConfig(2, locked.c_str(), 9600, 0, 8, 1, 512, 512); },
         RS232_NoPermission, "Permission denied (only its owner", true},
        {"bad setting", [] { return OpenComConfig(2, "/dev/null", 9600, 7, 8, 1, 512, 512); },
         RS232_InvalidParameter, GetRS232ErrorString(RS232_InvalidParameter), false},
    };
    int lines = 0;
    ASSERT_EQ(InstallComCallback(1, LWRS_RXFLAG, 0, 13, countLines, &lines), 0);
    StderrCapture err;
    for (const Case &c : cases) {
        if (c.needsNonRoot && geteuid() == 0) continue;
        EXPECT_EQ(c.call(), c.code) << c.what;
        EXPECT_EQ(ReturnRS232Err(), c.code) << c.what;
        EXPECT_NE(reason().find(c.reason), std::string::npos) << c.what << ": " << reason();
    }
    // A line longer than the input queue is dropped and counted.
    peer.send(std::string(600, 'z') + "\r0052\r");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ComDroppedLines(1) < 1 && std::chrono::steady_clock::now() < deadline) GetInQLen(1);
    EXPECT_EQ(ComDroppedLines(1), 1);
    char buf[8] = {};
    EXPECT_EQ(ComRdTerm(1, buf, 5, 13), 4);
    EXPECT_EQ(std::string(buf, 4), "0052");
    // The device goes away.
    peer.hangUp();
    EXPECT_EQ(ComRdTerm(1, buf, 5, 13), RS232_DeviceGone);
    EXPECT_NE(reason().find("the device is gone"), std::string::npos) << reason();
    EXPECT_EQ(ComDroppedLines(1), 1);
    EXPECT_EQ(ComDroppedLines(2), RS232_PortNotOpen);
    EXPECT_EQ(ComDroppedLines(0), RS232_InvalidPort);
    EXPECT_EQ(err.restore(), "");
}

// Asked for, the notes go to stderr, one line each.
TEST_F(SerialFaults, DebugNotesOnlyWhenAskedFor) {
    vqtest::TempDir dir;
    std::string missing = dir.file("none");
    for (const char *value : {"", "0", "1"}) {
        vqtest::EnvVar debug("VQ_SERIAL_DEBUG", value);
        StderrCapture err;
        EXPECT_EQ(OpenComConfig(2, missing.c_str(), 9600, 0, 8, 1, 512, 512), RS232_CannotOpen);
        std::string wanted = std::string(value) == "1" ? "serial: " + reason() + "\n" : "";
        EXPECT_EQ(err.restore(), wanted) << "VQ_SERIAL_DEBUG=" << value;
    }
}

}  // namespace
