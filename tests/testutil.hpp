// Helpers shared by the tests: temporary directories, files, popups.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// A callback that a resource file names: bound by name, so it must be a
// visible C symbol of the test program.
#define VQTEST_CALLBACK extern "C" __attribute__((visibility("default")))

namespace vqtest {

// Sends `sig` to one process. A pid that names no single process (0, -1 or
// below, as the record of a child that has ended or never started holds)
// is refused: kill(2) would take it for a process group, or, for -1 and a
// test run as root, every process of the machine.
inline int signalProcess(pid_t pid, int sig) {
    if (pid <= 0) {
        errno = ESRCH;
        return -1;
    }
    return ::kill(pid, sig);
}

// A fresh directory under $TMPDIR, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    std::string write(const std::string &name, const std::string &content) const;

private:
    std::string path_;
};

std::string readFile(const std::string &path);

// An environment variable set for a scope; its former value (or its
// absence) comes back at the end.
class EnvVar {
public:
    EnvVar(const char *name, const char *value) : name_(name) {
        const char *old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvVar() {
        if (had_) setenv(name_.c_str(), old_.c_str(), 1);
        else unsetenv(name_.c_str());
    }
    EnvVar(const EnvVar &) = delete;
    EnvVar &operator=(const EnvVar &) = delete;

private:
    std::string name_, old_;
    bool had_ = false;
};

// Everything written to file descriptor 2 while it lives (stdio's stderr
// included), kept in a temporary file.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;
    // What has been written so far; capturing goes on.
    std::string text() const;
    // Gives descriptor 2 back; what was written.
    std::string restore();

private:
    std::FILE *file_;
    int saved_ = -1;
};

// Another program holding a device as a lock holder does (an exclusive
// flock), under the process name `name`, until the end of the scope.
class DeviceHolder {
public:
    DeviceHolder(const std::string &device, const char *name);
    ~DeviceHolder();
    DeviceHolder(const DeviceHolder &) = delete;
    DeviceHolder &operator=(const DeviceHolder &) = delete;
    bool held() const { return held_; }
    pid_t pid() const { return pid_; }

private:
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool held_ = false;
};

struct PopupSeen {
    int kind;
    std::string title;
    std::string text;
};
// Every popup the engine has shown since the last HL_ClearPopups.
std::vector<PopupSeen> popups();

// Runs a program with arguments and environment additions; returns its exit
// status (128 + signal when killed) and what it wrote to stderr.
struct RunResult {
    int status;
    std::string err;
};
// With signalWhenReady, the signal is sent once the program has installed its
// handler for it (so it is in its event loop), and the result follows.
RunResult runProgram(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                     double timeoutSeconds = 20, int signalWhenReady = 0);

// In a child just forked: default handlers and an open signal mask (those
// of the tests that ran before in this process must not catch or hold a
// signal meant for the program), standard input from /dev/null, the
// environment additions, then the program (argv[0] looked up in PATH with
// searchPath). Ends with 127 when it cannot be started.
[[noreturn]] void execProgram(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                              bool searchPath = false);

}  // namespace vqtest
