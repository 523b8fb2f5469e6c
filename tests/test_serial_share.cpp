// A port this program holds, shared with the same user's other programs:
// vantorctl run beside an open port goes through it.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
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

// The resident set of a process, in bytes (0 when it cannot be read).
size_t residentBytes(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
    return 0;
}

// Reads what has arrived on a non-blocking descriptor into `into`; false
// when it has ended.
bool drain(int fd, std::string &into) {
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) into.append(buf, static_cast<size_t>(n));
        else return n < 0 && errno == EAGAIN;
    }
}

// Writes what the descriptor takes now of `bytes` from `at`; the count.
size_t offer(int fd, const std::string &bytes, size_t at) {
    ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// The user's runtime folder and a gateway's line, for a holder and sharers.
class ShareLine : public ::testing::Test {
protected:
    std::vector<std::string> env() const { return {"XDG_RUNTIME_DIR=" + runtime.path()}; }

    // A sharer's connection of its own (this process is not the holder's
    // process, or counts as another): the socket the holder serves the
    // port on, once it does (within `seconds`), non-blocking; -1 if never.
    int connectSharer(double seconds = 20) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        do {
            std::string folder = runtime.path() + "/vantor";
            if (DIR *d = opendir(folder.c_str())) {
                std::string path;
                while (dirent *e = readdir(d))
                    if (std::strncmp(e->d_name, "share-", 6) == 0) path = folder + "/" + e->d_name;
                closedir(d);
                sockaddr_un a {};
                a.sun_family = AF_UNIX;
                int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (!path.empty() && path.size() < sizeof a.sun_path) {
                    std::memcpy(a.sun_path, path.c_str(), path.size());
                    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
                        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
                        sharers.push_back(fd);
                        return fd;
                    }
                }
                ::close(fd);
            }
            ProcessSystemEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < end);
        return -1;
    }
    void TearDown() override {
        for (int fd : sharers) ::close(fd);
    }

    TempDir runtime;
    EnvVar runtimeDir{"XDG_RUNTIME_DIR", runtime.path().c_str()};
    PtyPeer peer;
    std::vector<int> sharers;
};

// This process holds the port.
class SerialShare : public ShareLine {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.ok());
        g_notes.clear();
        ASSERT_EQ(OpenComConfig(1, peer.path().c_str(), 9600, 0, 8, 1, 512, 512), 0);
        ASSERT_EQ(InstallComShareCallback(1, noteShared, nullptr), 0);
    }
    void TearDown() override {
        CloseCom(1);
        ShareLine::TearDown();
    }

    // A whole line the holder received, without its carriage return.
    std::string holderLine() {
        char buf[64] = "";
        SetComTime(1, 0);
        int n = ComRdTerm(1, buf, sizeof buf - 1, '\r');
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
    }
};

// Another program holds the port: vantorctl listen.
using SharedByListen = ShareLine;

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

// A device that takes nothing, two sharers that write as fast as they
// can: the holder stops reading them once a few lines of each wait, so
// their writes stall, what it keeps stays small, and when the device takes
// again every line goes, whole and in its sharer's order, the two in turn.
TEST_F(SerialShare, SharersAreHeldBackWhileTheDeviceTakesNothing) {
    ASSERT_EQ(InstallComShareCallback(1, nullptr, nullptr), 0);
    int a = connectSharer(), b = connectSharer();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    auto lines = [](char tag) {
        std::string all;
        char line[64];
        for (int i = 0; i < 300000; ++i) all.append(line, std::snprintf(line, sizeof line, "%c%06d%050d\r", tag, i, 0));
        return all;
    };
    const std::string fromA = lines('A'), fromB = lines('B');  // 18 MB each
    size_t rssBefore = residentBytes(getpid());
    size_t sentA = 0, sentB = 0;
    size_t largestOutQueue = 0;
    // Until neither may write for 200 turns of the loop running (or all
    // went: the holder never held them back).
    for (int stalled = 0; stalled < 200 && (sentA < fromA.size() || sentB < fromB.size());) {
        size_t na = offer(a, fromA, sentA), nb = offer(b, fromB, sentB);
        sentA += na;
        sentB += nb;
        stalled = na + nb == 0 ? stalled + 1 : 0;
        ProcessSystemEvents();
        largestOutQueue = std::max(largestOutQueue, static_cast<size_t>(std::max(GetOutQLen(1), 0)));
        pollfd p[2] = {{a, POLLOUT, 0}, {b, POLLOUT, 0}};
        poll(p, 2, 1);
    }
    size_t grown = residentBytes(getpid()) - std::min(rssBefore, residentBytes(getpid()));
    EXPECT_LT(sentA + sentB, 4u << 20) << "the holder took every line the device did not";
    EXPECT_LT(grown, 4u << 20);
    EXPECT_LE(largestOutQueue, 4097u);

    // The device takes again: every whole line written arrives.
    sentA = fromA.rfind('\r', sentA - 1) + 1;
    sentB = fromB.rfind('\r', sentB - 1) + 1;
    std::string got;
    ASSERT_TRUE(pump([&] {
        drain(peer.fd(), got);
        return got.size() >= sentA + sentB;
    }, 60)) << got.size() << " of " << sentA + sentB;
    EXPECT_EQ(got.size(), sentA + sentB);
    std::string gotA, gotB;
    size_t firstA = 0, firstB = 0, at = 0;
    for (size_t end; (end = got.find('\r', at)) != std::string::npos; at = end + 1) {
        std::string line = got.substr(at, end - at + 1);
        ASSERT_EQ(line.size(), 58u) << line;
        (line[0] == 'A' ? gotA : gotB) += line;
        if (at < 1000 * 58) ++(line[0] == 'A' ? firstA : firstB);
    }
    EXPECT_EQ(gotA, fromA.substr(0, sentA));
    EXPECT_EQ(gotB, fromB.substr(0, sentB));
    // Both wrote all along: the device had lines of each in turn.
    EXPECT_GT(firstA, 250u);
    EXPECT_GT(firstB, 250u);
}

