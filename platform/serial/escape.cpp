/*
 * Turns arbitrary bytes into one line of printable text. escapeText takes the input a unit at a
 * time, asks utf8Length whether high bytes form a whole character, and has hexByte spell out what
 * cannot be shown; the size limit is applied to whole units.
 */
#include "serial/escape.hpp"

namespace rte::serial {

namespace {

// The length of the valid UTF-8 sequence at the start of `s` (shortest form,
// no surrogates, at most U+10FFFF), or 0.
size_t utf8Length(std::string_view s) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
    // Reads the first byte unchecked, so the caller must not pass an empty view.
    unsigned char c = b(0);
    // C0 and C1 are left out because they could only start overlong forms.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
        if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (c == 0xF0 && b(1) < 0x90) return 0;   // overlong
        if (c == 0xF4 && b(1) >= 0x90) return 0;  // past U+10FFFF
        return 4;
    }
    return 0;
}

void hexByte(std::string &out, unsigned char c) {
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 0xF];
}

}  // namespace

std::string escapeText(std::string_view text, size_t limit) {
    std::string out;
    std::string unit;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        unit.clear();
        size_t used = 1;
        if (c == '\\') {
            unit = "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            unit = static_cast<char>(c);
        } else if (c == '\t') {
            unit = "\\t";
        } else if (c == '\n') {
            unit = "\\n";
        } else if (c == '\r') {
            unit = "\\r";
        } else if (size_t n = c >= 0x80 ? utf8Length(text.substr(i)) : 0; n == 0) {
            // DEL and the remaining C0 controls land here too. One byte is used up, so decoding
            // resumes at the next: E2 41 becomes \xe2A.
            hexByte(unit, c);
        } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // A C1 control: a terminal acts on it (CSI, OSC) as on ESC.
            hexByte(unit, c);
            // Both bytes share one unit, so the limit cannot part them.
            hexByte(unit, static_cast<unsigned char>(text[i + 1]));
            used = 2;
        } else {
            unit.assign(text.substr(i, n));
            used = n;
        }
        // With limit 5, "ab" and two line feeds stop at 4 bytes, since the second \n would make 6.
        if (limit != std::string::npos && out.size() + unit.size() > limit) break;
        out += unit;
        i += used;
    }
    return out;
}

}  // namespace rte::serial
