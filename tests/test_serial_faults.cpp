// Faults of the serial line below the console: the device vanishing while
// a read or a write waits, and paths that are not terminals.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "ptypeer.hpp"
#include "rs232.h"
#include "rte_test.h"
#include "testutil.hpp"

using vqtest::PtyPeer;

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

TEST(SerialPaths, PathsThatAreNotTerminalsCannotBeOpened) {
    vqtest::TempDir dir;
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string link = dir.file("null-link");
    ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
    for (const std::string &path : {dir.path(), fifo, std::string("/dev/null"), link}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(OpenComConfig(1, path.c_str(), 9600, 0, 8, 1, 512, 512), RS232_CannotOpen) << path;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(path), std::string::npos) << err;
        EXPECT_EQ(ComWrt(1, "x", 1), RS232_PortNotOpen) << path;
    }
}

}  // namespace
