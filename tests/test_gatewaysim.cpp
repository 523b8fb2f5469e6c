// The gateway simulator's link: simulators side by side keep their own
// links, a stale link is taken over, and a simulator removes at its end only
// a link that still leads to its own terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "child.hpp"
#include "ptypeer.hpp"
#include "testutil.hpp"

using namespace vqtest;

namespace {

const std::string kBin = VQ_BIN_DIR;

// Where a link leads, or "" when the path is no link.
std::string target(const std::string &link) {
    char buf[4096];
    ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

bool exists(const std::string &path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// A simulator on `link`, telling on stderr which terminal it serves.
struct Sim {
    Child child;
    std::string link, terminal;
    bool ready = false;
    explicit Sim(const std::string &l) : link(l) {
        child.start({kBin + "/gatewaysim", "--link", link, "--verbose"}, {}, false, true);
    }
    // Waits until it answers (it prints its link) or has ended.
    bool waitReady() {
        ready = child.readLine(10) == link;
        if (ready) {
            std::string line = child.readErrLine(10), head = "gatewaysim: " + link + " -> ";
            if (line.rfind(head, 0) == 0) terminal = line.substr(head.size());
        }
        return ready;
    }
};

// What a console sees on the port at `path`: the reply to one frame, or ""
// when none comes within the deadline.
std::string answerTo(const std::string &path, const std::string &frame) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "";
    termios t {};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    std::string reply;
    if (write(fd, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size())) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (reply.find('\r') == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[64];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) reply.append(buf, static_cast<size_t>(n));
        }
    }
    close(fd);
    return reply;
}

TEST(GatewaySim, ASecondSimulatorKeepsOffTheFirstsLinkAndBothServe) {
    TempDir dir;
    std::string link = dir.file("gateway");
    Sim first(link);
    ASSERT_TRUE(first.waitReady());
    ASSERT_EQ(target(link), first.terminal);

    {
        // Same link: it says who holds it, ends, and leaves the link as it was.
        Sim second(link);
        EXPECT_EQ(second.child.waitExit(10), 1);
        EXPECT_EQ(second.child.readAll(5), "");
        std::string err = second.child.readErrAll(5);
        EXPECT_NE(err.find(link + " leads to the simulator running as pid " + std::to_string(first.child.pid()) + ";"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("--link"), std::string::npos) << err;
    }
    EXPECT_EQ(target(link), first.terminal);
    EXPECT_EQ(answerTo(link, "0052\r"), "0052\r");

    {
        // Another link: both answer, and the second's end takes only its own.
        Sim second(dir.file("second"));
        ASSERT_TRUE(second.waitReady());
        EXPECT_NE(second.terminal, first.terminal);
        EXPECT_EQ(answerTo(second.link, "0073\r"), "0073\r");
        EXPECT_EQ(answerTo(link, "0062\r"), "0062\r");
        vqtest::signalProcess(second.child.pid(), SIGTERM);
        EXPECT_EQ(second.child.waitExit(10), 0);
        EXPECT_FALSE(exists(second.link));
    }
    EXPECT_EQ(target(link), first.terminal);
    EXPECT_EQ(answerTo(link, "0013\r"), "0013\r");

    vqtest::signalProcess(first.child.pid(), SIGTERM);
    EXPECT_EQ(first.child.waitExit(10), 0);
    EXPECT_FALSE(exists(link));
}

// Started without --link, as run-console.sh starts it, a second simulator
// finds the first on the user's default link: it prints no port, ends with
// status 1 and says in one line whose link it is (that one's pid) and how to
// start beside it.
TEST(GatewaySim, OnTheDefaultLinkASecondSimulatorSaysWhoHoldsIt) {
    TempDir runtime;
    ASSERT_EQ(chmod(runtime.path().c_str(), 0700), 0);
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime.path()};
    const std::string link = runtime.path() + "/vantor/gateway";
    Child first;
    ASSERT_TRUE(first.start({kBin + "/gatewaysim"}, env, true));
    ASSERT_EQ(first.readLine(10), link);
    Child second;
    ASSERT_TRUE(second.start({kBin + "/gatewaysim"}, env, false, true));
    EXPECT_EQ(second.waitExit(10), 1);
    EXPECT_EQ(second.readAll(5), "");
    EXPECT_EQ(second.readErrAll(5), "gatewaysim: " + link + " leads to the simulator running as pid " +
                                        std::to_string(first.pid()) + "; it keeps its link. Choose another with --link\n");
    EXPECT_EQ(answerTo(link, "0052\r"), "0052\r");  // the first serves on
    vqtest::signalProcess(first.pid(), SIGTERM);
    EXPECT_EQ(first.waitExit(10), 0);
}

