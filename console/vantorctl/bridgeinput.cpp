// The bridge's commands and its configuration file, read from their text.
#include "bridgeinput.hpp"

#include <algorithm>
#include <cctype>

#include "protocol.hpp"

namespace vantorctl {

namespace {

// Checks a published command or a configuration file's text and turns it into a frame for the port
// or a list of option values. Both entry points fail alike: a local lambda records the reason and
// returns false, and the frame or list is left empty. The small helpers before them give no
// message of their own, so the caller words each refusal. Nothing is kept between calls.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A node as a topic or a frame names it: exactly three digits, 001 to 200.
int nodeOf(std::string_view text) {
    // The length is checked before the digits are indexed. Zero means "no node": "042" gives 0 *
    // 100 + 4 * 10 + 2 = 42, while "42" and "201" both give 0.
    if (text.size() != 3 || !std::all_of(text.begin(), text.end(), isDigit)) return 0;
    int n = (text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0');
    return vantor::isNode(n) ? n : 0;
}

bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

std::string lower(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values other than EOF, and a plain char may be negative
    // for bytes above 127.
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(" \t");
    // Text that is all blanks must stop here, as substr throws when it starts at npos.
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// What a file's key may be to be quoted in a message: an option's name
// could be, and is short.
constexpr size_t kQuotedKey = 40;
// Decides whether readBridgeConfig may repeat a key in an error. The empty test must precede
// key[0].
bool nameLike(std::string_view key) {
    return !key.empty() && key.size() <= kQuotedKey && std::isalpha(static_cast<unsigned char>(key[0])) &&
           std::all_of(key.begin(), key.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
           });
}

// The match is exact, case included. The result points into `names`, so it holds only while that
// vector is unchanged.
const ConfigName *find(const std::vector<ConfigName> &names, std::string_view name) {
    for (const ConfigName &n : names)
        if (n.name == name) return &n;
    return nullptr;
}

// A key that looks like a password's: it is refused with the way to give
// one instead.
bool passwordLike(const std::string &key) {
    // Expects a key already in lower case. A broad match such as "pas" costs little: the key is
    // refused anyway, and this only picks the message.
    for (const char *part : {"pas", "pw", "secret", "token", "credential"})
        if (key.find(part) != std::string::npos) return true;
    return false;
}

const char *kPasswordWay =
    "a password is never taken from the command line or a configuration file, where others may read it: put it "
    "alone in a file only you can read and name that (password-file)";

}  // namespace

bool bridgeCommand(std::string_view base, std::string_view topic, std::string_view payload, std::string &frame,
                   std::string &reason) {
    frame.clear();
    auto refuse = [&](std::string why) {
        reason = std::move(why);
        return false;
    };
    if (!startsWith(topic, base)) return refuse("not a topic of this bridge");
    std::string_view leaf = topic.substr(base.size());
    if (leaf == "tx") {
        std::string_view body = payload;
        // Only one line end is taken off, so "0422\r" passes and "0422\r\r" fails the length test.
        if (!body.empty() && body.back() == vantor::kLineEnd) body.remove_suffix(1);
        if (body.size() != 4 || !std::all_of(body.begin(), body.end(), isDigit))
            return refuse("not a node frame: NNNd, node 001 to 200, d 2 (on) or 3 (off)");
        // Four digits are certain by now, so zero can only mean a number out of range.
        if (!nodeOf(body.substr(0, 3)))
            return refuse("no node " + std::string(body.substr(0, 3)) + ": nodes are 001 to 200");
        char digit = body[3];
        if (digit != '0' + vantor::kCommandOn && digit != '0' + vantor::kCommandOff)
            return refuse(std::string("no command ") + digit + ": 2 (on) or 3 (off)");
        frame = std::string(body) + vantor::kLineEnd;
        return true;
    }
    constexpr std::string_view kNode = "node/", kSet = "/set";
    // The length test keeps the two marks from sharing a slash: "node/set" has 8 bytes, starts
    // with "node/" and ends with "/set", but needs 9. Without it the subtraction below would wrap
    // around.
    if (startsWith(leaf, kNode) && leaf.size() >= kNode.size() + kSet.size() &&
        leaf.substr(leaf.size() - kSet.size()) == kSet) {
        std::string_view nodeText = leaf.substr(kNode.size(), leaf.size() - kNode.size() - kSet.size());
        int node = nodeOf(nodeText);
        if (!node) {
            std::string quoted(nodeText.substr(0, kQuotedNode));
            if (nodeText.size() > kQuotedNode) quoted += "...";
            return refuse("\"" + quoted + "\" is not a node: 001 to 200");
        }
        // The payload must match exactly: "ON" or "on" with a line end gives 0 and is refused.
        int command = payload == "on" ? vantor::kCommandOn : payload == "off" ? vantor::kCommandOff : 0;
        if (!command) return refuse("not a command: on or off");
        char text[vantor::kFrameLength + 1];
        vantor::formatFrame(text, sizeof text, node, command);
        frame.assign(text, vantor::kFrameLength);
        return true;
    }
    return refuse("not a topic of this bridge");
}

bool readBridgeConfig(std::string_view text, const std::vector<ConfigName> &names, std::vector<ConfigValue> &values,
                      std::string &error) {
    values.clear();
    if (startsWith(text, "\xef\xbb\xbf")) text.remove_prefix(3);  // a byte order mark
    bool inBridge = true;
    int number = 0;
    // Clearing the values keeps a caller from acting on the options read before the faulty line.
    auto fail = [&](const std::string &why) {
        error = "line " + std::to_string(number) + ": " + why;
        values.clear();
        return false;
    };
    while (!text.empty()) {
        ++number;
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The line is consumed before any `continue`, so the loop always advances. A last line
        // without a newline takes all that is left.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trimmed(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // A missing bracket or an empty "[]" both yield an empty section, which nameLike
            // refuses.
            std::string_view section = line.back() == ']' ? trimmed(line.substr(1, line.size() - 2)) : "";
            if (!nameLike(section)) return fail("a section mark is [bridge]");
            inBridge = lower(section) == "bridge";
            if (!inBridge)
                return fail("\"[" + std::string(section) +
                            "]\" is not a section of a bridge's file: its options stand alone or under [bridge]");
            continue;
        }
        size_t equals = line.find('=');
        // The first '=' splits the line, so a value may hold more of them: "key = a=b" gives
        // "a=b". Without one, the whole line is the key.
        std::string_view key = trimmed(line.substr(0, equals));
        bool alone = equals == std::string_view::npos;
        // A word alone must be a known option even if it looks like a name, since a password can
        // look like one too.
        if (!nameLike(key) || (alone && !find(names, key))) {
            // Its text may be anything, a secret too: it is not shown.
            return fail(alone ? "not a line of `key = value` (its text is not shown: it may be a secret)"
                              : "the key before '=' is no option's name (its text is not shown: it may be a secret)");
        }
        const ConfigName *name = find(names, key);
        if (!name) {
            std::string said = "\"" + std::string(key) + "\" is not an option of bridge";
            // Other spellings are suggested, not accepted: "Password_File" becomes "password-file"
            // for the lookup. That lookup comes before passwordLike, which would match
            // "password-file" as well.
            std::string usual = lower(key);
            std::replace(usual.begin(), usual.end(), '_', '-');
            if (const ConfigName *near = find(names, usual)) return fail(said + " (is it " + near->name + "?)");
            if (passwordLike(usual)) return fail(said + ": " + kPasswordWay);
            return fail(said + " (see vantorctl bridge --help)");
        }
        if (name->name == "config") return fail("a configuration file does not name another (config)");
        // A repeated option is a fault; neither value wins over the other.
        for (const ConfigValue &v : values)
            if (v.name == name->name)
                return fail(name->name + " was given on line " + std::to_string(v.line) + " already");
        ConfigValue v {name->name, "", number, name->flag};
        std::string_view value = alone ? std::string_view() : trimmed(line.substr(equals + 1));
        // Two bytes are required so that a lone quote is not taken as both ends. Trimming came
        // first, so blanks inside the quotes stay.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        if (name->flag) {
            std::string word = lower(value);
            // A flag's bare name means true, but "name =" with nothing after it is refused.
            if (alone || word == "true" || word == "yes" || word == "on" || word == "1")
                v.value = "true";
            else if (word == "false" || word == "no" || word == "off" || word == "0")
                v.value = "false";
            else
                return fail(name->name + " is true or false");
        } else {
            // Only a missing '=' is refused here; "name =" stores an empty value.
            if (alone) return fail(name->name + " needs a value: " + name->name + " = VALUE");
            v.value = std::string(value);
        }
        values.push_back(std::move(v));
    }
    return true;
}

}  // namespace vantorctl
