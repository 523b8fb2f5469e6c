// Ports on a gateway bridged to an MQTT broker (see mqttport.hpp): the
// port's name, the look at the bridge's status, the link between the
// broker's client and the port's descriptor, and the list of the gateways a
// broker announces.
#include "serial/mqttport.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "mqtt/broker.hpp"
#include "serial/escape.hpp"
#include "serial/mqttrx.hpp"
#include "serial/net.hpp"
#include "serial/port.hpp"

namespace rte::serial {

namespace {

constexpr const char *kDefaultPrefix = "vantor";
// A look at a bridge's status for ComPortReady, and at a broker's gateways:
// short, since the caller waits for it.
constexpr double kReadyLook = 2.0;
constexpr double kListLook = 3.0;
// Gateways a listing keeps: far more than a site has, a bound on what a
// broker may fill it with. Statuses of further gateways are dropped (a
// debugging note says how many).
constexpr size_t kMostGateways = 10000;
// Seconds of silence after which the client and the broker each check that
// the other is there.
constexpr int kKeepalive = 10;
// Bytes of received lines a link keeps beyond what its socket took, while
// the port is not read: a device's driver holds what its input queue has no
// room for, up to its buffer, and so does the link, up to this. A line
// that does not fit is dropped whole, and counted as a dropped line of the
// port.
constexpr size_t kLinkRoom = 1024 * 1024;

const char kOnline[] = "online", kPortLost[] = "port-lost";

bool gatewayByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

bool goodGateway(const std::string &name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), gatewayByte);
}

bool goodPrefix(const std::string &prefix) {
    if (prefix.empty()) return false;
    size_t level = 0;
    for (size_t i = 0; i <= prefix.size(); ++i) {
        if (i == prefix.size() || prefix[i] == '/') {
            if (i == level) return false;
            level = i + 1;
        } else if (static_cast<unsigned char>(prefix[i]) <= ' ' || prefix[i] == 0x7f || prefix[i] == '+' ||
                   prefix[i] == '#') {
            return false;
        }
    }
    return true;
}

// The broker's part of a URL: up to the first slash after "://".
std::string brokerPart(const std::string &url) {
    size_t scheme = url.find("://");
    size_t slash = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
    return slash == std::string::npos ? url : url.substr(0, slash);
}

// What a refusal of the broker means to a port's caller.
int codeFor(const std::string &reason) {
    if (reason.find("no answer within") != std::string::npos) return RS232_Timeout;
    if (reason.find("not authorised") != std::string::npos || reason.find("user name or password") != std::string::npos)
        return RS232_NoPermission;
    return RS232_CannotOpen;
}

// A client connected to the broker of `brokerUrl`, with the credentials
// and TLS files of the environment. 0, or a code with the reason noted.
int connectClient(mqtt::Client &client, const std::string &brokerUrl, double seconds) {
    mqtt::Url url;
    std::string reason;
    if (!mqtt::parseUrl(brokerUrl, url, reason)) {
        setReason(escapeText(reason));
        return RS232_CannotOpen;
    }
    mqtt::Options options;
    options.keepalive = kKeepalive;
    options.timeout = seconds;
    options.tls = mqtt::tlsFilesFromEnvironment();
    if (!mqtt::readCredentials(url, "", options.credentials, reason)) {
        setReason(escapeText(reason));
        return RS232_NoPermission;
    }
    if (!client.connect(url, options, reason)) {
        setReason(escapeText(reason));
        return codeFor(reason);
    }
    return 0;
}

// Waits until the broker has sent every retained message of the
// subscriptions made so far: it answers an unsubscription (of a filter we
// never had) after it has sent those, in order. That holds for messages at
// QoS 0, and at QoS 1 only within the broker's in-flight window (20 a client
// by default): the rest of those wait for acknowledgements and come after
// the answer. A subscription that may bring more retained messages than
// that is made at QoS 0. False with the reason noted when the broker did
// not answer in time or the connection was lost.
bool settle(mqtt::Client &client, const std::string &what, double seconds) {
    if (client.unsubscribeAndWait("vantor-fence/none", seconds)) return true;
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", seconds);
    setReason(escapeText(what) + ": " +
              (client.connected() ? "the broker did not answer within " + std::string(limit) + " s"
                                  : std::string("connection to the broker lost")));
    return false;
}

