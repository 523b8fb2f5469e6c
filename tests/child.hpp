// Programs run beside a test: their output read line by line, each wait
// with a deadline.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testutil.hpp"

namespace vqtest {

// Lines from a pipe, each waited for with a deadline.
class LineReader {
public:
    explicit LineReader(int fd = -1) : fd_(fd) {}
    ~LineReader() { close(); }
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;
    void reset(int fd) {
        close();
        fd_ = fd;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        pending_.clear();
    }
    // The next line, or "" at the deadline or the pipe's end.
    std::string readLine(double seconds = 20) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (pending_.find('\n') == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || fd_ < 0) return "";
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[256];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) return "";
            pending_.append(buf, n);
        }
        std::string line = pending_.substr(0, pending_.find('\n'));
        pending_.erase(0, line.size() + 1);
        return line;
    }

    // Everything up to the pipe's end, or what came by the deadline.
    std::string readAll(double seconds) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (fd_ >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[65536];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            pending_.append(buf, n);
        }
        std::string all;
        all.swap(pending_);
        return all;
    }

private:
    int fd_;
    std::string pending_;
};

// A program running beside the test, its stdout on a pipe (and its stderr
// on another when asked).
class Child {
public:
    Child() = default;
    ~Child() { stop(); }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // Starts argv[0] (looked up in PATH) with these additions to the
    // environment; `quiet` sends its stderr to /dev/null, `captureErr` to a
    // pipe read by readErrLine and readErrAll.
    bool start(const std::vector<std::string> &argv, const std::vector<std::string> &env, bool quiet = false,
               bool captureErr = false) {
        int out[2], err[2] = {-1, -1};
        if (pipe2(out, O_CLOEXEC) != 0) return false;
        if (captureErr && pipe2(err, O_CLOEXEC) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            if (quiet) dup2(open("/dev/null", O_WRONLY), 2);
            if (captureErr) dup2(err[1], 2);
            vqtest::execProgram(argv, env, true);
        }
        ::close(out[1]);
        out_.reset(out[0]);
        if (captureErr) {
            ::close(err[1]);
            err_.reset(err[0]);
        }
        return pid_ > 0;
    }
    pid_t pid() const { return pid_; }
    // The next line of its stdout, or "" at the deadline or its end.
    std::string readLine(double seconds = 20) { return out_.readLine(seconds); }
    std::string readAll(double seconds = 20) { return out_.readAll(seconds); }
    std::string readErrLine(double seconds = 20) { return err_.readLine(seconds); }
    std::string readErrAll(double seconds = 20) { return err_.readAll(seconds); }
    // Its exit status once it has ended by itself within the deadline; -1 if not.
    int waitExit(double seconds = 20) {
        int status = -1;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            int st;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status;
    }
    void stop() {
        if (pid_ > 0) {
            vqtest::signalProcess(pid_, SIGTERM);
            if (waitExit(5) < 0 && pid_ > 0) {
                vqtest::signalProcess(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
            pid_ = -1;
        }
        out_.close();
        err_.close();
    }

private:
    pid_t pid_ = -1;
    LineReader out_, err_;
};

}  // namespace vqtest
