// Serial tests: a pseudo-terminal whose far end the test holds, and a
// script of steps run by the engine's loop (each step waits for its
// condition, then acts), so that popups, callbacks and the peer interleave
// as they would for an operator.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "rte.h"
#include "rte_test.h"

namespace vqtest {

// The test's end of a pseudo-terminal: the program under test opens `path`.
class PtyPeer {
public:
    PtyPeer() {
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, nullptr, nullptr) == 0) {
            path_ = ttyname(slave);
            // Nobody keeps the far side open but the program under test.
            ::close(slave);
            fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
            // A program the test starts must not keep the line up.
            fcntl(master_, F_SETFD, FD_CLOEXEC);
        }
    }
    ~PtyPeer() { hangUp(); }
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;

    bool ok() const { return master_ >= 0; }
    const std::string &path() const { return path_; }
    int fd() const { return master_; }

    void send(const std::string &bytes) const {
        ssize_t n = ::write(master_, bytes.data(), bytes.size());
        EXPECT_EQ(n, static_cast<ssize_t>(bytes.size()));
    }
    // Everything that has arrived so far, added to what was taken before.
    const std::string &received() {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(master_, buf, sizeof buf)) > 0) got_.append(buf, static_cast<size_t>(n));
        return got_;
    }
    // Waits (for the bytes, at most `seconds`) until `count` bytes are in.
    const std::string &receive(size_t count, double seconds = 10) {
        auto end = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
        while (received().size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{master_, POLLIN, 0};
            poll(&p, 1, 50);
        }
        return got_;
    }
    void forget() { got_.clear(); }
    // The terminal's end raw, as a gateway's line is, before anyone opens
    // it: what the peer writes meanwhile is neither echoed nor changed.
    bool makeRaw() const {
        int slave = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
        if (slave < 0) return false;
        termios t {};
        bool ok = tcgetattr(slave, &t) == 0;
        cfmakeraw(&t);
        ok = ok && tcsetattr(slave, TCSANOW, &t) == 0;
        ::close(slave);
        return ok;
    }
    // The device goes away, as an unplugged adapter does.
    void hangUp() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string path_;
    std::string got_;
};

// Steps run on the loop, one at a time, each when its condition holds. The
// script quits the loop after its last step, or fails at its deadline.
class Script {
public:
    using Check = std::function<bool()>;
    using Act = std::function<void()>;

    Script &then(std::string name, Check until, Act act) {
        steps_.push_back({std::move(name), std::move(until), std::move(act)});
        return *this;
    }
    Script &then(std::string name, Act act) {
        return then(std::move(name), [] { return true; }, std::move(act));
    }

    // Registers the script; the caller then runs the loop (RunUserInterface,
    // or a program's main).
    void start(double seconds = 30) {
        deadline_ = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
        current() = this;
        HL_WhenIdle(&Script::tick, nullptr);
    }
    ~Script() {
        if (current() == this) current() = nullptr;
    }
    bool run(double seconds = 30) {
        start(seconds);
        RunUserInterface();
        return finished();
    }
    bool finished() const { return !failed_ && at_ == steps_.size(); }
    bool failed() const { return failed_; }

private:
    struct Step {
        std::string name;
        Check until;
        Act act;
    };

    // The running script. A loop that ended another way (a quit command)
    // leaves the script's last wake-up behind; it then finds nobody.
    static Script *&current() {
        static Script *s = nullptr;
        return s;
    }
    static void tick(void *) {
        if (Script *s = current()) s->advance();
    }

    void advance() {
        if (at_ == steps_.size() || failed_) {
            current() = nullptr;
            QuitUserInterface(0);
            return;
        }
        if (std::chrono::steady_clock::now() > deadline_) {
            ADD_FAILURE() << "script stopped waiting at step \"" << steps_[at_].name << "\"";
            failed_ = true;
            current() = nullptr;
            HL_HoldPopups(0);
            QuitUserInterface(0);
            return;
        }
        // Registered before acting: an act may open a popup, whose loop
        // must keep the script going.
        HL_WhenIdle(&Script::tick, nullptr);
        if (!steps_[at_].until()) return;
        Step &s = steps_[at_++];
        s.act();
    }

    std::vector<Step> steps_;
    size_t at_ = 0;
    bool failed_ = false;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace vqtest
