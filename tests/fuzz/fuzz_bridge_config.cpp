// The bridge's configuration file read from arbitrary text. What it takes
// is the bridge's options, each once, a flag true or false. What it
// refuses it says in one short line of plain text that holds no value of
// the file: the same text with every value blotted out (a flag's true or
// false kept, which decides whether it is taken) gives the same answer.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bridgeinput.hpp"

namespace {

using vantorctl::ConfigName;
using vantorctl::ConfigValue;

void check(bool holds) {
    if (!holds) std::abort();
}

const std::vector<ConfigName> kNames = {
    {"port"},     {"baud"},         {"parity"},        {"data-bits"},  {"stop-bits"}, {"xon-xoff", true},
    {"rts-cts", true}, {"mqtt"},    {"gateway"},       {"topic-prefix"}, {"password-file"}, {"tls-ca"},
    {"tls-cert"}, {"tls-key"},      {"ha-discovery", true}, {"config"},
};

std::string lower(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool booleanWord(std::string_view value) {
    value = trimmed(value);
    if (!value.empty() && value.back() == '\r') value = trimmed(value.substr(0, value.size() - 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    std::string w = lower(value);
    for (const char *b : {"true", "yes", "on", "1", "false", "no", "off", "0"})
        if (w == b) return true;
    return false;
}

// The text with each value's characters put as 'X' (blanks and carriage
// returns kept, so that its shape stays), a flag's true or false kept.
std::string blotted(std::string_view text) {
    std::string out;
    while (true) {
        size_t end = text.find('\n');
        std::string line(text.substr(0, end));
        std::string_view t = trimmed(line);
        size_t equals = line.find('=');
        bool entry = !t.empty() && t[0] != '#' && t[0] != ';' && t[0] != '[' && equals != std::string::npos;
        if (entry && !booleanWord(std::string_view(line).substr(equals + 1))) {
            for (size_t i = equals + 1; i < line.size(); ++i)
                if (line[i] != ' ' && line[i] != '\t' && line[i] != '\r') line[i] = 'X';
        }
        out += line;
        if (end == std::string_view::npos) break;
        out += '\n';
        text.remove_prefix(end + 1);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    std::vector<ConfigValue> values;
    std::string error;
    bool ok = vantorctl::readBridgeConfig(text, kNames, values, error);
    if (ok) {
        int line = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            const ConfigValue &v = values[i];
            check(v.line > line);
            line = v.line;
            bool known = false;
            for (const ConfigName &n : kNames) known = known || (n.name == v.name && n.flag == v.flag);
            check(known && v.name != "config");
            for (size_t j = 0; j < i; ++j) check(values[j].name != v.name);
            if (v.flag) check(v.value == "true" || v.value == "false");
        }
    } else {
        check(values.empty());
        check(error.rfind("line ", 0) == 0 && error.size() <= 400);
        for (char c : error) check(c >= 0x20 && c < 0x7f);
    }
    std::vector<ConfigValue> other;
    std::string otherError;
    bool otherOk = vantorctl::readBridgeConfig(blotted(text), kNames, other, otherError);
    check(otherOk == ok && otherError == error && other.size() == values.size());
    for (size_t i = 0; i < values.size(); ++i) check(other[i].name == values[i].name && other[i].line == values[i].line);
    return 0;
}
