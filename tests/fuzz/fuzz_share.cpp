// The two streams of a shared port. The holder is port 1 of this program,
// on a pseudo-terminal, with sharers connected to its socket as another
// program of the user would be; the sharer is port 2, on a terminal held
// by a stand-in holder (a socket that another process made listen, so that
// the port takes it for another program's). The input is
// - what a sharer writes: every whole line of up to 4096 bytes goes to the
//   device whole and in order, up to the first longer line (the sharer is
//   let go there); a line the sharer left unfinished does not go; the
//   device's queue never holds more than one batch of lines;
// - what the device sends: a sharer's socket gets every byte as it came;
// - what a holder sends to a sharer's port: its lines are read back whole,
//   and what the sharer writes reaches the holder as written.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "rs232.h"
#include "rte.h"

namespace {

constexpr int kPort = 1;
constexpr int kSharerPort = 2;
constexpr size_t kLongestLine = 4096;
constexpr size_t kLargestBatch = kLongestLine + 1;
constexpr int kIdleTurns = 20000;  // turns without progress: the holder stalled

class Holder {
public:
    Holder() {
        char dir[] = "/tmp/fuzz-share-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        runtime_ = dir;
        setenv("XDG_RUNTIME_DIR", dir, 1);
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
        std::string path = ttyname(slave);
        ::close(slave);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        if (OpenComConfig(kPort, path.c_str(), 115200, 0, 8, 1, 512, 512) != 0) std::abort();
        std::string folder = runtime_ + "/vantor";
        if (DIR *d = opendir(folder.c_str())) {
            while (dirent *e = readdir(d))
                if (std::strncmp(e->d_name, "share-", 6) == 0) socket_ = folder + "/" + e->d_name;
            closedir(d);
        }
        if (socket_.empty()) std::abort();
        openSharerPort(folder);
        std::atexit([] {
            CloseCom(kPort);
            CloseCom(kSharerPort);
            std::string folder = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/vantor";
            if (DIR *d = opendir(folder.c_str())) {
                while (dirent *e = readdir(d))
                    if (e->d_name[0] != '.') unlink((folder + "/" + e->d_name).c_str());
                closedir(d);
            }
            rmdir(folder.c_str());
            rmdir(std::getenv("XDG_RUNTIME_DIR"));
        });
    }

    // A new sharer's connection, non-blocking.
    int connectSharer() const {
        sockaddr_un a {};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, socket_.c_str(), socket_.size() + 1);
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) std::abort();
        return fd;
    }

    // One turn: the loop runs, the holder reads its own input (so that it
    // keeps reading the line), what the device got is added to `device`.
    // False when nothing moved.
    bool turn(std::string &device) {
        size_t before = device.size();
        pollfd p {master_, POLLIN, 0};
        poll(&p, 1, 1);
        ProcessSystemEvents();
        if (GetOutQLen(kPort) > static_cast<int>(kLargestBatch)) std::abort();
        SetComTime(kPort, 0);
        char buf[512];
        bool moved = false;
        for (int i = 0; i < 64 && ComRdTerm(kPort, buf, sizeof buf, 13) >= 0; ++i) moved = true;
        ssize_t n;
        while ((n = ::read(master_, buf, sizeof buf)) > 0) device.append(buf, static_cast<size_t>(n));
        return moved || device.size() != before;
    }
    int master() const { return master_; }
    // The stand-in holder's end of port 2's connection.
    int standIn() const { return standIn_; }

private:
    // Port 2 on a second terminal, which another program seems to hold:
    // the terminal is locked, and its socket (where the port, held here,
    // served it) listens in a child's name.
    void openSharerPort(const std::string &folder) {
        int master = -1, slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
        std::string path = ttyname(slave);
        ::close(slave);
        if (OpenComConfig(kSharerPort, path.c_str(), 115200, 0, 8, 1, 512, 512) != 0) std::abort();
        std::string theirs;
        if (DIR *d = opendir(folder.c_str())) {
            while (dirent *e = readdir(d))
                if (std::strncmp(e->d_name, "share-", 6) == 0 && folder + "/" + e->d_name != socket_)
                    theirs = folder + "/" + e->d_name;
            closedir(d);
        }
        CloseCom(kSharerPort);
        int lock = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (theirs.empty() || lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) std::abort();
        sockaddr_un a {};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, theirs.c_str(), theirs.size() + 1);
        int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) std::abort();
        // The peer's credentials are those of the process that listened.
        pid_t child = fork();
        if (child == 0) _exit(listen(listener, 1) == 0 ? 0 : 1);
        int status = -1;
        if (child < 0 || waitpid(child, &status, 0) != child || status != 0) std::abort();
        if (OpenComConfig(kSharerPort, path.c_str(), 115200, 0, 8, 1, 512, 512) != 0) std::abort();
        char holder[128] = "";
        if (GetComHolder(kSharerPort, holder, sizeof holder) != 1) std::abort();
        standIn_ = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (standIn_ < 0) std::abort();
        ::close(listener);
    }

    std::string runtime_, socket_;
    int master_ = -1;
    int standIn_ = -1;
};

