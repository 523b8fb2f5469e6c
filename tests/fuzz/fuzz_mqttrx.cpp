// The reader of a bridge's rx messages, as an mqtt:// port reads them
// (serial/mqttrx.hpp). The first byte chooses:
//  - even: the rest is a payload as it came from the broker. Whatever it
//    is, a line read from it holds no carriage return (a message is one
//    line of the port) and is at most twice as long as the payload.
//  - odd: the rest is a gateway's line, put into a message as a bridge
//    writes it (JSON escapes, a byte that is not UTF-8 as \u00XX), after
//    other members that the reader passes over; the second byte picks how.
//    The line read is that line, a carriage return at its end gone and each
//    other one the text \r.
// The payload is in a heap block of exactly its size, so that the sanitizer
// sees a read past its end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "serial/mqttrx.hpp"

namespace {

// `line` in a JSON string as a bridge may write it; `how` picks the forms
// of the escapes.
std::string jsonString(std::string_view line, unsigned how) {
    std::string out = "\"";
    for (unsigned char c : line) {
        char escape[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\r' && (how & 1)) {
            out += "\\r";
        } else if (c == '\n' && (how & 1)) {
            out += "\\n";
        } else if (c == '/' && (how & 2)) {
            out += "\\/";
        } else if (c < 0x20 || c >= 0x7f) {
            std::snprintf(escape, sizeof escape, (how & 4) ? "\\u%04X" : "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// What the port reads of a message whose line is `line`.
std::string expectedLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string out;
    for (char c : line) {
        if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

bool read(const std::string &payload, std::string &line) {
    std::unique_ptr<char[]> block(new char[payload.size()]);
    std::memcpy(block.get(), payload.data(), payload.size());
    return rte::serial::mqttRxLine(std::string_view(block.get(), payload.size()), line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    std::string rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    std::string line;
    if ((data[0] & 1) == 0) {
        if (read(rest, line)) {
            if (line.find('\r') != std::string::npos) std::abort();
            if (line.size() > 2 * rest.size()) std::abort();
        }
        return 0;
    }
    unsigned how = rest.empty() ? 0 : static_cast<unsigned char>(rest[0]);
    std::string gatewayLine = rest.empty() ? rest : rest.substr(1);
    // Members before the line that the reader passes over, nested or not.
    static const char *const before[] = {
        "",
        R"("time":"2026-12-16T23:40:01.123Z",)",
        R"("node":1,"state":"on","reply":true,)",
        R"( "x" : [ 1, {"line":2}, [], {} ] , "y":null ,)",
        R"("\u006cine":"not this one",)",  // the name with its escapes undone is "line": the first counts
    };
    size_t pick = (how >> 3) % (sizeof before / sizeof before[0]);
    std::string payload = std::string("{") + before[pick] + "\"line\":" + jsonString(gatewayLine, how) +
                          ",\"node\":1}";
    if (!read(payload, line)) std::abort();
    std::string expected = expectedLine(pick == 4 ? std::string_view("not this one") : std::string_view(gatewayLine));
    if (line != expected) std::abort();
    return 0;
}
