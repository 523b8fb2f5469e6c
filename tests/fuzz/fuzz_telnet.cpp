// The telnet codec of RFC 2217 ports on arbitrary bytes from a server.
// Input: one byte of choices, then the server's bytes. What the codec gives
// (data, answers, the option's state, the server's speed) is the same
// whether the bytes come at once or cut anywhere; neither grows past what
// came in (an answer is three bytes for a command of three); and data
// encoded for the wire decodes back to itself. The requests it makes carry
// no data for the other side.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../../platform/serial/telnet.cpp"

namespace {

using rte::serial::TelnetCodec;

struct Result {
    std::string data, reply;
    TelnetCodec::ComPort comPort;
    long baud;
    bool suspended;
    bool operator==(const Result &o) const {
        return data == o.data && reply == o.reply && comPort == o.comPort && baud == o.baud &&
               suspended == o.suspended;
    }
};

// Decodes `bytes` after our offers, in pieces of `step` bytes (0: at once).
Result decode(const std::string &bytes, size_t step) {
    TelnetCodec t;
    t.start();
    Result r;
    for (size_t at = 0; at < bytes.size();) {
        size_t n = step == 0 ? bytes.size() : std::min(step, bytes.size() - at);
        t.decode(bytes.data() + at, n, r.data, r.reply);
        at += n;
    }
    r.comPort = t.comPort();
    r.baud = t.serverBaud();
    r.suspended = t.suspended();
    return r;
}

// A codec with binary transmission agreed both ways, or not at all.
TelnetCodec codec(bool binary) {
    TelnetCodec t;
    if (binary) {
        t.start();
        const char hello[] = {'\xff', '\xfd', '\x00', '\xff', '\xfb', '\x00'};  // DO BINARY, WILL BINARY
        std::string data, reply;
        t.decode(hello, sizeof hello, data, reply);
    }
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *in, size_t size) {
    if (size == 0) return 0;
    const unsigned choice = in[0];
    const std::string bytes(reinterpret_cast<const char *>(in + 1), size - 1);

    Result whole = decode(bytes, 0);
    if (!(decode(bytes, 1) == whole) || !(decode(bytes, 1 + choice % 7) == whole)) std::abort();
    if (whole.data.size() > bytes.size() || whole.reply.size() > bytes.size()) std::abort();

    // Our data through the wire and back, in either mode.
    const bool binary = choice & 0x80;
    std::string wire, back, reply;
    codec(binary).encode(bytes.data(), bytes.size(), wire);
    codec(binary).decode(wire.data(), wire.size(), back, reply);
    if (back != bytes || !reply.empty()) std::abort();

    // The settings asked for, from the input's first bytes.
    if (bytes.size() >= 4) {
        long baud = static_cast<long>(static_cast<unsigned char>(bytes[0])) << 24 |
                    static_cast<unsigned char>(bytes[1]) << 16 | static_cast<unsigned char>(bytes[2]) << 8 |
                    static_cast<unsigned char>(bytes[3]);
        std::string request = TelnetCodec::setLine(baud, 5 + choice % 4, choice % 5, 1 + choice % 2) +
                              TelnetCodec::setControl(static_cast<unsigned char>(choice)) +
                              TelnetCodec::purgeReceived();
        std::string data;
        reply.clear();
        codec(binary).decode(request.data(), request.size(), data, reply);
        if (!data.empty() || !reply.empty()) std::abort();
    }
    return 0;
}