// Why a gateway whose bridge says `status` cannot be used.
std::string statusReason(const std::string &status) {
    return status == kPortLost ? "the bridge reports the gateway's port lost" : "the gateway's bridge is offline";
}

class Link final : public MqttLink {
public:
    Link(const MqttPortName &parts, const std::string &name) : name_(name) {
        std::string base = parts.prefix + "/" + parts.gateway + "/";
        status_ = base + "status";
        rx_ = base + "rx";
        tx_ = base + "tx";
        client_.onMessage = [this](const mqtt::Message &m) { received(m); };
        client_.onConnectionLost = [this](const std::string &why) { end("connection to the broker lost (" + why + ")"); };
    }
    ~Link() override {
        client_.disconnect();
        if (theirs_ >= 0) ::close(theirs_);
    }

    // 0 and the port's end of the link, or a negative code (reason noted).
    int open(const MqttPortName &parts, double seconds, int &fd) {
        if (int code = connectClient(client_, parts.broker, seconds); code != 0) return code;
        std::string why;
        if (!client_.subscribe(status_, 1, &why) || !client_.subscribe(rx_, 1, &why)) {
            setReason(escapeText(name_) + ": " + escapeText(why));
            return RS232_CannotOpen;
        }
        if (!settle(client_, name_, seconds)) return RS232_Timeout;
        std::string status;
        {
            std::lock_guard<std::mutex> lock(lock_);
            status = statusSeen_;
        }
        if (status != kOnline) {
            mqtt::Url url;
            mqtt::parseUrl(parts.broker, url, why);
            setReason(escapeText(name_) + ": " +
                      (status.empty() ? "no bridge announces the gateway " + parts.gateway + " on " + url.broker() +
                                            " (topic prefix " + escapeText(parts.prefix) + ")"
                                      : statusReason(status)));
            return RS232_CannotOpen;
        }
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
            setReason(escapeText(name_) + ": cannot make the link: " + std::strerror(errno));
            return RS232_IOError;
        }
        {
            std::lock_guard<std::mutex> lock(lock_);
            theirs_ = pair[1];
            opened_ = true;
            flushLocked();
        }
        client_.start();
        fd = pair[0];
        return 0;
    }

    bool send(const char *bytes, size_t n) override {
        partial_.append(bytes, n);
        size_t from = 0;
        for (size_t cr; (cr = partial_.find('\r', from)) != std::string::npos; from = cr + 1) {
            std::string frame = partial_.substr(from, cr - from);
            if (frame.empty()) continue;
            std::string why;
            if (!client_.publish(tx_, frame, 1, false, &why)) {
                end("connection to the broker lost (" + why + ")");
                partial_.clear();
                return false;
            }
        }
        partial_.erase(0, from);
        return true;
    }

    bool refill() override {
        std::lock_guard<std::mutex> lock(lock_);
        size_t before = pending_.size();
        flushLocked();
        return pending_.size() < before;
    }

    std::string goneReason() const override {
        std::lock_guard<std::mutex> lock(lock_);
        return reason_;
    }

    long droppedLines() const override {
        std::lock_guard<std::mutex> lock(lock_);
        return dropped_;
    }

