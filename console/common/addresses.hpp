// Network addresses of gateways (tcp://HOST:PORT, rfc2217://HOST:PORT, and
// a gateway bridged to an MQTT broker, mqtt://[USER@]HOST[:PORT]/[PREFIX/]NAME
// or mqtts://...): telling one from a device path, and the addresses used
// before, which the console's port popup, `vantor --list-ports` and
// `vantorctl ports` offer after the devices.
//
// The addresses used before are the user's own file,
// $XDG_STATE_HOME/vantor/addresses (~/.local/state/vantor/addresses without
// it): one address a line, newest first, at most kKept. It is written whole
// (a temporary file renamed over it) with mode 0600; a file there that is a
// link, not a regular file, or another user's is neither read nor replaced,
// since it would choose where the user's programs connect.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::addresses {

constexpr std::size_t kKept = 8;

enum class Kind { None, RawTcp, Rfc2217, Mqtt, Mqtts };

// The kind of a well-formed address: the scheme, a host (a name, an IPv4
// address, or an IPv6 address in brackets) and a port from 1 to 65535, in
// printable ASCII. For mqtt:// and mqtts:// the port may be left out (the
// broker's default), a user may stand before the host (USER@), and a path
// follows: the gateway's name (letters, digits, '-', '_', '.') after a topic
// prefix of one or more levels, or alone (the prefix "vantor"). None for
// anything else, device paths among them.
Kind kindOf(std::string_view name);
inline bool isAddress(std::string_view name) { return kindOf(name) != Kind::None; }
// "network (raw TCP)", "network (RFC 2217)", "MQTT gateway", "MQTT gateway
// (TLS)"; "" for None.
const char *describe(Kind kind);

// A broker's URL as the settings and `vantorctl ports --mqtt` take it:
// mqtt://[USER@]HOST[:PORT] or mqtts://..., a final slash allowed.
bool isBrokerUrl(std::string_view url);
// A topic prefix: one or more levels split by '/', none empty, without
// '+', '#', blanks or control bytes.
bool isTopicPrefix(std::string_view prefix);
// The prefix of topics when none is named.
constexpr std::string_view kDefaultTopicPrefix = "vantor";

// The store's path for this user: $XDG_STATE_HOME/vantor/addresses, or
// ~/.local/state/vantor/addresses ("" when the user has no home folder).
std::string defaultPath();

// The addresses used before, newest first; lines that are no address are
// passed over. A missing file is no problem; a file refused or unreadable
// gives nothing, with `why` set ("PATH: a link; not used").
std::vector<std::string> load(const std::string &path, std::string &why);
// `address` becomes the newest (once; the oldest beyond kKept go). Names
// that are no address are left out, true without writing. False with `why`
// when the file is refused or cannot be written.
bool remember(const std::string &path, const std::string &address, std::string &why);

}  // namespace vantor::addresses
