// vantorctl's output: timestamps.
#include <time.h>

#include <cstdio>

#include "vantorctl.hpp"

namespace vantorctl {

std::string timestampNow() {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local {};
    localtime_r(&now.tv_sec, &local);
    char date[32], zone[8];
    strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    strftime(zone, sizeof zone, "%z", &local);  // +hhmm
    char out[64];
    std::snprintf(out, sizeof out, "%s.%03ld%.3s:%.2s", date, now.tv_nsec / 1000000L, zone, zone + 3);
    return out;
}

}  // namespace vantorctl
