// Shared by the fuzz targets of the serial line: a pseudo-terminal whose
// far end the target writes, the port opened on its near end, and a pump
// that feeds bytes while the engine's loop moves them into the port.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "rs232.h"
#include "rte.h"

namespace vqfuzz {

class PtyLine {
public:
    // Opens port `port` on a fresh pseudo-terminal with an input queue of
    // `queue` bytes; ends the process when that fails (nothing to fuzz).
    PtyLine(int port, int queue) : port_(port) {
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
        std::string path = ttyname(slave);
        ::close(slave);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        if (OpenComConfig(port, path.c_str(), 115200, 0, 8, 1, queue, queue) != 0) std::abort();
    }

    // Writes every byte to the line, turning the loop while the terminal is
    // full, then turns it until `done` holds (at most a bounded number of
    // turns without progress: a stalled port aborts).
    template <class Done> void feed(const std::string &bytes, Done done) {
        size_t sent = 0;
        int idle = 0;
        while (sent < bytes.size() || !done()) {
            bool moved = false;
            if (sent < bytes.size()) {
                ssize_t n = ::write(master_, bytes.data() + sent, bytes.size() - sent);
                if (n > 0) {
                    sent += static_cast<size_t>(n);
                    moved = true;
                }
            }
            int before = GetInQLen(port_);
            pollfd p{master_, POLLOUT, 0};
            poll(&p, 1, 1);
            ProcessSystemEvents();
            if (GetInQLen(port_) != before) moved = true;
            idle = moved ? 0 : idle + 1;
            if (idle > 2000) std::abort();  // the port stopped taking bytes
        }
    }
    // Reads what the port wrote to the line (and forgets it).
    void drainOutput() {
        char buf[512];
        while (::read(master_, buf, sizeof buf) > 0) {}
    }

private:
    int port_;
    int master_ = -1;
};

}  // namespace vqfuzz
