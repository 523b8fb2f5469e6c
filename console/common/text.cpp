#include "text.hpp"

#include <cstdio>

namespace vantor {

namespace {

// The length of the valid UTF-8 sequence at the start of `s` (shortest
// form, no surrogates, at most U+10FFFF), or 0.
size_t utf8Length(std::string_view s) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
    unsigned char c = b(0);
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && b(1) < 0xA0) return 0;  // overlong
        if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
        if (c == 0xF4 && b(1) >= 0x90) return 0;  // past U+10FFFF
        return 4;
    }
    return 0;
}

// U+0080 to U+009F: controls a terminal acts on (CSI, OSC) like ESC.
bool isC1(std::string_view s, size_t length) {
    return length == 2 && static_cast<unsigned char>(s[0]) == 0xC2 && static_cast<unsigned char>(s[1]) < 0xA0;
}

// `byte` writes what cannot stand as it is: its bytes, and the code point
// they stand for.
template <typename Escape>
std::string escape(std::string_view text, Escape byte, bool quote = true) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (quote && (c == '"' || c == '\\')) {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
            ++i;
        } else if (size_t n = c >= 0x80 ? utf8Length(text.substr(i)) : 0; n && !isC1(text.substr(i), n)) {
            out.append(text.substr(i, n));
            i += n;
        } else if (n) {
            // A C1 control: its code point, from its two bytes.
            byte(out, text.substr(i, n), ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu));
            i += n;
        } else {
            // A control byte, or a byte that starts no valid sequence: the
            // byte itself, read as Latin-1 where a code point is wanted.
            byte(out, text.substr(i, 1), c);
            ++i;
        }
    }
    return out;
}

// Control bytes as \r, \n, \t or \xhh.
void escapeBytes(std::string &out, std::string_view bytes, unsigned) {
    for (unsigned char c : bytes) {
        switch (c) {
        case '\r': out += "\\r"; continue;
        case '\n': out += "\\n"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\x%02x", c);
        out += esc;
    }
}

}  // namespace

std::string visible(std::string_view text) { return escape(text, escapeBytes); }

std::string printable(std::string_view text) { return escape(text, escapeBytes, false); }

std::string jsonString(std::string_view text) {
    return "\"" + escape(text, [](std::string &out, std::string_view, unsigned code) {
               char esc[8];
               std::snprintf(esc, sizeof esc, "\\u%04x", code);
               out += esc;
           }) + "\"";
}

std::string latin1Fallback(std::string_view text) {
    return escape(text, [](std::string &out, std::string_view, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }, false);
}

}  // namespace vantor
