// vantorctl bridge: holds the gateway's port and puts it on an MQTT broker.
// Under PREFIX/NAME it publishes the bridge's status (retained, with the
// last will "offline"), each node's state (retained) and every line the
// gateway sends (rx, JSON); it takes node/NNN/set and tx and writes their
// frames one at a time in the order they came, each waiting its turn while
// the line is busy; whatever it refuses is said on error. The session is
// persistent (QoS 1), so commands published while the bridge was away from
// the broker arrive when it is back; the gateway's lines are not kept for
// a broker that is away: they are dropped, and said to be once it is back.
// Both queues are bounded (kWaitingFrames, kBrokerBacklog).
//
// Threads: the broker client's own (its handlers check commands and queue
// their frames), a ticker, and this one, which alone touches the port and
// runs the engine's loop. The other threads wake the loop with a deferred
// call, which runs here.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "bridgeinput.hpp"
#include "mqtt/broker.hpp"
#include "protocol.hpp"
#include "rs232.h"
#include "rte.h"
#include "vantorctl.hpp"

namespace vantorctl {

namespace {

namespace mqtt = rte::mqtt;
using Json = nlohmann::ordered_json;

// How often the ticker wakes the loop: to notice the device gone, to look
// for it again, to notice a stop signal that came before the loop ran.
constexpr double kTick = 0.1;
// How often while frames wait for room in the output queue: the queue
// (kOutputQueue) lasts 44 ms at 115200 bit/s.
constexpr double kBusyTick = 0.02;
// Bytes of a line taken at a time, and the longest line kept.
constexpr int kReadBlock = 256;
constexpr size_t kLongestLine = 4096;
// The output queue (OpenComConfig's default): a frame goes into it whole,
// once there is room for it; until then it waits its turn.
constexpr int kOutputQueue = 512;
// The most frames that wait for the gateway's line (21 s of frames at 9600
// bit/s): a command past them is refused.
constexpr size_t kWaitingFrames = 4096;
// The most publications that wait for the broker's acknowledgement: a line
// from the gateway past them, or any while the broker is away, is dropped
// (counted), and so is every line after it until no more than half of them
// wait; then the nodes' states the dropped lines carried (the latest of
// each) are published and the drop is said, before any new line.
constexpr size_t kBrokerBacklog = 1000;
// A refused payload is quoted on error up to this many bytes.
constexpr size_t kQuotedPayload = 256;
// The longest gateway name and topic prefix: a topic, the client id
// (vantor-bridge-NAME) and the discovery records' ids hold them.
constexpr size_t kLongestGateway = 64;
constexpr size_t kLongestPrefix = 128;

struct BridgeOptions {
    PortSettings port;
    std::string url, gateway, prefix = "vantor", passwordFile, tlsCa, tlsCert, tlsKey;
    bool haDiscovery = false;
};

std::string dump(const Json &j) { return j.dump(-1, ' ', true); }

// RFC 3339 in UTC with milliseconds: "2026-12-16T23:40:01.123Z".
std::string utcTime(double epochSeconds) {
    double whole = std::floor(epochSeconds);
    time_t t = static_cast<time_t>(whole);
    int ms = std::min(999, static_cast<int>((epochSeconds - whole) * 1000));
    tm utc {};
    gmtime_r(&t, &utc);
    char date[32], out[48];
    strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(out, sizeof out, "%s.%03dZ", date, ms);
    return out;
}

double epochNow() {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

std::string threeDigits(int node) {
    char text[8];
    std::snprintf(text, sizeof text, "%03d", node);
    return text;
}

bool nameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

// A frame to write, and what asked for it (for a refusal).
struct Frame {
    std::string topic, payload, bytes;
};

class Bridge {
public:
    explicit Bridge(const BridgeOptions &o) : o_(o), base_(o.prefix + "/" + o.gateway + "/") {}
    int run();

private:
    std::string topic(const std::string &leaf) const { return base_ + leaf; }
    void say(const std::string &text) { std::fprintf(stderr, "vantorctl bridge: %s\n", text.c_str()); }
    bool setUp(mqtt::Url &url, mqtt::Options &options);
    void connected(bool sessionPresent);
    void received(const mqtt::Message &m);
    void refuse(const std::string &topic, const std::string &payload, const std::string &reason);
    void setStatus(const std::string &status);
    void publishDiscovery();
    void publishLine(const std::string &line);
    int takeLine(std::string &line);
    int takeLines();
    void writeFrames();
    void portLost(int code);
    bool openPort(std::string &failure);
    void reopen();
    void refuseQueued(const std::string &reason);
    void settle();
    std::string droppedText() const;
    void wake();
    static void onLine(int port, int eventMask, void *self);
    static void onWake(void *self);

    const BridgeOptions &o_;
    const std::string base_;  // "PREFIX/NAME/"
    mqtt::Client client_;
    // The status, set and published under its lock, so that a reconnect's
    // publication cannot overtake a change.
    std::mutex statusLock_;
    std::string status_;
    std::mutex queueLock_;
    std::deque<Frame> queue_;  // at most kWaitingFrames
    std::atomic<bool> framesWait_ {false};  // the front frame waits for room in the output queue
    // Lines dropped since the broker last took them all (loop's thread).
    struct Dropped {
        long lines = 0;
        double first = 0, last = 0;  // when the first and the last came
        bool away = false;           // the broker was away (else slow)
    } dropped_;
    std::map<int, const char *> heldStates_;  // node: the state of a line dropped
    std::string broker_;      // mqtt[s]://HOST:PORT, for messages
    bool portOpen_ = false;
    std::string partial_;     // the start of a line whose end has not come
    std::atomic<bool> wakePosted_ {false};  // a wake-up is on its way to the loop
    bool over_ = false;       // the loop has ended: a late wake-up does nothing
    std::mutex tickLock_;
    std::condition_variable tickStop_;
    bool ending_ = false;
};

bool Bridge::setUp(mqtt::Url &url, mqtt::Options &options) {
    std::string reason;
    if (!mqtt::parseUrl(o_.url, url, reason)) {
        say(reason);
        return false;
    }
    if (!url.path.empty() && url.path != "/") {
        say("--mqtt names the broker only: \"" + visible(url.path) + "\" after the host is not taken (the gateway "
            "is --gateway, the prefix --topic-prefix)");
        return false;
    }
    if (!mqtt::readCredentials(url, o_.passwordFile, options.credentials, reason)) {
        say(printable(reason));
        return false;
    }
    options.tls = mqtt::tlsFilesFromEnvironment();
    if (!o_.tlsCa.empty()) options.tls.ca = o_.tlsCa;
    if (!o_.tlsCert.empty()) options.tls.cert = o_.tlsCert;
    if (!o_.tlsKey.empty()) options.tls.key = o_.tlsKey;
    if (!url.tls && (!options.tls.ca.empty() || !options.tls.cert.empty()))
        say("TLS files are for an mqtts:// broker: not used with " + url.broker());
    options.clientId = "vantor-bridge-" + o_.gateway;
    options.cleanSession = false;
    options.keepalive = 30;
    options.will = mqtt::Will {topic("status"), "offline", 1, true};
    options.timeout = 10;
    // SIGTERM or SIGINT while the broker has not answered yet.
    options.giveUp = [] { return stopSignal() != 0; };
    return true;
}

// On each accepted connection (the broker's thread): the subscriptions
// (kept by the persistent session, asked for again in case the broker
// forgot it), the status as it stands, and the discovery records.
void Bridge::connected(bool sessionPresent) {
    say(std::string("connected to ") + broker_ + (sessionPresent ? " (session resumed)" : ""));
    client_.subscribe(topic("node/+/set"), 1);
    client_.subscribe(topic("tx"), 1);
    {
        std::lock_guard lock(statusLock_);
        if (!status_.empty()) client_.publish(topic("status"), status_, 1, true);
    }
    if (o_.haDiscovery) publishDiscovery();
}

void Bridge::refuse(const std::string &t, const std::string &payload, const std::string &reason) {
    std::string quoted = payload.substr(0, kQuotedPayload);
    Json j = {{"time", utcTime(epochNow())},
              {"topic", latin1Fallback(t)},
              {"payload", latin1Fallback(quoted)},
              {"reason", reason}};
    if (payload.size() > kQuotedPayload) j["payload_bytes"] = payload.size();
    client_.publish(topic("error"), dump(j), 1, false);
}

// A command (the broker's thread): checked, and its frame queued for the
// loop.
void Bridge::received(const mqtt::Message &m) {
    Frame f {m.topic, m.payload, ""};
    std::string reason;
    if (!bridgeCommand(base_, m.topic, m.payload, f.bytes, reason)) return refuse(m.topic, m.payload, reason);
    bool first, full;
    {
        std::lock_guard lock(queueLock_);
        first = queue_.empty();
        full = queue_.size() >= kWaitingFrames;
        if (!full) queue_.push_back(std::move(f));
    }
    if (full) {
        return refuse(m.topic, m.payload,
                      "frame not accepted: " + std::to_string(kWaitingFrames) +
                          " frames wait for the gateway's line already (the most the bridge keeps): it takes them "
                          "slower than they come" +
                          (o_.port.xonXoff || o_.port.rtsCts ? " or holds them back (flow control)" : ""));
    }
    // Frames behind the first are written with it: the loop empties the
    // queue once woken.
    if (first) wake();
}

void Bridge::setStatus(const std::string &status) {
    std::lock_guard lock(statusLock_);
    if (status == status_) return;
    status_ = status;
    client_.publish(topic("status"), status, 1, true);
}

// Home Assistant's MQTT discovery: the gateway a device, each node a switch
// on the bridge's topics, unavailable unless the status is online.
void Bridge::publishDiscovery() {
    const std::string id = "vantor_" + o_.gateway;
    for (int node = 1; node <= vantor::kNodeCount; ++node) {
        std::string n = threeDigits(node);
        Json config = {
            {"name", "Node " + n},
            {"unique_id", id + "_" + n},
            {"state_topic", topic("node/" + n + "/state")},
            {"command_topic", topic("node/" + n + "/set")},
            {"payload_on", "on"},
            {"payload_off", "off"},
            {"state_on", "on"},
            {"state_off", "off"},
            {"optimistic", false},
            {"qos", 1},
            {"availability_topic", topic("status")},
            {"payload_available", "online"},
            {"payload_not_available", "offline"},
            // port-lost (and anything but online) is not available either.
            {"availability_template", "{{ 'online' if value == 'online' else 'offline' }}"},
            {"device", {{"identifiers", {id}}, {"name", "Vantor gateway " + o_.gateway}}},
        };
        client_.publish("homeassistant/switch/" + id + "_" + n + "/config", dump(config), 1, true);
    }
}

// A line from the gateway: on rx as JSON, and a reply that sets a node's
// state on its state topic. While the broker is away or behind
// (kBrokerBacklog), the line is dropped and its state kept for later.
void Bridge::publishLine(const std::string &line) {
    double epoch = 0;
    if (ComLineArrival(kPort, nullptr, &epoch) != 1) epoch = epochNow();
    int node = 0, digit = 0;
    bool reply = vantor::parseReply(line.c_str(), node, digit) && vantor::isNode(node);
    const char *state = reply ? vantor::stateName(digit) : nullptr;
    bool sets = reply && (digit == vantor::kStateOn || digit == vantor::kStateOff || digit == vantor::kStateThird);
    // Once lines were dropped, none is published before the states they
    // carried and the word of them: that waits until the broker has taken
    // half the backlog (settle), and new lines published meanwhile would
    // keep it full for as long as the gateway talks faster than the broker
    // takes them.
    settle();
    bool up = client_.connected();
    if (!up || dropped_.lines || client_.unacknowledged() >= kBrokerBacklog) {
        if (dropped_.lines++ == 0) dropped_.first = epoch;
        dropped_.last = epoch;
        dropped_.away = dropped_.away || !up;
        if (sets) heldStates_[node] = state;
        return;
    }
    Json j = {{"time", utcTime(epoch)}, {"line", latin1Fallback(line)}};
    if (reply) {
        j["node"] = node;
        j["state"] = state ? Json(state) : Json(nullptr);
    } else {
        j["reply"] = false;
    }
    // The line first: a console on the gateway waits for it.
    client_.publish(topic("rx"), dump(j), 1, false);
    if (sets) {
        heldStates_.erase(node);
        client_.publish(topic("node/" + threeDigits(node) + "/state"), state, 1, true);
    }
}

// Once the broker takes publications again after lines were dropped: the
// states they carried, and what was dropped, said on stderr and on error.
void Bridge::settle() {
    if (!dropped_.lines || !client_.connected() || client_.unacknowledged() >= kBrokerBacklog / 2) return;
    for (const auto &[node, state] : heldStates_)
        client_.publish(topic("node/" + threeDigits(node) + "/state"), state, 1, true);
    heldStates_.clear();
    say(std::to_string(dropped_.lines) + " lines from the gateway dropped, from " + utcTime(dropped_.first) +
        " to " + utcTime(dropped_.last) + ": " + droppedText() + "; the nodes' states are published as they stand");
    Json j = {{"time", utcTime(epochNow())},
              {"topic", topic("rx")},
              {"reason", "lines from the gateway dropped: " + droppedText()},
              {"dropped", dropped_.lines},
              {"first", utcTime(dropped_.first)},
              {"last", utcTime(dropped_.last)}};
    client_.publish(topic("error"), dump(j), 1, false);
    dropped_ = {};
}

std::string Bridge::droppedText() const {
    return dropped_.away ? "the broker was away"
                         : "the broker took them slower than they came (" + std::to_string(kBrokerBacklog) +
                               " publications waited for it)";
}

// One line from the port, its carriage return taken off: 1 with it, 0
// while its end has not come (what came is kept), or a negative code.
int Bridge::takeLine(std::string &line) {
    char block[kReadBlock];
    SetComTime(kPort, 0);
    for (;;) {
        int n = ComRdTerm(kPort, block, kReadBlock, vantor::kLineEnd);
        if (n == RS232_Timeout) return 0;
        if (n < 0) return n;
        partial_.append(block,
                        std::min(static_cast<size_t>(n), kLongestLine - std::min(kLongestLine, partial_.size())));
        // A full block may not have reached the end of the line.
        if (n == kReadBlock) continue;
        line.swap(partial_);
        partial_.clear();
        // The line feed of a CR LF pair before it.
        if (!line.empty() && line.front() == '\n') line.erase(0, 1);
        return 1;
    }
}

// Every whole line waiting, each published; 0 or the code of a port that
// failed.
int Bridge::takeLines() {
    std::string line;
    int r;
    while ((r = takeLine(line)) > 0) publishLine(line);
    return r;
}

// The queued frames written whole, in the order they came, as long as the
// output queue has room for them (the loop sends it as the line takes it);
// the rest wait their turn for the next wake-up.
void Bridge::writeFrames() {
    for (;;) {
        Frame f;
        {
            std::lock_guard lock(queueLock_);
            if (queue_.empty()) {
                framesWait_ = false;
                return;
            }
            int waiting = GetOutQLen(kPort);
            if (waiting >= 0 && waiting + static_cast<int>(queue_.front().bytes.size()) > kOutputQueue) {
                framesWait_ = true;
                return;
            }
            f = std::move(queue_.front());
            queue_.pop_front();
        }
        SetComTime(kPort, 0);
        int r = ComWrt(kPort, f.bytes.data(), static_cast<int>(f.bytes.size()));
        if (r < 0) {
            refuse(f.topic, f.payload, "frame not accepted: the gateway's port is lost");
            takeLines();
            portLost(r);
            return;
        }
    }
}

void Bridge::refuseQueued(const std::string &reason) {
    std::deque<Frame> left;
    {
        std::lock_guard lock(queueLock_);
        left.swap(queue_);
        framesWait_ = false;
    }
    for (const Frame &f : left) refuse(f.topic, f.payload, reason);
}

// Said before the port is closed, which would replace the reason.
void Bridge::portLost(int code) {
    say(portFailure(o_.port.path, code).substr(std::string("vantorctl: ").size()) +
        "; waiting for the port to come back");
    CloseCom(kPort);
    partial_.clear();
    portOpen_ = false;
    setStatus("port-lost");
}

bool Bridge::openPort(std::string &failure) {
    if (tryOpenPort(o_.port, failure) != 0) return false;
    InstallComCallback(kPort, LWRS_RXFLAG, 0, vantor::kLineEnd, onLine, this);
    portOpen_ = true;
    setStatus("online");
    return true;
}

// One try at opening the port again, when it may be there.
void Bridge::reopen() {
    std::string failure;
    if (deviceAbsent(o_.port.path) || !openPort(failure)) return;
    say(visible(o_.port.path) + " is open again");
}

void Bridge::onLine(int, int, void *self) {
    auto *b = static_cast<Bridge *>(self);
    if (!b->portOpen_) return;
    if (int r = b->takeLines(); r < 0) b->portLost(r);
}

// The ticker's or the broker thread's nudge: frames to write, a device
// gone, a port to look for, a signal to end on.
void Bridge::onWake(void *self) {
    auto *b = static_cast<Bridge *>(self);
    // Nudges from now on post another wake-up.
    b->wakePosted_ = false;
    if (b->over_) return;
    if (stopSignal()) {
        QuitUserInterface(0);
        return;
    }
    if (b->portOpen_ && ComDeviceGone(kPort) == 1) {
        // Its last lines first: they came before it went.
        int r = b->takeLines();
        b->portLost(r < 0 ? r : RS232_DeviceGone);
    }
    b->settle();
    if (!b->portOpen_) {
        b->refuseQueued("frame not accepted: the gateway's port is lost");
        b->reopen();
        return;
    }
    b->writeFrames();
}

// From any thread: one wake-up on its way at a time (the loop looks at
// everything once woken).
void Bridge::wake() {
    if (!wakePosted_.exchange(true)) PostDeferredCall(onWake, this);
}

int Bridge::run() {
    mqtt::Url url;
    mqtt::Options options;
    if (!setUp(url, options)) return kExitPortFailed;
    broker_ = url.broker();
    client_.onConnect = [this](bool resumed) { connected(resumed); };
    client_.onConnectionLost = [this](const std::string &why) {
        say("lost the broker " + broker_ + ": " + why + "; connecting again");
    };
    client_.onMessage = [this](const mqtt::Message &m) { received(m); };
    std::string reason;
    if (!client_.connect(url, options, reason)) {
        if (stopSignal()) {
            say("ending: gateway " + o_.gateway + " offline (the broker had not answered)");
            return kExitOk;
        }
        say("cannot use the broker: " + printable(reason));
        return kExitPortFailed;
    }
    client_.start();

    std::string failure;
    if (openPort(failure)) {
        say("gateway " + o_.gateway + " on " + visible(o_.port.path) + " is online as " + base_ + "*");
    } else if (deviceAbsent(o_.port.path)) {
        say(visible(o_.port.path) + " is not there; waiting for it");
        setStatus("port-lost");
    } else {
        std::fprintf(stderr, "%s\n", failure.c_str());
        client_.publishAndWait(topic("status"), "offline", 1, true, 2);
        client_.disconnect();
        return kExitPortFailed;
    }

    // The ticker's nudges go whether or not one is on its way: should a
    // wake-up ever go astray, the bridge goes on within a tick.
    std::thread ticker([this] {
        std::unique_lock lock(tickLock_);
        while (!tickStop_.wait_for(lock, std::chrono::duration<double>(framesWait_ ? kBusyTick : kTick),
                                   [this] { return ending_; }))
            PostDeferredCall(onWake, this);
    });
    // Commands that came while the port was being opened.
    wake();
    if (!stopSignal()) RunUserInterface();
    {
        std::lock_guard lock(tickLock_);
        ending_ = true;
    }
    tickStop_.notify_all();
    ticker.join();

    say("ending: gateway " + o_.gateway + " offline");
    if (portOpen_) {
        takeLines();
        CloseCom(kPort);
    }
    refuseQueued("frame not accepted: the bridge is ending");
    settle();
    // Lines the broker never got back to take: said here at least.
    if (dropped_.lines)
        say(std::to_string(dropped_.lines) + " lines from the gateway dropped, from " + utcTime(dropped_.first) +
            " to " + utcTime(dropped_.last) + ": " + droppedText());
    {
        std::lock_guard lock(statusLock_);
        status_ = "offline";
    }
    client_.publishAndWait(topic("status"), "offline", 1, true, 2);
    client_.disconnect();
    // No thread posts any more: wake-ups still on their way are spent
    // while this bridge is there for them.
    over_ = true;
    ProcessSystemEvents();
    return kExitOk;
}

}  // namespace

namespace {

// What the configuration file put into the command line, for a usage error
// about one of its values (which is never quoted).
struct ConfigSource {
    std::string file;
    std::vector<ConfigValue> values;  // those taken: the command line's own are not
};
ConfigSource g_config;

// The file's text: a regular file of at most kLongestConfig bytes. Opened
// without waiting, so that a FIFO or a device never holds the bridge up.
bool readConfigFile(const std::string &file, std::string &text, std::string &why) {
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (!ok) why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode)) why = "not a regular file";
    else if (static_cast<size_t>(st.st_size) > kLongestConfig) why = "larger than 64 KiB: not a bridge's options";
    ok = ok && why.empty();
    text.clear();
    char buf[4096];
    ssize_t n = 0;
    while (ok && text.size() <= kLongestConfig && (n = ::read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    if (ok && n < 0) {
        why = std::strerror(errno);
        ok = false;
    }
    if (ok && text.size() > kLongestConfig) {
        why = "larger than 64 KiB: not a bridge's options";
        ok = false;
    }
    ::close(fd);
    return ok;
}

}  // namespace

bool expandBridgeConfig(const CLI::App &app, std::vector<std::string> &args, std::string &error) {
    if (args.size() < 2 || args[1] != "bridge") return true;
    std::string file;
    std::vector<std::string> given;  // the options on the command line, without their values
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--") break;
        if (a.rfind("--", 0) != 0) continue;
        std::string name = a.substr(0, a.find('='));
        given.push_back(name);
        if (name == "--config") {
            if (a.size() > name.size()) file = a.substr(name.size() + 1);
            else if (i + 1 < args.size()) file = args[i + 1];
        }
    }
    if (file.empty()) return true;
    const std::string where = "vantorctl bridge: --config \"" + visible(file) + "\": ";
    std::string text, why;
    if (!readConfigFile(file, text, why)) {
        error = where + "cannot read it: " + why;
        return false;
    }
    // The bridge's long options, as the command line knows them.
    std::vector<ConfigName> names;
    const CLI::App *bridge = app.get_subcommand("bridge");
    for (const CLI::Option *o : bridge->get_options()) {
        for (const std::string &n : o->get_lnames())
            if (n != "help") names.push_back({n, o->get_expected_max() == 0});  // a flag expects no value
    }
    std::vector<ConfigValue> values;
    if (!readBridgeConfig(text, names, values, why)) {
        error = where + why;
        return false;
    }
    std::vector<std::string> added;
    g_config = {file, {}};
    for (ConfigValue &v : values) {
        std::string option = "--" + v.name;
        // The command line has the last word.
        if (std::find(given.begin(), given.end(), option) != given.end()) continue;
        if (!v.flag) added.push_back(option + "=" + v.value);
        else if (v.value == "true") added.push_back(option);
        g_config.values.push_back(std::move(v));
    }
    args.insert(args.begin() + 2, added.begin(), added.end());
    return true;
}

bool bridgeConfigUsageError(const std::string &what, std::string &line) {
    for (const ConfigValue &v : g_config.values) {
        // A check's refusal: "--baud: \"VALUE\" is not a speed: ...".
        const std::string option = "--" + v.name + ": ";
        if (what.rfind(option, 0) != 0) continue;
        std::string rest = what.substr(option.size());
        const std::string quoted = "\"" + visible(v.value) + "\"";
        line = "vantorctl bridge: --config \"" + visible(g_config.file) + "\": line " + std::to_string(v.line) + ": " +
               v.name + ": ";
        // The check's words without the value; if the value cannot be
        // taken out of them, none of them.
        if (rest.rfind(quoted, 0) == 0 && rest.find(quoted, quoted.size()) == std::string::npos &&
            (v.value.size() < 4 || rest.find(v.value, quoted.size()) == std::string::npos))
            line += "the value" + rest.substr(quoted.size());
        else
            line += "the value is not allowed (its text is not shown; see vantorctl bridge --help)";
        return true;
    }
    return false;
}

void addBridgeCommand(CLI::App &app, Command &chosen) {
    auto o = std::make_shared<BridgeOptions>();
    CLI::App *cmd = app.add_subcommand(
        "bridge", "hold the gateway's port and put it on an MQTT broker: states, lines and commands as topics");
    addPortOptions(*cmd, o->port);
    CLI::Validator name(
        [](const std::string &text) -> std::string {
            if (text.size() > kLongestGateway)
                return "a gateway name is at most " + std::to_string(kLongestGateway) + " characters: this one has " +
                       std::to_string(text.size());
            if (!text.empty() && std::all_of(text.begin(), text.end(), nameChar)) return "";
            return "\"" + visible(text) + "\" is not a gateway name: letters, digits, '-', '_' and '.'";
        },
        "");
    CLI::Validator prefix(
        [](const std::string &text) -> std::string {
            if (text.size() > kLongestPrefix)
                return "a topic prefix is at most " + std::to_string(kLongestPrefix) + " characters: this one has " +
                       std::to_string(text.size());
            bool ok = !text.empty() && text.front() != '/' && text.back() != '/' &&
                      text.find("//") == std::string::npos &&
                      std::all_of(text.begin(), text.end(), [](char c) { return nameChar(c) || c == '/'; });
            if (ok) return "";
            return "\"" + visible(text) + "\" is not a topic prefix: names of letters, digits, '-', '_' and '.' "
                   "separated by '/'";
        },
        "");
    cmd->add_option("--mqtt", o->url, "the broker, mqtt://[USER@]HOST[:PORT] or mqtts://...")
        ->required()
        ->type_name("URL");
    cmd->add_option("--gateway", o->gateway, "the gateway's name in the topics")
        ->required()
        ->type_name("NAME")
        ->check(name);
    cmd->add_option("--topic-prefix", o->prefix, "the topics' first level (default vantor)")
        ->type_name("P")
        ->check(prefix);
    cmd->add_option("--password-file", o->passwordFile,
                    "the broker password's file, readable by its owner only (default $VANTOR_MQTT_PASSWORD_FILE)")
        ->type_name("FILE");
    cmd->add_option("--tls-ca", o->tlsCa, "verify an mqtts:// broker against this CA (default: the system's)")
        ->type_name("FILE");
    cmd->add_option("--tls-cert", o->tlsCert, "a client certificate for an mqtts:// broker")->type_name("FILE");
    cmd->add_option("--tls-key", o->tlsKey, "the client certificate's key")->type_name("FILE");
    cmd->add_flag("--ha-discovery", o->haDiscovery, "publish Home Assistant MQTT discovery: each node a switch");
    // Read before the command line is (expandBridgeConfig): here for --help.
    cmd->add_option("--config", "read these options from FILE, one key = value a line (the command line's win)")
        ->type_name("FILE");
    cmd->callback([o, &chosen] { chosen = [o] { return Bridge(*o).run(); }; });
}

}  // namespace vantorctl
