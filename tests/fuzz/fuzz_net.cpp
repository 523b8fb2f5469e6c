// The serial layer's reading of network addresses on arbitrary names: the
// name itself and the input behind each scheme. An address read is one the
// layer can use (a host without blanks, controls, slashes or brackets; a
// port of 1 to 65535) and written back it reads the same; a name refused
// has a reason of one printable line that starts with the name, escaped.
// Nothing here connects: the address functions are built in as they are,
// with the few port helpers they call.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../../platform/serial/escape.cpp"
#include "../../platform/serial/net.cpp"
#include "../../platform/serial/telnet.cpp"

namespace rte::serial {

namespace {
std::string g_reason;
}

void setReason(const std::string &text, bool) { g_reason = text; }
void debugNote(const std::string &) {}
double monotonicNow() { return 0; }

}  // namespace rte::serial

namespace {

using namespace rte::serial;

void check(const std::string &name) {
    Address a;
    g_reason.clear();
    NetKind kind = netKindOf(name);
    if (!parseAddress(name, a)) {
        if (g_reason.rfind(escapeText(name), 0) != 0) std::abort();
        for (unsigned char c : g_reason)
            if (c < ' ' || c == 0x7f) std::abort();
        return;
    }
    if (a.kind != kind || (kind != NetKind::Tcp && kind != NetKind::Rfc2217) || a.host.empty()) std::abort();
    for (unsigned char c : a.host)
        if (c <= ' ' || c == '/' || c == '[' || c == ']' || c == 0x7f) std::abort();
    if (a.port.empty() || a.port.size() > 5) std::abort();
    long port = 0;
    for (char c : a.port) {
        if (c < '0' || c > '9') std::abort();
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) std::abort();
    std::string again = std::string(kind == NetKind::Tcp ? "tcp://" : "rfc2217://") +
                        (a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host) + ":" + a.port;
    Address b;
    if (!parseAddress(again, b) || b.kind != a.kind || b.host != a.host || b.port != a.port) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (const char *scheme : {"", "tcp://", "RFC2217://", "mqtt://"}) check(scheme + text);
    return 0;
}
