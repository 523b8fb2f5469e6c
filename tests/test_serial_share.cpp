// A port this program holds, shared with the same user's other programs:
// vantorctl run beside an open port goes through it.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "child.hpp"
#include "ptypeer.hpp"
#include "rs232.h"
#include "rte.h"
#include "testutil.hpp"

using namespace vqtest;

namespace {

const std::string kBin = VQ_BIN_DIR;

// Runs the loop until `done` holds, at most `seconds`.
bool pump(const std::function<bool()> &done, double seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        ProcessSystemEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct Note {
    std::string line, sender;
};
std::vector<Note> g_notes;
void noteShared(int, const char *line, int count, const char *sender, void *) {
    g_notes.push_back({std::string(line, static_cast<size_t>(count)), sender});
}

class SerialShare : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.ok());
        g_notes.clear();
        ASSERT_EQ(OpenComConfig(1, peer.path().c_str(), 9600, 0, 8, 1, 512, 512), 0);
        ASSERT_EQ(InstallComShareCallback(1, noteShared, nullptr), 0);
    }
    void TearDown() override { CloseCom(1); }

    // A whole line the holder received, without its carriage return.
    std::string holderLine() {
        char buf[64] = "";
        SetComTime(1, 0);
        int n = ComRdTerm(1, buf, sizeof buf - 1, '\r');
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
    }

    TempDir runtime;
    EnvVar runtimeDir{"XDG_RUNTIME_DIR", runtime.path().c_str()};
    PtyPeer peer;
};

TEST_F(SerialShare, ASharersFrameGoesThroughTheHolderAndBothSeeTheReply) {
    Child c;
    ASSERT_TRUE(c.start({kBin + "/vantorctl", "send", "--port", peer.path(), "--on", "1", "--timeout", "20"},
                        {"XDG_RUNTIME_DIR=" + runtime.path()}, false, true));
    pid_t pid = c.pid();
    ASSERT_TRUE(pump([&] { return peer.received() == "0012\r"; })) << peer.received();
    peer.send("0012\r");
    std::string holder;
    ASSERT_TRUE(pump([&] { return !(holder = holderLine()).empty(); }));
    EXPECT_EQ(holder, "0012");
    std::string out = c.readAll(20), err = c.readErrAll(5);
    EXPECT_EQ(out, "001 on\n") << err;
    EXPECT_EQ(c.waitExit(10), 0) << err;
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_EQ(g_notes[0].line, "0012\r");
    EXPECT_EQ(g_notes[0].sender, "vantorctl, pid " + std::to_string(pid));
}

TEST_F(SerialShare, TheHoldersAndASharersFramesNeverMix) {
    Child c;
    ASSERT_TRUE(c.start({kBin + "/vantorctl", "send", "--port", peer.path(), "--off", "1-40", "--timeout", "0.01"},
                        {"XDG_RUNTIME_DIR=" + runtime.path()}, false, true));
    // The holder writes its own frames meanwhile, one a loop turn.
    std::string ours;
    bool done = pump(
        [&] {
            if (ours.size() < 200 * 5) {
                char frame[8];
                std::snprintf(frame, sizeof frame, "%03zu2\r", ours.size() / 5 % 200 + 1);
                EXPECT_EQ(ComWrt(1, frame, 5), 5);
                ours += frame;
            }
            return ours.size() >= 200 * 5 && peer.received().size() >= 240 * 5;
        },
        60);
    c.waitExit(30);
    ASSERT_TRUE(done) << peer.received().size();
    std::string all = peer.received();
    EXPECT_TRUE(std::regex_match(all, std::regex("(\\d{3}[23]\\r)*"))) << all;
    EXPECT_EQ(g_notes.size(), 40u);
}

TEST_F(SerialShare, TheHolderLettingGoEndsTheSharerWithTheReason) {
    Child c;
    ASSERT_TRUE(c.start({kBin + "/vantorctl", "send", "--port", peer.path(), "--on", "1-3", "--timeout", "30"},
                        {"XDG_RUNTIME_DIR=" + runtime.path()}, false, true));
    ASSERT_TRUE(pump([&] { return peer.received() == "0012\r"; }));
    CloseCom(1);
    EXPECT_EQ(c.readAll(20), "001 no reply\n002 not sent\n003 not sent\n");
    std::string err = c.readErrAll(5);
    EXPECT_EQ(c.waitExit(10), 2) << err;
    EXPECT_NE(err.find("pid " + std::to_string(getpid())), std::string::npos) << err;
}

TEST_F(SerialShare, AnotherUserIsRefusedAsBefore) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a program as another user";
    ASSERT_EQ(chmod(peer.path().c_str(), 0666), 0);
    TempDir theirs;
    ASSERT_EQ(chmod(theirs.path().c_str(), 0777), 0);
    Child c;
    ASSERT_TRUE(c.start({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", kBin + "/vantorctl", "send",
                         "--port", peer.path(), "--on", "1", "--timeout", "1"},
                        {"XDG_RUNTIME_DIR=", "TMPDIR=" + theirs.path()}, false, true));
    std::string err = c.readErrAll(20);
    EXPECT_EQ(c.waitExit(10), 2) << err;
    EXPECT_NE(err.find("PID " + std::to_string(getpid())), std::string::npos) << err;
    EXPECT_NE(err.find("(code -4)"), std::string::npos) << err;
    EXPECT_EQ(peer.received(), "");
}

}  // namespace