// Turns until `done`; a holder that stops moving aborts.
template <class Done> void until(Holder &h, std::string &device, Done done) {
    for (int idle = 0; !done(); idle = h.turn(device) ? 0 : idle + 1)
        if (idle > kIdleTurns) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Holder holder;
    static int listener = holder.connectSharer();
    static long inputs = 0;
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    std::string device;

    // A sharer writes the input and ends.
    std::string expected;
    for (size_t at = 0, cr; (cr = bytes.find('\r', at)) != std::string::npos && cr - at <= kLongestLine; at = cr + 1)
        expected.append(bytes, at, cr - at + 1);
    int sharer = holder.connectSharer();
    for (size_t sent = 0; sent < bytes.size();) {
        ssize_t n = ::send(sharer, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) sent += static_cast<size_t>(n);
        else if (errno != EAGAIN) break;  // let go (a line too long)
        else holder.turn(device);
    }
    ::close(sharer);
    until(holder, device, [&] { return device.size() >= expected.size(); });
    // Then another's line, behind everything of the first.
    std::string tag = "end of input " + std::to_string(++inputs) + "\r";
    int next = holder.connectSharer();
    if (::send(next, tag.data(), tag.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(tag.size())) std::abort();
    until(holder, device, [&] { return device.size() >= expected.size() + tag.size(); });
    ::close(next);
    if (device != expected + tag) std::abort();

    // The device sends the input: the listening sharer gets it all.
    std::string heard;
    for (size_t sent = 0, idle = 0; sent < bytes.size() || heard.size() < bytes.size();) {
        size_t before = sent + heard.size();
        if (sent < bytes.size()) {
            ssize_t n = ::write(holder.master(), bytes.data() + sent, bytes.size() - sent);
            if (n > 0) sent += static_cast<size_t>(n);
        }
        bool moved = holder.turn(device);
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(listener, buf, sizeof buf, MSG_DONTWAIT)) > 0) heard.append(buf, static_cast<size_t>(n));
        if (n == 0) std::abort();  // the holder let it go
        idle = moved || sent + heard.size() != before ? 0 : idle + 1;
        if (idle > kIdleTurns) std::abort();
    }
    if (heard != bytes) std::abort();

    // The stand-in holder sends the input as lines: port 2 reads them back,
    // a line at a time (a longer one in full queues); then port 2 writes
    // the input, and the stand-in gets it as written.
    const std::string lines = bytes + "\r";
    std::string read, written;
    SetComTime(kSharerPort, 0);
    for (size_t sent = 0, idle = 0; read.size() < lines.size();) {
        size_t before = sent + read.size();
        if (sent < lines.size()) {
            ssize_t n = ::send(holder.standIn(), lines.data() + sent, lines.size() - sent, MSG_NOSIGNAL);
            if (n > 0) sent += static_cast<size_t>(n);
        }
        ProcessSystemEvents();
        char buf[512];
        for (int n; (n = ComRdTerm(kSharerPort, buf, sizeof buf, 13)) >= 0;) {
            read.append(buf, static_cast<size_t>(n));
            if (n < static_cast<int>(sizeof buf)) read += '\r';
        }
        idle = sent + read.size() != before ? 0 : idle + 1;
        if (idle > kIdleTurns) std::abort();
    }
    if (read != lines) std::abort();
    if (ComWrt(kSharerPort, bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()))
        std::abort();
    for (size_t idle = 0; written.size() < bytes.size();) {
        ProcessSystemEvents();
        char buf[4096];
        ssize_t n;
        size_t before = written.size();
        while ((n = ::recv(holder.standIn(), buf, sizeof buf, MSG_DONTWAIT)) > 0) written.append(buf, static_cast<size_t>(n));
        pollfd p {holder.standIn(), POLLIN, 0};
        poll(&p, 1, 1);
        idle = written.size() != before ? 0 : idle + 1;
        if (idle > kIdleTurns) std::abort();
    }
    if (written != bytes) std::abort();
    return 0;
}
