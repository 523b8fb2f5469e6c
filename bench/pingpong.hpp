// The bare loop vantorctl send is measured against: open a terminal raw,
// then for each node write the frame and read up to the reply's carriage
// return. Used by bench_vantorctl in its own process and by ptypingpong,
// a program of nothing else. And the gateway the benchmarks talk to.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

namespace bench {

constexpr int kNodes = 200;

// Returns the replies read.
inline int pingPong(const char *path) {
    int fd = open(path, O_RDWR | O_NOCTTY);
    if (fd < 0) return 0;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    int replies = 0;
    for (int node = 1; node <= kNodes; ++node) {
        char frame[8];
        std::snprintf(frame, sizeof frame, "%03d2\r", node);
        if (write(fd, frame, 5) != 5) break;
        char c = 0;
        ssize_t n;
        while ((n = read(fd, &c, 1)) == 1 && c != '\r') {}
        if (n != 1) break;
        ++replies;
    }
    close(fd);
    return replies;
}

// The gateway on a pseudo-terminal, played by a thread: answers every
// frame "NNNd\r" with "NNN2\r" until destroyed; with a burst, the frame
// "999B\r" with that many replies at once.
class Gateway {
public:
    explicit Gateway(int burst = 0) : burst_(burst) {
        openpty(&master_, &slave_, nullptr, nullptr, nullptr);
        path_ = ttyname(slave_);
        // Our own end of the terminal stays open, so that the far end never
        // sees a hang-up between two users of the terminal.
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        fcntl(slave_, F_SETFD, FD_CLOEXEC);
        termios t{};
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
        thread_ = std::thread([this] { run(); });
    }
    ~Gateway() {
        stop_ = true;
        thread_.join();
        close(master_);
        close(slave_);
    }
    const std::string &path() const { return path_; }

private:
    void send(const std::string &s) {
        for (size_t done = 0; done < s.size() && !stop_;) {
            ssize_t n = write(master_, s.data() + done, s.size() - done);
            if (n > 0) done += static_cast<size_t>(n);
            else if (n < 0 && errno != EINTR && errno != EAGAIN) return;
        }
    }
    void run() {
        std::string line, burst;
        for (int i = 0; i < burst_; ++i) {
            char reply[8];
            std::snprintf(reply, sizeof reply, "%03d2\r", i % kNodes + 1);
            burst += reply;
        }
        char buf[512];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
            ssize_t n = read(master_, buf, sizeof buf);
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] != '\r') {
                    line += buf[i];
                    continue;
                }
                if (burst_ > 0 && line == "999B") {
                    send(burst);
                } else if (line.size() == 4) {
                    line[3] = '2';
                    send(line + "\r");
                }
                line.clear();
            }
        }
    }

    const int burst_;
    int master_ = -1, slave_ = -1;
    std::string path_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

}  // namespace bench