// A holder that waits on its port without running its loop (as vantorctl
// listen does) still relays a sharer's lines; those waiting to be told to
// its share callback stop at 256, the rest go untold.
TEST_F(SerialShare, LinesWaitingForTheShareCallbackAreBounded) {
    int fd = connectSharer();
    ASSERT_GE(fd, 0);
    std::string frames;
    for (int i = 0; i < 1000; ++i) frames += "0012\r";
    ASSERT_EQ(::send(fd, frames.data(), frames.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frames.size()));
    SetComTime(1, 0.05);
    char buf[16];
    for (int i = 0; i < 2000 && peer.received().size() < frames.size(); ++i) ComRdTerm(1, buf, sizeof buf, '\r');
    EXPECT_EQ(peer.received(), frames);
    EXPECT_TRUE(g_notes.empty());
    ASSERT_TRUE(pump([&] { return g_notes.size() >= 256; }));
    ProcessSystemEvents();
    EXPECT_EQ(g_notes.size(), 256u);
}

// vantorctl listen holds the port and a sharer's frames go through it: it
// keeps nothing of them (it has no use for the lines sharers sent).
TEST_F(SharedByListen, TheHolderKeepsNothingOfWhatItRelays) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer holds freed memory back (its quarantine): "
                    "the holder's resident memory tells nothing of what it keeps";
#endif
    ASSERT_TRUE(peer.ok());
    Child listen;
    ASSERT_TRUE(listen.start({kBin + "/vantorctl", "listen", "--port", peer.path()}, env(), true));
    int fd = connectSharer();
    ASSERT_GE(fd, 0);
    std::string frames;
    for (int i = 0; i < 1000; ++i) frames += "0012\r";
    // Frames through the holder to the device, a thousand at a time.
    auto relay = [&](int thousands) {
        std::string got;
        size_t sent = 0, total = frames.size() * static_cast<size_t>(thousands);
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (got.size() < total && std::chrono::steady_clock::now() < end) {
            if (sent < total) sent += offer(fd, frames, sent % frames.size());
            pollfd p[2] = {{peer.fd(), POLLIN, 0}, {fd, static_cast<short>(sent < total ? POLLOUT : 0), 0}};
            poll(p, 2, 100);
            if (!drain(peer.fd(), got)) break;
        }
        EXPECT_EQ(got.size(), total) << sent;
        return got.size() == total && got.find_first_not_of("0012\r") == std::string::npos;
    };
    ASSERT_TRUE(relay(20));
    size_t before = residentBytes(listen.pid());
    ASSERT_TRUE(relay(200));
    size_t after = residentBytes(listen.pid());
    ASSERT_GT(before, 0u);
    EXPECT_LT(after, before + (2u << 20)) << before << " -> " << after;
}

// The gateway's line never rests (vantorctl listen always finds a line to
// read): a sharer's frame still goes out at the holder's next read, long
// before a megabyte more of input has come.
TEST_F(SharedByListen, ASharersFrameGoesOutWhileTheLineFloodsTheHolder) {
    ASSERT_TRUE(peer.ok());
    Child listen;
    ASSERT_TRUE(listen.start({"sh", "-c", "exec \"$0\" listen --port \"$1\" >/dev/null", kBin + "/vantorctl",
                              peer.path()},
                             env(), true));
    int fd = connectSharer();
    ASSERT_GE(fd, 0);
    std::string flood;
    for (int i = 0; i < 4096; ++i) flood += "9993\r";
    std::string got, relayed;
    size_t at = 0, flooded = 0, floodedAtFrame = 0;
    bool sent = false;
    while (got.find("0012\r") == std::string::npos && flooded < floodedAtFrame + (16u << 20)) {
        ssize_t n = ::write(peer.fd(), flood.data() + at, flood.size() - at);
        if (n > 0) {
            at = (at + static_cast<size_t>(n)) % flood.size();
            flooded += static_cast<size_t>(n);
        }
        // The frame goes once the line is busy.
        if (!sent && flooded >= (256u << 10)) {
            ASSERT_EQ(::send(fd, "0012\r", 5, MSG_NOSIGNAL), 5);
            sent = true;
            floodedAtFrame = flooded;
        }
        ASSERT_TRUE(drain(peer.fd(), got));
        drain(fd, relayed);
        relayed.clear();
        pollfd p{peer.fd(), POLLOUT, 0};
        poll(&p, 1, 100);
    }
    ASSERT_NE(got.find("0012\r"), std::string::npos);
    EXPECT_LT(flooded - floodedAtFrame, 1u << 20);
    EXPECT_EQ(got, "0012\r");
}

}  // namespace
