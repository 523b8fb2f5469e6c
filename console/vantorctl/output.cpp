// vantorctl's output: timestamps, and a line of the port as listen and raw
// show it.
#include <time.h>

#include <cstdio>

#include "protocol.hpp"
#include "vantorctl.hpp"

namespace vantorctl {

// Prints a line from the port under the local time, as JSON or as text, with the node and state if
// it parses as a reply. The time is taken when the line is printed.
std::string timestampNow() {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local {};
    localtime_r(&now.tv_sec, &local);
    char date[32], zone[8];
    strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    strftime(zone, sizeof zone, "%z", &local);  // +hhmm
    char out[64];
    // The offset gains its colon here: "+0530" is cut into "+05" and "30". Milliseconds are
    // truncated, so 45999999 ns prints as .045.
    std::snprintf(out, sizeof out, "%s.%03ld%.3s:%.2s", date, now.tv_nsec / 1000000L, zone, zone + 3);
    return out;
}

void printLine(bool json, const std::string &line) {
    std::string time = timestampNow();
    int node = 0, digit = 0;
    // A line that parses but names a node out of range counts as no reply.
    bool reply = vantor::parseReply(line.c_str(), node, digit) && vantor::isNode(node);
    const char *state = reply ? vantor::stateName(digit) : nullptr;
    // A digit without a name is still shown: 7 would print as "state 7" in text and "7" in JSON.
    std::string stateText = state ? state : "state " + std::to_string(digit);
    if (json && reply) {
        std::printf("{\"time\":\"%s\",\"line\":%s,\"reply\":true,\"node\":%d,\"digit\":%d,\"state\":%s}\n", time.c_str(),
                    jsonString(line).c_str(), node, digit, jsonString(state ? state : std::to_string(digit)).c_str());
    } else if (json) {
        std::printf("{\"time\":\"%s\",\"line\":%s,\"reply\":false}\n", time.c_str(), jsonString(line).c_str());
    } else if (reply) {
        std::printf("%s \"%s\" node %03d %s\n", time.c_str(), visible(line).c_str(), node, stateText.c_str());
    } else {
        std::printf("%s \"%s\" not a reply\n", time.c_str(), visible(line).c_str());
    }
}

}  // namespace vantorctl
