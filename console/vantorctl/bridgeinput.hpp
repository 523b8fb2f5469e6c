// What the bridge reads from outside as text: the commands published to it
// (node/NNN/set and tx) and its configuration file. Plain functions of
// text, without the broker, the port or the command line, so that a fuzz
// target can take them as they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantorctl {

// A command to the bridge under `base` ("PREFIX/NAME/"): the frame to write
// ("NNNd\r") into `frame`, or false with the reason to publish on error.
// `topic` is base + "tx" (payload NNNd, its carriage return optional) or
// base + "node/NNN/set" (payload on or off); any other is refused. A reason
// quotes at most kQuotedNode bytes of the topic's node, as they are (the
// caller escapes them).
bool bridgeCommand(std::string_view base, std::string_view topic, std::string_view payload, std::string &frame,
                   std::string &reason);
constexpr size_t kQuotedNode = 16;

// A bridge's configuration file: at most kLongestConfig bytes.
constexpr size_t kLongestConfig = 64 * 1024;

// An option a configuration file may name: its long name without the
// dashes, and whether it is a flag (true or false) rather than taking a
// value.
struct ConfigName {
    std::string name;
    bool flag = false;
};
// One option the file gives: the line it is on and its value (a flag's is
// "true" or "false").
struct ConfigValue {
    std::string name;
    std::string value;
    int line = 0;
    bool flag = false;
};
// The text of a configuration file: `key = value` lines (the value's
// surrounding quotes taken off), a flag's name alone, blank lines, comments
// starting with '#' or ';', and a [bridge] section mark. False with the
// first fault in `error` ("line 4: ..."). No error ever holds a value of
// the file, nor a line that is not `key = value` (a password pasted alone
// on a line, say): only the names of options and the line numbers.
bool readBridgeConfig(std::string_view text, const std::vector<ConfigName> &names, std::vector<ConfigValue> &values,
                      std::string &error);

}  // namespace vantorctl