private:
    // On the client's thread (on the caller's while the port opens).
    void received(const mqtt::Message &m) {
        if (m.topic == status_) {
            {
                std::lock_guard<std::mutex> lock(lock_);
                statusSeen_ = m.payload;
                if (!opened_) return;
            }
            if (m.payload != kOnline) end(statusReason(m.payload));
            return;
        }
        if (m.topic != rx_) return;
        std::string line;
        if (!mqttRxLine(m.payload, line)) return;
        std::lock_guard<std::mutex> lock(lock_);
        if (ended_) return;
        flushLocked();
        if (pending_.size() + line.size() + 1 > kLinkRoom) {
            ++dropped_;
            debugNote(escapeText(name_) + ": a line arrived while the input queue and the link (" +
                      std::to_string(kLinkRoom) + " bytes) were full; it is discarded");
            return;
        }
        pending_ += line;
        pending_ += '\r';
        flushLocked();
    }

    void end(const std::string &why) {
        std::lock_guard<std::mutex> lock(lock_);
        if (ended_) return;
        ended_ = true;
        reason_ = why;
        flushLocked();
    }

    // What is pending goes into the link as far as it takes it; once the
    // link has ended and all of it went, the port reads the end.
    void flushLocked() {
        if (theirs_ < 0) return;
        while (!pending_.empty()) {
            ssize_t n = ::send(theirs_, pending_.data(), pending_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending_.erase(0, static_cast<size_t>(n));
        }
        if (ended_ && !shut_ && pending_.empty()) {
            shutdown(theirs_, SHUT_WR);
            shut_ = true;
        }
    }

    const std::string name_;
    std::string status_, rx_, tx_;
    std::string partial_;  // a frame without its carriage return yet (the caller's thread)

    mutable std::mutex lock_;
    int theirs_ = -1;          // the link's end that gets the lines
    bool opened_ = false;
    std::string statusSeen_;  // the bridge's latest status
    std::string pending_;      // lines the link did not take yet, at most kLinkRoom bytes
    long dropped_ = 0;         // lines that found no room there
    bool ended_ = false, shut_ = false;
    std::string reason_;
    // Last: it goes first, before what its handlers use.
    mqtt::Client client_;
};

}  // namespace

bool parseMqttPortName(const std::string &name, MqttPortName &parts) {
    parts = MqttPortName{};
    mqtt::Url url;
    std::string reason;
    std::string path;
    bool ok = mqtt::parseUrl(name, url, reason);
    if (ok) {
        path = url.path;
        size_t last = path.rfind('/');
        ok = !path.empty() && path[0] == '/' && last != std::string::npos;
        if (ok) {
            parts.gateway = path.substr(last + 1);
            parts.prefix = last == 0 ? kDefaultPrefix : path.substr(1, last - 1);
            parts.broker = brokerPart(name);
            ok = goodGateway(parts.gateway) && goodPrefix(parts.prefix);
        }
    }
    if (!ok) {
        setReason(escapeText(name) +
                  ": not a gateway on a broker (mqtt://[USER@]HOST[:PORT]/[PREFIX/]NAME or mqtts://..., NAME of "
                  "letters, digits, '-', '_' and '.')");
        return false;
    }
    return true;
}

int openMqtt(const std::string &name, double seconds, std::unique_ptr<MqttLink> &link) {
    MqttPortName parts;
    if (!parseMqttPortName(name, parts)) return RS232_CannotOpen;
    auto made = std::make_unique<Link>(parts, name);
    int fd = -1;
    if (int code = made->open(parts, seconds, fd); code != 0) return code;
    link = std::move(made);
    return fd;
}

int mqttPortReady(const std::string &name) {
    if (!mayTryNow(name)) return 0;
    MqttPortName parts;
    if (!parseMqttPortName(name, parts)) {
        takeReason();
        return 0;
    }
    // A look at the status alone, nothing of the lines.
    std::string status;
    std::mutex lock;
    mqtt::Client client;  // after what its handler uses: it goes first
    const std::string topic = parts.prefix + "/" + parts.gateway + "/status";
    client.onMessage = [&](const mqtt::Message &m) {
        std::lock_guard<std::mutex> hold(lock);
        if (m.topic == topic) status = m.payload;
    };
    bool reached = connectClient(client, parts.broker, kReadyLook) == 0;
    bool online = reached && client.subscribe(topic, 1) && settle(client, name, kReadyLook);
    client.disconnect();
    takeReason();
    {
        std::lock_guard<std::mutex> hold(lock);
        online = online && status == kOnline;
    }
    if (online) {
        forgetFailures(name);
        return 1;
    }
    // A broker that answers is asked again within a second.
    noteTryFailed(name, reached);
    return 0;
}

