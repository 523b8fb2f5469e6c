// The bare loop vantorctl send is measured against: open a terminal raw,
// then for each node write the frame and read up to the reply's carriage
// return. Used by bench_vantorctl in its own process and by ptypingpong,
// a program of nothing else.
#pragma once

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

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

}  // namespace bench
