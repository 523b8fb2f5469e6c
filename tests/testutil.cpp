/*
 * Gives the tests scratch folders, captured output and helper processes, each undone when its
 * object goes out of scope. A static object points XDG_STATE_HOME at a private folder during
 * static initialisation, so programs started later inherit it. Processes are made with fork and
 * report back over pipes: the lock holder writes one byte once it has tried the lock and lives
 * until its release pipe closes, while a program run is polled for stderr, exit and deadline.
 * execProgram is the child's half of such a run and never returns.
 */
#include "testutil.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "rte_test.h"

namespace vqtest {

namespace {

// The user's state (the addresses used before) of each test program, and
// of the programs it runs, lives in a folder of its own: tests beside each
// other never see one another's, and none writes into the home folder. A
// test that wants its own sets XDG_STATE_HOME itself.
struct OwnStateFolder {
    std::string path;
    pid_t owner = getpid();
    OwnStateFolder() {
        char tmpl[] = "/tmp/vqstate.XXXXXX";
        if (mkdtemp(tmpl)) {
            path = tmpl;
            setenv("XDG_STATE_HOME", tmpl, 1);
        }
    }
    ~OwnStateFolder() {
        std::error_code ec;
        // Not from a forked child that ends normally.
        if (!path.empty() && getpid() == owner) std::filesystem::remove_all(path, ec);
    }
} g_ownState;

}  // namespace

TempDir::TempDir() {
    const char *base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vqtest.XXXXXX";
    char *p = mkdtemp(tmpl.data());
    // The /tmp fallback doubles as the mark of a failed mkdtemp, and the destructor must leave
    // that path alone.
    path_ = p ? p : "/tmp";
}

TempDir::~TempDir() {
    std::error_code ec;
    if (path_ != "/tmp") std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string &name, const std::string &content) const {
    std::string p = file(name);
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the path is returned.
    std::ofstream(p, std::ios::binary) << content;
    return p;
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

StderrCapture::StderrCapture() : file_(std::tmpfile()) {
    // Text still buffered from before the capture must go to the old descriptor, not into the
    // file.
    std::fflush(stderr);
    saved_ = dup(2);
    dup2(fileno(file_), 2);
}

StderrCapture::~StderrCapture() {
    restore();
    std::fclose(file_);
}

std::string StderrCapture::text() const {
    std::fflush(stderr);
    std::string out;
    char buf[4096];
    ssize_t n;
    // Descriptor 2 shares its file offset with file_. pread leaves that offset alone, so later
    // writes still land at the end.
    for (off_t at = 0; (n = pread(fileno(file_), buf, sizeof buf, at)) > 0; at += n) out.append(buf, static_cast<size_t>(n));
    return out;
}

std::string StderrCapture::restore() {
    // A saved_ of -1 means descriptor 2 is already back, so a second call, such as the
    // destructor's, only reads the text again.
    if (saved_ >= 0) {
        std::fflush(stderr);
        dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    return text();
}

DeviceHolder::DeviceHolder(const std::string &device, const char *name) {
    int ready[2];
    // Close-on-exec keeps programs started meanwhile from inheriting the release pipe's write end,
    // which would hold off the end of file the child waits for.
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release_, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        // Only system calls from here: the test may run threads. Of the
        // test's descriptors it keeps only its pipes: a pseudo-terminal's
        // far end kept open here would keep that line up.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != ready[1] && fd != release_[0]) ::close(fd);
        prctl(PR_SET_NAME, name);
        int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
        char ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
        if (::write(ready[1], &ok, 1) != 1) _exit(1);
        char c;
        // Blocks until the parent closes its end; exiting then drops the lock.
        while (::read(release_[0], &c, 1) > 0) {}
        _exit(0);
    }
    ::close(ready[1]);
    ::close(release_[0]);
    char ok = 0;
    // Waits for the child's verdict, so the lock is settled when the constructor returns. A child
    // that died early gives end of file and held_ stays false.
    held_ = pid_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == '1';
    ::close(ready[0]);
}

DeviceHolder::~DeviceHolder() {
    ::close(release_[1]);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

std::vector<PopupSeen> popups() {
    std::vector<PopupSeen> out;
    for (int i = 0; i < HL_PopupCount(); ++i) {
        int kind;
        char title[1024], text[4096];
        HL_GetPopup(i, &kind, title, sizeof title, text, sizeof text, nullptr);
        out.push_back({kind, title, text});
    }
    return out;
}

namespace {
// Whether the process catches the signal (SigCgt in /proc/PID/status).
bool catches(pid_t pid, int sig) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("SigCgt:", 0) == 0) {
            // The mask is hexadecimal with signal n at bit n-1: SIGTERM, 15, is bit 14, or 0x4000.
            unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return mask & (1ULL << (sig - 1));
        }
    return false;
}
}  // namespace

void execProgram(const std::vector<std::string> &argv, const std::vector<std::string> &env, bool searchPath) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    // Ignored signals stay ignored across exec, hence the explicit reset. The calls for SIGKILL
    // and SIGSTOP fail harmlessly.
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    // putenv keeps the pointer rather than a copy, so the strings must live until exec.
    for (auto &e : env) putenv(const_cast<char *>(e.c_str()));
    std::vector<char *> args;
    for (auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    if (searchPath) execvp(args[0], args.data());
    else execv(args[0], args.data());
    // _exit skips the destructors and stdio buffers inherited from the test process.
    _exit(127);
}

RunResult runProgram(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                     double timeoutSeconds, int signalWhenReady) {
    int errPipe[2], execPipe[2];
    if (pipe(errPipe) != 0) return {-1, "pipe failed"};
    if (pipe2(execPipe, O_CLOEXEC) != 0) return {-1, "pipe failed"};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(errPipe[1], 2);
        close(errPipe[0]);
        close(errPipe[1]);
        close(execPipe[0]);
        execProgram(argv, env);
    }
    close(errPipe[1]);
    // The exec pipe closes when execv succeeds (or the child ends): only then
    // is a caught signal the program's own handler.
    close(execPipe[1]);
    char ignored;
    while (read(execPipe[0], &ignored, 1) < 0 && errno == EINTR) {
    }
    close(execPipe[0]);
    // Without this the drain loop would block on a quiet program, and neither its exit nor the
    // deadline would be noticed.
    fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
    std::string err;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        char buf[4096];
        ssize_t n;
        while ((n = read(errPipe[0], buf, sizeof buf)) > 0) err.append(buf, n);
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (signalWhenReady && catches(pid, signalWhenReady)) {
            vqtest::signalProcess(pid, signalWhenReady);
            // Cleared so that the signal is sent only once.
            signalWhenReady = 0;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            vqtest::signalProcess(pid, SIGKILL);
            waitpid(pid, &status, 0);
            err += "\n(killed after the time limit)";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Picks up what the program wrote between the last drain and its end.
    char buf[4096];
    ssize_t n;
    while ((n = read(errPipe[0], buf, sizeof buf)) > 0) err.append(buf, n);
    close(errPipe[0]);
    // An exit status of 3 stays 3; death by SIGKILL, 9, gives 137, also after the time limit.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {code, err};
}

}  // namespace vqtest
