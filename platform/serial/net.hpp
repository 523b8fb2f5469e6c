// Ports named by a network address: tcp://HOST:PORT (the server's bytes
// are the line's), rfc2217://HOST:PORT (telnet, the remote port set
// through RFC 2217) and mqtt:// or mqtts:// (a gateway bridged to a broker,
// mqttport.hpp). The name decides the kind; anything else names a
// device. Here: reading an address, connecting within a time limit with
// the reason of a failure, and the pace at which an address that failed
// is tried again.
#pragma once

#include <string>

namespace rte::serial {

// Shared: a port another program of this user holds, reached through it
// (share.hpp); never named by a scheme.
enum class NetKind { None, Tcp, Rfc2217, Mqtt, Shared };

struct Address {
    NetKind kind = NetKind::None;
    std::string host;  // without the brackets of an IPv6 address
    std::string port;  // digits, 1 to 65535
};

// The kind the name asks for: None for a device's path.
NetKind netKindOf(const std::string &name);
// Reads tcp://HOST:PORT, rfc2217://HOST:PORT, [IPV6]:PORT as the host
// part. False (the reason noted) for a name of these schemes that is not
// such an address.
bool parseAddress(const std::string &name, Address &a);

// Connects a non-blocking stream socket to the address within `seconds`:
// the socket, or a negative RS232_ code with the reason noted, "NAME: name
// not resolved (...)", "NAME: connection refused", "NAME: no route to
// host", "NAME: no answer within N s". The socket has no delay for small
// writes and keeps its connection alive with probes, so that a server
// that vanished without a word is found out.
int connectTo(const std::string &name, const Address &a, double seconds);

// Acknowledges what the socket received at once, for the next reads too
// (the system falls back to delaying acknowledgements now and then, so
// this follows every read). A server that waits for the acknowledgement
// of one small write before the next (Nagle's rule) would otherwise wait
// for the delay between every two of its writes.
void acknowledgeAtOnce(int fd);

// Whether an address may be tried now: after a failed try the next one
// waits, 0.1 s at first and twice as long after each failure, up to 1 s
// while the server answers (it refuses the connection, or takes it and
// closes it at once: its return is caught within a second) and up to 4 s
// when it does not answer or its name is not resolved. connectTo and
// openAddress count their failures; a connection that lasts (port.cpp)
// forgets them.
bool mayTryNow(const std::string &name);
// The same pace for a name whose tries are made elsewhere (mqttport.cpp,
// and a connection lost soon after its open): a failure (`answered` when
// the other end answered, so that it is tried again within a second), and
// a success that forgets the failures.
void noteTryFailed(const std::string &name, bool answered);
void forgetFailures(const std::string &name);

// How long after its open a connection that the server takes and then
// closes still counts as a failed open: a server in front of a device it
// cannot open (ser2net with the adapter unplugged) takes every connection,
// says why and closes it; tried again at once, it would be reopened
// without end.
constexpr double kQuickLoss = 2.0;
// How long an open waits for such a server to close the connection, its
// words read as the reason of the failed open: kSettle at most (a server
// that has spoken, a retry), eight round trips of the connect and at least
// kSettleLeast on a first open.
constexpr double kSettle = 0.2;
constexpr double kSettleLeast = 0.015;

}  // namespace rte::serial
