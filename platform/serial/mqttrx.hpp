// The line of a message a gateway's bridge publishes on its rx topic, as an
// mqtt:// port reads it (serial/mqttport.cpp; here, apart, so that a fuzz
// target reads payloads as the port does).
//
// The payload is a JSON object, {"time":"...","line":"0012",...}: its
// string member "line" is the line, the JSON escapes undone; \u0080 to
// \u00ff are single bytes, as the bridge writes a byte that is not UTF-8.
// A message is one line of the port: its carriage return ends the line, so
// a carriage return inside the line is kept as data in the escape the
// serial layer gives a CR in text from outside, the two characters \r;
// one at the line's very end is the line's own end and goes (as a frame on
// tx may come with it or without). Every other byte, control bytes and NUL
// included, is kept as it is.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "text/hex.hpp"

namespace rte::serial {

namespace rxjson {

// The value of the string member `key` of the JSON object `text` (its
// escapes undone; \u00XX with XX from 80 is that byte, as the bridge
// writes a byte that is not UTF-8). False when there is none.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : s_(text) {}

    bool member(std::string_view key, std::string &value) {
        blank();
        if (!take('{')) return false;
        blank();
        if (take('}')) return false;
        for (;;) {
            std::string name;
            blank();
            if (!string(name)) return false;
            blank();
            if (!take(':')) return false;
            blank();
            if (name == key && at('"')) return string(value);
            if (!skipValue(0)) return false;
            blank();
            if (take(',')) continue;
            return false;
        }
    }

private:
    bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }
    bool take(char c) {
        if (!at(c)) return false;
        ++i_;
        return true;
    }
    void blank() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    static void utf8(unsigned code, std::string &out) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xc0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xe0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        }
    }
    bool hex4(unsigned &code) {
        if (i_ + 4 > s_.size() || !fromHex(s_.substr(i_, 4), code)) return false;
        i_ += 4;
        return true;
    }
    bool string(std::string &out) {
        if (!take('"')) return false;
        out.clear();
        while (i_ < s_.size()) {
            char c = s_[i_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return false;
            char e = s_[i_++];
            switch (e) {
            case '"': case '\\': case '/': out += e; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned code = 0;
                if (!hex4(code)) return false;
                if (code >= 0xd800 && code < 0xdc00 && i_ + 1 < s_.size() && s_[i_] == '\\' && s_[i_ + 1] == 'u') {
                    size_t back = i_;
                    i_ += 2;
                    unsigned low = 0;
                    if (hex4(low) && low >= 0xdc00 && low < 0xe000) code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                    else i_ = back;
                }
                // A byte that was not UTF-8 comes as \u0080 to \u00ff.
                if (code < 0x100) out += static_cast<char>(code);
                else utf8(code, out);
                break;
            }
            default: return false;
            }
        }
        return false;
    }
    bool skipValue(int depth) {
        if (depth > 32) return false;
        blank();
        if (at('"')) {
            std::string ignored;
            return string(ignored);
        }
        if (at('{') || at('[')) {
            char close = s_[i_] == '{' ? '}' : ']';
            bool object = close == '}';
            ++i_;
            blank();
            if (take(close)) return true;
            for (;;) {
                blank();
                if (object) {
                    std::string ignored;
                    if (!string(ignored)) return false;
                    blank();
                    if (!take(':')) return false;
                }
                if (!skipValue(depth + 1)) return false;
                blank();
                if (take(close)) return true;
                if (!take(',')) return false;
            }
        }
        size_t start = i_;
        while (i_ < s_.size() && std::strchr(",}] \t\r\n", s_[i_]) == nullptr) ++i_;
        return i_ > start;
    }

    std::string_view s_;
    size_t i_ = 0;
};

}  // namespace rxjson

// The line of the rx message `payload`, carriage returns dealt with as
// above. False when the payload is no JSON object with a string "line"
// (the message is then ignored).
inline bool mqttRxLine(std::string_view payload, std::string &line) {
    std::string value;
    if (!rxjson::JsonReader(payload).member("line", value)) return false;
    if (!value.empty() && value.back() == '\r') value.pop_back();
    line.clear();
    line.reserve(value.size());
    for (char c : value) {
        if (c == '\r') line += "\\r";
        else line += c;
    }
    return true;
}

}  // namespace rte::serial