int listMqttGateways(const std::string &brokerUrl, const std::string &prefix, std::vector<RS232Device> &found) {
    found.clear();
    std::string broker = brokerUrl;
    if (!broker.empty() && broker.back() == '/') broker.pop_back();
    mqtt::Url url;
    std::string reason;
    if (!mqtt::parseUrl(broker, url, reason) || !url.path.empty()) {
        setReason(escapeText(brokerUrl) + ": not a broker's URL (mqtt://[USER@]HOST[:PORT] or mqtts://...)");
        return RS232_InvalidParameter;
    }
    if (!goodPrefix(prefix)) {
        setReason(escapeText(prefix) + ": not a topic prefix (levels split by '/', without '+', '#' or blanks)");
        return RS232_InvalidParameter;
    }
    std::map<std::string, std::string> statuses;
    size_t unlisted = 0;  // statuses of gateways past kMostGateways
    std::mutex lock;
    mqtt::Client client;  // after what its handler uses: it goes first
    const std::string head = prefix + "/", tail = "/status";
    client.onMessage = [&](const mqtt::Message &m) {
        if (m.topic.size() <= head.size() + tail.size() || m.topic.compare(0, head.size(), head) != 0 ||
            m.topic.compare(m.topic.size() - tail.size(), tail.size(), tail) != 0)
            return;
        std::string gateway = m.topic.substr(head.size(), m.topic.size() - head.size() - tail.size());
        std::lock_guard<std::mutex> hold(lock);
        if (m.payload.empty()) statuses.erase(gateway);
        else if (statuses.size() < kMostGateways || statuses.count(gateway)) statuses[gateway] = m.payload;
        else ++unlisted;
    };
    if (int code = connectClient(client, broker, kListLook); code != 0) return code;
    std::string why;
    // At QoS 0: every gateway's retained status comes before the answer
    // that ends the listing (see settle).
    if (!client.subscribe(head + "+" + tail, 0, &why)) {
        setReason(escapeText(url.broker()) + ": " + escapeText(why));
        return RS232_CannotOpen;
    }
    if (!settle(client, url.broker(), kListLook)) return RS232_Timeout;
    client.disconnect();
    std::lock_guard<std::mutex> hold(lock);
    if (unlisted)
        debugNote(escapeText(url.broker()) + ": more than " + std::to_string(kMostGateways) + " gateways under " +
                  escapeText(prefix) + "; " + std::to_string(unlisted) + " statuses of others are not listed");
    for (const auto &[gateway, status] : statuses) {
        if (!goodGateway(gateway)) continue;
        std::string path = broker + "/" + (prefix == kDefaultPrefix ? "" : prefix + "/") + gateway;
        RS232Device d{};
        if (path.size() >= sizeof d.path) continue;
        std::snprintf(d.path, sizeof d.path, "%s", path.c_str());
        constexpr size_t kRoom = sizeof d.label - 1;
        std::string label = path.size() <= kRoom ? path : "..." + path.substr(path.size() - (kRoom - 3));
        std::snprintf(d.label, sizeof d.label, "%s", escapeText(label).c_str());
        std::string shown = status == kOnline     ? "online"
                            : status == kPortLost ? "port lost"
                            : status == "offline" ? "offline"
                                                  : escapeText(status, 32);
        std::snprintf(d.description, sizeof d.description, "MQTT gateway %s (%s)", gateway.c_str(), shown.c_str());
        found.push_back(d);
    }
    return 0;
}

}  // namespace rte::serial
