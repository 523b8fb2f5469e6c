// Ports on a gateway bridged to an MQTT broker:
// mqtt://[USER@]HOST[:PORT]/[PREFIX/]NAME, or mqtts://... (the prefix
// "vantor" when the path names the gateway alone).
//
// The port is a client of the broker (clean session, an id of its own)
// that talks to the gateway's bridge through the topics under PREFIX/NAME:
// each frame written to the port (up to its carriage return) is one message
// on tx, and the "line" of each message on rx, with a carriage return, is
// what the port reads: one line a message (serial/mqttrx.hpp). Lines the
// port has not read wait in the link up to a bound; past it they are
// dropped whole and counted as the port's dropped lines. The gateway is there while the bridge's retained
// status is "online": a bridge that announces nothing, or announces the
// port lost or itself offline, cannot be opened, and a change to one of
// these while the port is open is a hang-up with the bridge's word.
//
// port.cpp reads the port's descriptor as it reads a socket: the link is
// one end of a socket pair whose other end gets the received lines. The
// client's network loop runs on a thread of its own; writes are published
// from the caller's thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rs232.h"

namespace rte::serial {

class MqttLink;

// The parts of a port's name: the broker's URL (scheme, user, host and
// port), the topic prefix and the gateway.
struct MqttPortName {
    std::string broker;  // mqtt[s]://[USER@]HOST[:PORT]
    std::string prefix;  // "vantor" unless the name gives one
    std::string gateway;
};
// False (the reason noted) for a name that is not such a port.
bool parseMqttPortName(const std::string &name, MqttPortName &parts);

// Connects to the broker within `seconds`, finds the gateway online and
// subscribes to its lines. The port's end of the link (`fd`), or a
// negative code with the reason noted: the broker library's reason for a
// broker that cannot be reached or refuses us, "NAME: no bridge announces
// the gateway G on mqtt://HOST:PORT", "NAME: the gateway's bridge is
// offline", "NAME: the bridge reports the gateway's port lost".
int openMqtt(const std::string &name, double seconds, std::unique_ptr<MqttLink> &link);

// 1 when the gateway's bridge announces it online now (one short look at
// the broker, paced after a failure as a network address is), 0 otherwise.
int mqttPortReady(const std::string &name);

// The gateways the broker at `brokerUrl` announces under `prefix`, with
// their status, as records of a port list (see GetRS232Gateways); a
// negative code with the reason noted when the broker cannot be asked.
int listMqttGateways(const std::string &brokerUrl, const std::string &prefix, std::vector<RS232Device> &found);

// The link of one open port; destroyed at the close (the client says
// goodbye to the broker).
class MqttLink {
public:
    virtual ~MqttLink() = default;
    // Publishes every whole frame of `bytes` (split after each carriage
    // return) on tx; a piece without its carriage return waits for the rest.
    // False (the reason kept for goneReason) when the broker is lost.
    virtual bool send(const char *bytes, size_t n) = 0;
    // Moves received lines that did not fit into the link on; the port calls
    // it after each read. Whether it moved any.
    virtual bool refill() = 0;
    // Why the link ended (the bridge's status, the broker lost), "" while it
    // holds.
    virtual std::string goneReason() const = 0;
    // Lines dropped since the open because the link was full: the port was
    // not read while 1 MiB of lines waited beyond what the link's socket
    // holds. Each is also a debugging note.
    virtual long droppedLines() const = 0;
};

}  // namespace rte::serial