// A link nobody answers behind is taken over, whatever it leads to.
TEST(GatewaySim, AStaleLinkIsReplaced) {
    struct Case {
        const char *what;
        // Makes the stale link; what it returns is kept until the case ends.
        std::shared_ptr<void> (*make)(const std::string &link);
        // The link leads to a terminal that is gone: another program (a test
        // beside this one) may be given its number meanwhile.
        bool targetGone;
    };
    const Case cases[] = {
        {"to nothing",
         [](const std::string &link) {
             EXPECT_EQ(symlink("/nonexistent/pts/9", link.c_str()), 0);
             return std::shared_ptr<void>();
         },
         false},
        {"to the terminal of a simulator killed outright",
         [](const std::string &link) {
             Sim gone(link);
             EXPECT_TRUE(gone.waitReady());
             vqtest::signalProcess(gone.child.pid(), SIGKILL);
             EXPECT_EQ(gone.child.waitExit(10), 128 + SIGKILL);
             EXPECT_TRUE(exists(link));
             return std::shared_ptr<void>();
         },
         true},
        {"to a terminal held open by a program that is no simulator",
         [](const std::string &link) {
             auto peer = std::make_shared<PtyPeer>();
             EXPECT_TRUE(peer->ok());
             int slave = open(peer->path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
             EXPECT_GE(slave, 0);
             EXPECT_EQ(symlink(peer->path().c_str(), link.c_str()), 0);
             return std::shared_ptr<void>(new std::pair<std::shared_ptr<PtyPeer>, int>(peer, slave), [](void *p) {
                 auto *held = static_cast<std::pair<std::shared_ptr<PtyPeer>, int> *>(p);
                 close(held->second);
                 delete held;
             });
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string link = dir.file("gateway");
        std::shared_ptr<void> kept = c.make(link);
        // Its number given to a terminal again, the link leads somewhere
        // live, perhaps to another simulator: no longer this case.
        if (c.targetGone && access(target(link).c_str(), F_OK) == 0) continue;
        Sim sim(link);
        ASSERT_TRUE(sim.waitReady()) << sim.child.readErrAll(5);
        EXPECT_EQ(target(link), sim.terminal);
        EXPECT_EQ(answerTo(link, "0102\r"), "0102\r");
        vqtest::signalProcess(sim.child.pid(), SIGTERM);
        EXPECT_EQ(sim.child.waitExit(10), 0);
        EXPECT_FALSE(exists(link));
    }
}

// Each ending signal removes the link; a link somebody pointed elsewhere
// meanwhile stays as they left it.
TEST(GatewaySim, AtItsEndItRemovesTheLinkOnlyWhileItLeadsToItsTerminal) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        for (bool repointed : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + (repointed ? ", link pointed elsewhere" : ""));
            TempDir dir;
            std::string link = dir.file("gateway");
            Sim sim(link);
            ASSERT_TRUE(sim.waitReady());
            PtyPeer other;
            ASSERT_TRUE(other.ok());
            if (repointed) {
                ASSERT_EQ(unlink(link.c_str()), 0);
                ASSERT_EQ(symlink(other.path().c_str(), link.c_str()), 0);
            }
            vqtest::signalProcess(sim.child.pid(), sig);
            EXPECT_EQ(sim.child.waitExit(10), 0);
            EXPECT_EQ(target(link), repointed ? other.path() : "");
        }
    }
}

// Two simulators started together on a stale link: one takes it, the other
// sees the first one's link and ends; never do both run with one link.
TEST(GatewaySim, SimulatorsStartedTogetherOnAStaleLinkLeaveOneServingIt) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        std::string link = dir.file("gateway");
        ASSERT_EQ(symlink("/nonexistent/pts/9", link.c_str()), 0);
        Sim a(link), b(link);
        bool aReady = a.waitReady(), bReady = b.waitReady();
        ASSERT_NE(aReady, bReady);
        Sim &running = aReady ? a : b, &refused = aReady ? b : a;
        EXPECT_EQ(refused.child.waitExit(10), 1);
        EXPECT_NE(refused.child.readErrAll(5).find("running as pid " + std::to_string(running.child.pid())),
                  std::string::npos);
        EXPECT_EQ(target(link), running.terminal);
        EXPECT_EQ(answerTo(link, "0012\r"), "0012\r");
    }
}

}  // namespace
