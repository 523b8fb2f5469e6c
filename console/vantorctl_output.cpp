// vantorctl's output: JSON strings, timestamps, lines made visible.
#include <time.h>

#include <cstdio>

#include "vantorctl.hpp"

namespace vantorctl {

namespace {

// Quotes and backslashes escaped, and control bytes and bytes outside
// ASCII: as JSON has it (\u00hh, the bytes read as Latin-1, so the object
// stays valid whatever the line brought), or as C has it (\r, \n, \xhh).
std::string escaped(std::string_view text, bool json) {
    std::string out;
    for (unsigned char c : text) {
        char esc[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else if (json) {
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else if (c == '\r' || c == '\n') {
            out += c == '\r' ? "\\r" : "\\n";
        } else {
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        }
    }
    return out;
}

}  // namespace

std::string jsonString(std::string_view text) { return "\"" + escaped(text, true) + "\""; }

std::string visible(std::string_view text) { return escaped(text, false); }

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
