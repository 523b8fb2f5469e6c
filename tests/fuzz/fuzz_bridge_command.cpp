// The bridge's commands (what it takes from node/NNN/set and tx) read from
// arbitrary topics and payloads. The input is the topic's end after the
// bridge's "vantor/gw/" (or, after a leading '!', the whole topic), a NUL,
// then the payload. A command taken is one whole frame for a node 001 to
// 200, on or off, that says what the message said; a refused one has a
// short reason.
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridgeinput.hpp"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string base = "vantor/gw/";
    std::string_view input(reinterpret_cast<const char *>(data), size);
    size_t nul = input.find('\0');
    std::string_view head = input.substr(0, nul);
    std::string_view payload = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
    std::string topic = !head.empty() && head[0] == '!' ? std::string(head.substr(1)) : base + std::string(head);

    std::string frame, reason;
    bool taken = vantorctl::bridgeCommand(base, topic, payload, frame, reason);
    if (!taken) {
        check(frame.empty());
        check(!reason.empty() && reason.size() <= 128);
        return 0;
    }
    check(frame.size() == 5 && frame[4] == '\r');
    for (int i = 0; i < 4; ++i) check(frame[i] >= '0' && frame[i] <= '9');
    int node = std::stoi(frame.substr(0, 3));
    check(node >= 1 && node <= 200);
    check(frame[3] == '2' || frame[3] == '3');
    if (topic == base + "tx") {
        std::string_view body = payload;
        if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
        check(body == std::string_view(frame).substr(0, 4));
    } else {
        check(topic == base + "node/" + frame.substr(0, 3) + "/set");
        check(payload == (frame[3] == '2' ? "on" : "off"));
    }
    return 0;
}
