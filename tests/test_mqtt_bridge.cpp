// The MQTT broker client (platform/mqtt) against a real mosquitto: URLs,
// credentials, and a connect's reasons; and vantorctl bridge between a
// gateway simulator and mosquitto.
#include <poll.h>
#include <sys/stat.h>

#include <signal.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "broker.hpp"
#include "mqtt/broker.hpp"
#include "protocol.hpp"
#include "ptypeer.hpp"
#include "testutil.hpp"

using namespace vqtest;
namespace mqtt = rte::mqtt;

namespace {

TEST(MqttUrl, ReadsEachFormAndRefusesTheRest) {
    struct Case {
        const char *text;
        bool ok;
        bool tls;
        const char *user, *host;
        int port;
        const char *path;
    };
    const Case cases[] = {
        {"mqtt://broker.example", true, false, "", "broker.example", 1883, ""},
        {"mqtts://broker.example", true, true, "", "broker.example", 8883, ""},
        {"mqtt://10.0.0.5:1999", true, false, "", "10.0.0.5", 1999, ""},
        {"mqtt://op%40site@[fe80::1]:2000/vantor/gw1", true, false, "op@site", "fe80::1", 2000, "/vantor/gw1"},
        {"mqtts://[::1]/gw", true, true, "", "::1", 8883, "/gw"},
        {"mqtt://user:pw@host", false},   // a password never in a URL
        {"mqtt://op%4@host", false},      // escapes of two hexadecimal digits only
        {"mqtt://op%+4@host", false},
        {"mqtt://op%zz@host", false},
        {"mqtt://op%4", false},
        {"mqtt://host:0", false},
        {"mqtt://host:65536", false},
        {"mqtt://host:", false},
        {"mqtt://host:12a", false},
        {"mqtt://", false},
        {"mqtt://@host", false},
        {"mqtt://[::1", false},
        {"mqtt://[::1]x", false},
        {"mqtt://ho st", false},
        {"tcp://host:1883", false},
        {"MQTT://host", false},
    };
    for (const Case &c : cases) {
        mqtt::Url url;
        std::string reason;
        bool ok = mqtt::parseUrl(c.text, url, reason);
        EXPECT_EQ(ok, c.ok) << c.text << ": " << reason;
        if (!c.ok) {
            EXPECT_NE(reason.find("is not a broker URL"), std::string::npos) << reason;
            continue;
        }
        EXPECT_EQ(url.tls, c.tls) << c.text;
        EXPECT_EQ(url.user, c.user) << c.text;
        EXPECT_EQ(url.host, c.host) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.path, c.path) << c.text;
    }
    mqtt::Url url;
    std::string reason;
    ASSERT_TRUE(mqtt::parseUrl("mqtt://me@[::1]:7/x", url, reason));
    EXPECT_EQ(url.broker(), "mqtt://[::1]:7");  // no user, no path
    // The refusal of a password does not repeat it.
    EXPECT_FALSE(mqtt::parseUrl("mqtt://me:hunter2@host", url, reason));
    EXPECT_EQ(reason.find("hunter2"), std::string::npos) << reason;
    EXPECT_NE(reason.find("\"mqtt://me:***@host\""), std::string::npos) << reason;
}

TEST(MqttCredentials, PasswordFileIsPrivateAndUserComesFromUrlOrEnvironment) {
    TempDir dir;
    std::string file = dir.write("pw", "letmein\r\nsecond line\n");
    chmod(file.c_str(), 0600);
    std::string password, reason;
    ASSERT_TRUE(mqtt::readPasswordFile(file, password, reason)) << reason;
    EXPECT_EQ(password, "letmein");

    // Refused: open to the group or others, not a regular file, missing, empty.
    for (mode_t mode : {0640, 0604, 0620}) {
        chmod(file.c_str(), mode);
        EXPECT_FALSE(mqtt::readPasswordFile(file, password, reason)) << std::oct << mode;
        EXPECT_NE(reason.find("chmod 600"), std::string::npos) << reason;
        EXPECT_EQ(reason.find("letmein"), std::string::npos) << reason;
    }
    EXPECT_FALSE(mqtt::readPasswordFile(dir.path(), password, reason));
    EXPECT_NE(reason.find("not a regular file"), std::string::npos) << reason;
    EXPECT_FALSE(mqtt::readPasswordFile(dir.file("none"), password, reason));
    EXPECT_NE(reason.find("No such file"), std::string::npos) << reason;
    std::string empty = dir.write("empty", "\n");
    chmod(empty.c_str(), 0600);
    EXPECT_FALSE(mqtt::readPasswordFile(empty, password, reason));

    // In the service's credentials folder (closed to others), a file the
    // service reads through its group is fine; one open to others is not,
    // nor is the group's file beside that folder.
    {
        TempDir creds;
        std::string shared = creds.write("mqtt-password", "fromcreds\n");
        chmod(creds.path().c_str(), 0550);
        EnvVar dirVar("CREDENTIALS_DIRECTORY", creds.path().c_str());
        chmod(shared.c_str(), 0440);
        EXPECT_TRUE(mqtt::readPasswordFile(shared, password, reason)) << reason;
        EXPECT_EQ(password, "fromcreds");
        chmod(shared.c_str(), 0444);
        EXPECT_FALSE(mqtt::readPasswordFile(shared, password, reason));
        chmod(file.c_str(), 0640);
        EXPECT_FALSE(mqtt::readPasswordFile(file, password, reason));
        chmod(creds.path().c_str(), 0700);
    }

    chmod(file.c_str(), 0400);
    mqtt::Url url;
    mqtt::Credentials c;
    ASSERT_TRUE(mqtt::parseUrl("mqtt://host", url, reason));
    {
        EnvVar user("VANTOR_MQTT_USERNAME", nullptr), pw("VANTOR_MQTT_PASSWORD_FILE", nullptr);
        ASSERT_TRUE(mqtt::readCredentials(url, "", c, reason)) << reason;
        EXPECT_EQ(c.user, "");
        EXPECT_FALSE(c.hasPassword);
        // A password without a user name is of no use.
        EXPECT_FALSE(mqtt::readCredentials(url, file, c, reason));
        EXPECT_NE(reason.find("VANTOR_MQTT_USERNAME"), std::string::npos) << reason;
    }
    {
        EnvVar user("VANTOR_MQTT_USERNAME", "env-user"), pw("VANTOR_MQTT_PASSWORD_FILE", file.c_str());
        ASSERT_TRUE(mqtt::readCredentials(url, "", c, reason)) << reason;
        EXPECT_EQ(c.user, "env-user");
        EXPECT_EQ(c.password, "letmein");
        // The URL's user before the environment's.
        ASSERT_TRUE(mqtt::parseUrl("mqtt://url-user@host", url, reason));
        ASSERT_TRUE(mqtt::readCredentials(url, "", c, reason)) << reason;
        EXPECT_EQ(c.user, "url-user");
        // A file given outright before the environment's.
        EXPECT_FALSE(mqtt::readCredentials(url, dir.file("none"), c, reason));
    }
}

mqtt::Url parsed(const std::string &text) {
    mqtt::Url url;
    std::string reason;
    EXPECT_TRUE(mqtt::parseUrl(text, url, reason)) << reason;
    return url;
}

// Each way a connect fails says why in words, without the password.
TEST(MqttConnect, FailuresSayWhy) {
    NEED_MOSQUITTO();
    Broker broker({.password = true});
    ASSERT_TRUE(broker.ready) << broker.log();
    auto connect = [](const std::string &url, mqtt::Options options) {
        mqtt::Client client;
        std::string reason;
        options.timeout = 5;
        bool ok = client.connect(parsed(url), options, reason);
        return ok ? std::string("connected") : reason;
    };
    mqtt::Options right;
    right.credentials = {Broker::kUser, Broker::kPassword, true};
    mqtt::Options wrong = right;
    wrong.credentials.password = "guess";
    EXPECT_EQ(connect(broker.url(), right), "connected");
    std::string where = "mqtt://127.0.0.1:" + std::to_string(broker.port) + ": ";
    EXPECT_EQ(connect(broker.url(), wrong), where + "not authorised");
    EXPECT_EQ(connect(broker.url(), {}), where + "not authorised");
    int closed = freePort();
    EXPECT_EQ(connect("mqtt://127.0.0.1:" + std::to_string(closed), right),
              "mqtt://127.0.0.1:" + std::to_string(closed) + ": connection refused");
    EXPECT_EQ(connect("mqtt://no-such-host.invalid", right), "mqtt://no-such-host.invalid:1883: name not resolved");

    // A server that takes the connection and never answers.
    int mute = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(mute, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(listen(mute, 4), 0);
    getsockname(mute, reinterpret_cast<sockaddr *>(&a), &len);
    mqtt::Client client;
    mqtt::Options brief = right;
    brief.timeout = 0.5;
    std::string reason;
    std::string muteUrl = "mqtt://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    EXPECT_FALSE(client.connect(parsed(muteUrl), brief, reason));
    EXPECT_EQ(reason, muteUrl + ": no answer within 0.5 s");
    // A caller's signal to give up ends the wait at once.
    mqtt::Options stopped = right;
    stopped.timeout = 60;
    stopped.giveUp = [] { return true; };
    EXPECT_EQ(connect(muteUrl, stopped), muteUrl + ": given up");
    close(mute);

    // A client id longer than the protocol carries is said so.
    mqtt::Options longId = right;
    longId.clientId = std::string(70000, 'c');
    longId.cleanSession = false;
    EXPECT_EQ(connect(broker.url(), longId), where + "the client id is 70000 bytes long: at most 65535");
}

TEST(MqttConnect, TlsVerifiesTheBrokerAgainstTheCa) {
    NEED_MOSQUITTO();
    Broker broker({.tls = true});
    ASSERT_TRUE(broker.ready) << broker.log();
    auto connect = [&](const std::string &ca) {
        mqtt::Client client;
        mqtt::Options options;
        options.tls.ca = ca;
        options.timeout = 5;
        std::string reason;
        return client.connect(parsed(broker.tlsUrl()), options, reason) ? std::string("connected") : reason;
    };
    EXPECT_EQ(connect(broker.caFile), "connected");
    EXPECT_EQ(connect(broker.otherCaFile), broker.tlsUrl() + ": certificate not verified (against " +
                                               broker.otherCaFile + ")");
    // The system's authorities know nothing of our CA either.
    EXPECT_EQ(connect(""),
              broker.tlsUrl() + ": certificate not verified (against the system's authorities in /etc/ssl/certs)");
}

// What a client publishes reaches a subscriber; a persistent session gets
// what was published for it while it was away, across a broker restart.
TEST(MqttConnect, PersistentSessionGetsWhatCameWhileAway) {
    NEED_MOSQUITTO();
    Broker broker;
    ASSERT_TRUE(broker.ready) << broker.log();
    {
        Subscriber away(broker.url(), "t/#", "keeper");
        ASSERT_TRUE(away.ready) << away.error;
        away.client().disconnect();
    }
    ASSERT_TRUE(broker.restart()) << broker.log();
    Subscriber pub(broker.url());
    ASSERT_TRUE(pub.ready) << pub.error;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(pub.publish("t/" + std::to_string(i), std::to_string(i)));
    Subscriber back(broker.url(), "", "keeper");
    ASSERT_TRUE(back.ready) << back.error;
    ASSERT_TRUE(back.waitFor([](const mqtt::Message &m) { return m.topic == "t/4"; }));
    std::vector<mqtt::Message> got = back.messages();
    ASSERT_EQ(got.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i].payload, std::to_string(i));
}

// ---------------------------------------------------------------------------
// vantorctl bridge: a gateway simulator on a pseudo-terminal, the bridge
// holding it, and the broker between the bridge and the test's clients.

const std::string kBin = VQ_BIN_DIR;

// The gateway simulator on a link in a folder; ended and started again on
// the same link for an unplug.
class Gateway {
public:
    explicit Gateway(const TempDir &dir, std::vector<std::string> options = {})
        : link(dir.file("gateway")), options_(std::move(options)) {
        ready = start();
    }
    bool start() {
        std::vector<std::string> args = {kBin + "/gatewaysim", "--link", link};
        args.insert(args.end(), options_.begin(), options_.end());
        child_.start(args, {}, true);
        return child_.readLine(10) == link;  // printed once it answers
    }
    void stop() { child_.stop(); }
    const std::string link;
    bool ready = false;

private:
    std::vector<std::string> options_;
    Child child_;
};

// `vantorctl bridge` with these arguments, its stderr kept.
class BridgeRun {
public:
    explicit BridgeRun(std::vector<std::string> args, const std::vector<std::string> &env = {}) {
        args.insert(args.begin(), {kBin + "/vantorctl", "bridge"});
        child.start(args, env, false, true);
    }
    // Ends it with `sig`; its exit status, and all it said.
    int end(int sig = SIGTERM) {
        if (child.pid() <= 0) return -1;  // ended already: kill(-1) would reach every process
        vqtest::signalProcess(child.pid(), sig);
        int status = child.waitExit(15);
        err += child.readErrAll(2);
        return status;
    }
    Child child;
    std::string err;
};

// A bridge's arguments for a gateway on `link` through `url`.
std::vector<std::string> bridgeArgs(const std::string &link, const std::string &url, const std::string &name,
                                    std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--port", link, "--mqtt", url, "--gateway", name};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

nlohmann::json parsedJson(const std::string &text) {
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << text;
    return j;
}

// The set commands and frames it takes, written in the order they came;
// each state retained, each line on rx as JSON; a SIGTERM ends it with the
// status offline.
TEST(MqttBridge, CommandsInOrderStatesRetainedLinesOnRx) {
    NEED_MOSQUITTO();
    Broker broker;
    ASSERT_TRUE(broker.ready) << broker.log();
    TempDir dir;
    Gateway gateway(dir, {"--third", "7"});
    ASSERT_TRUE(gateway.ready);
    Subscriber sub(broker.url(), "vantor/gw1/#");
    ASSERT_TRUE(sub.ready) << sub.error;
    BridgeRun bridge(bridgeArgs(gateway.link, broker.url(), "gw1"));
    ASSERT_EQ(sub.waitLatest("vantor/gw1/status", "online"), "online") << bridge.end();

    Subscriber pub(broker.url());
    ASSERT_TRUE(pub.ready) << pub.error;
    for (int node = 1; node <= 20; ++node) {
        char t[64];
        std::snprintf(t, sizeof t, "vantor/gw1/node/%03d/set", node);
        ASSERT_TRUE(pub.publish(t, node % 2 ? "on" : "off"));
    }
    ASSERT_TRUE(pub.publish("vantor/gw1/tx", "0073\r"));
    ASSERT_TRUE(pub.publish("vantor/gw1/tx", "0053"));
    // Node 5 was set on above: off is the last frame's reply.
    ASSERT_EQ(sub.waitLatest("vantor/gw1/node/005/state", "off"), "off") << bridge.end() << bridge.err;

    // Every reply on rx, in the order the frames came.
    std::vector<int> order;
    for (const mqtt::Message &m : sub.messages()) {
        if (m.topic != "vantor/gw1/rx") continue;
        nlohmann::json j = parsedJson(m.payload);
        ASSERT_TRUE(j.contains("node")) << m.payload;
        order.push_back(j["node"]);
        EXPECT_EQ(j["line"].get<std::string>().size(), 4u) << m.payload;
        EXPECT_EQ(j["time"].get<std::string>().size(), 24u) << m.payload;  // 2026-12-16T23:40:01.123Z
        EXPECT_EQ(j["time"].get<std::string>().back(), 'Z') << m.payload;
        EXPECT_FALSE(m.retain);
        if (j["node"] == 7) {
            EXPECT_EQ(j["state"], "third") << m.payload;
        }
    }
    std::vector<int> expected;
    for (int node = 1; node <= 20; ++node) expected.push_back(node);
    expected.push_back(7);
    expected.push_back(5);
    EXPECT_EQ(order, expected);

    // A newcomer finds the states and the status retained.
    Subscriber late(broker.url(), "vantor/gw1/+/+/state");
    Subscriber lateStatus(broker.url(), "vantor/gw1/status");
    ASSERT_TRUE(late.ready && lateStatus.ready);
    ASSERT_TRUE(late.waitFor([](const mqtt::Message &m) { return m.topic == "vantor/gw1/node/020/state"; }));
    std::map<std::string, std::string> states;
    for (const mqtt::Message &m : late.messages()) {
        EXPECT_TRUE(m.retain) << m.topic;
        states[m.topic] = m.payload;
    }
    EXPECT_EQ(states.size(), 20u);
    EXPECT_EQ(states["vantor/gw1/node/001/state"], "on");
    EXPECT_EQ(states["vantor/gw1/node/002/state"], "off");
    EXPECT_EQ(states["vantor/gw1/node/005/state"], "off");
    EXPECT_EQ(states["vantor/gw1/node/007/state"], "third");
    EXPECT_EQ(lateStatus.waitLatest("vantor/gw1/status", "online"), "online");
    EXPECT_TRUE(lateStatus.messages().front().retain);

    EXPECT_EQ(bridge.end(SIGTERM), 0) << bridge.err;
    EXPECT_EQ(sub.waitLatest("vantor/gw1/status", "offline"), "offline");
    EXPECT_EQ(sub.waitFor([](const mqtt::Message &m) { return m.topic == "vantor/gw1/error"; }, 0), std::nullopt);
}

// Whatever is no command is refused on error, and nothing reaches the
// gateway; lines that name no node go on rx as such.
TEST(MqttBridge, RefusesWhatIsNoCommand) {
    NEED_MOSQUITTO();
    Broker broker;
    ASSERT_TRUE(broker.ready) << broker.log();
    TempDir dir;
    Gateway gateway(dir, {"--garbage", "1", "--seed", "3"});
    ASSERT_TRUE(gateway.ready);
    Subscriber sub(broker.url(), "vantor/gw2/#");
    ASSERT_TRUE(sub.ready) << sub.error;
    BridgeRun bridge(bridgeArgs(gateway.link, broker.url(), "gw2"));
    ASSERT_EQ(sub.waitLatest("vantor/gw2/status", "online"), "online") << bridge.end() << bridge.err;

    struct Case {
        const char *leaf, *payload, *reason;
    };
    const Case cases[] = {
        {"tx", "2013", "no node 201: nodes are 001 to 200"},
        {"tx", "0003", "no node 000: nodes are 001 to 200"},
        {"tx", "0014", "no command 4: 2 (on) or 3 (off)"},
        {"tx", "00123", "not a node frame: NNNd, node 001 to 200, d 2 (on) or 3 (off)"},
        {"tx", "0012\r0022\r", "not a node frame: NNNd, node 001 to 200, d 2 (on) or 3 (off)"},
        {"tx", "x012", "not a node frame: NNNd, node 001 to 200, d 2 (on) or 3 (off)"},
        {"tx", "", "not a node frame: NNNd, node 001 to 200, d 2 (on) or 3 (off)"},
        {"node/1/set", "on", "\"1\" is not a node: 001 to 200"},
        {"node/201/set", "on", "\"201\" is not a node: 001 to 200"},
        {"node/001/set", "ON", "not a command: on or off"},
        {"node/001/set", "on\n", "not a command: on or off"},
        {"node/001/set", "\xff\x01", "not a command: on or off"},
    };
    Subscriber pub(broker.url());
    ASSERT_TRUE(pub.ready) << pub.error;
    for (const Case &c : cases) ASSERT_TRUE(pub.publish(std::string("vantor/gw2/") + c.leaf, c.payload));
    // A good one last: its reply shows the refused ones wrote nothing.
    ASSERT_TRUE(pub.publish("vantor/gw2/node/009/set", "off"));
    ASSERT_TRUE(sub.waitFor([](const mqtt::Message &m) { return m.topic == "vantor/gw2/node/009/state"; }));

    std::vector<nlohmann::json> errors, rx;
    for (const mqtt::Message &m : sub.messages()) {
        if (m.topic == "vantor/gw2/error") errors.push_back(parsedJson(m.payload));
        if (m.topic == "vantor/gw2/rx") rx.push_back(parsedJson(m.payload));
    }
    ASSERT_EQ(errors.size(), std::size(cases));
    for (size_t i = 0; i < errors.size(); ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(errors[i]["topic"], std::string("vantor/gw2/") + c.leaf) << i;
        EXPECT_EQ(errors[i]["reason"], c.reason) << i;
        if (std::string(c.payload) != "\xff\x01") {
            EXPECT_EQ(errors[i]["payload"], c.payload) << i;
        }
    }
    // Bytes that are no UTF-8 come as the characters of their values.
    EXPECT_EQ(errors.back()["payload"], "\u00ff\u0001");
    // The garbage line the simulator sends first, then the reply.
    ASSERT_EQ(rx.size(), 2u);
    EXPECT_EQ(rx[0]["reply"], false) << rx[0];
    EXPECT_FALSE(rx[0].contains("node")) << rx[0];
    EXPECT_EQ(rx[1]["line"], "0093");
    EXPECT_EQ(rx[1]["state"], "off");
    EXPECT_EQ(bridge.end(), 0) << bridge.err;
}

// A bridge killed without a word shows offline all the same (its last
// will); the port's unplug shows as port-lost, and the bridge takes the
// port again once it is back.
TEST(MqttBridge, LastWillAndThePortsUnplug) {
    NEED_MOSQUITTO();
    Broker broker;
    ASSERT_TRUE(broker.ready) << broker.log();
    TempDir dir;
    Gateway gateway(dir);
    ASSERT_TRUE(gateway.ready);
    Subscriber sub(broker.url(), "vantor/gw3/#");
    ASSERT_TRUE(sub.ready) << sub.error;
    Subscriber pub(broker.url());
    ASSERT_TRUE(pub.ready) << pub.error;
    {
        BridgeRun bridge(bridgeArgs(gateway.link, broker.url(), "gw3"));
        ASSERT_EQ(sub.waitLatest("vantor/gw3/status", "online"), "online") << bridge.end() << bridge.err;
        EXPECT_EQ(bridge.end(SIGKILL), 128 + SIGKILL);
        EXPECT_EQ(sub.waitLatest("vantor/gw3/status", "offline"), "offline");
    }

    BridgeRun bridge(bridgeArgs(gateway.link, broker.url(), "gw3"));
    ASSERT_EQ(sub.waitLatest("vantor/gw3/status", "online"), "online") << bridge.end() << bridge.err;
    gateway.stop();
    ASSERT_EQ(sub.waitLatest("vantor/gw3/status", "port-lost"), "port-lost") << bridge.end() << bridge.err;
    // A command while the port is gone is refused, not kept for later.
    ASSERT_TRUE(pub.publish("vantor/gw3/node/004/set", "on"));
    auto refused = sub.waitFor([](const mqtt::Message &m) { return m.topic == "vantor/gw3/error"; });
    ASSERT_TRUE(refused);
    EXPECT_EQ(parsedJson(refused->payload)["reason"], "frame not accepted: the gateway's port is lost");

    ASSERT_TRUE(gateway.start());
    ASSERT_EQ(sub.waitLatest("vantor/gw3/status", "online"), "online") << bridge.end() << bridge.err;
    ASSERT_TRUE(pub.publish("vantor/gw3/node/004/set", "on"));
    EXPECT_EQ(sub.waitLatest("vantor/gw3/node/004/state", "on"), "on") << bridge.end() << bridge.err;
    EXPECT_EQ(bridge.end(), 0);
    EXPECT_NE(bridge.err.find("waiting for the port to come back"), std::string::npos) << bridge.err;
    EXPECT_NE(bridge.err.find("is open again"), std::string::npos) << bridge.err;
}

// Set commands published while the broker restarts (the bridge not back
// yet) wait in the bridge's persistent session: every node's state comes.
TEST(MqttBridge, BrokerRestartLosesNoCommand) {
    NEED_MOSQUITTO();
    Broker broker;
    ASSERT_TRUE(broker.ready) << broker.log();
    TempDir dir;
    Gateway gateway(dir);
    ASSERT_TRUE(gateway.ready);
    BridgeRun bridge(bridgeArgs(gateway.link, broker.url(), "gw4"));
    {
        Subscriber status(broker.url(), "vantor/gw4/status");
        ASSERT_TRUE(status.ready) << status.error;
        ASSERT_EQ(status.waitLatest("vantor/gw4/status", "online"), "online") << bridge.end() << bridge.err;
    }
    ASSERT_TRUE(broker.restart()) << broker.log();
    {
        // A persistent client of its own, as a dashboard would be.
        Subscriber pub(broker.url(), "", "dashboard");
        ASSERT_TRUE(pub.ready) << pub.error;
        for (int node = 1; node <= vantor::kNodeCount; ++node) {
            char t[64];
            std::snprintf(t, sizeof t, "vantor/gw4/node/%03d/set", node);
            ASSERT_TRUE(pub.publish(t, "on"));
        }
    }
    Subscriber states(broker.url(), "vantor/gw4/node/+/state");
    ASSERT_TRUE(states.ready) << states.error;
    std::set<std::string> on;
    Broker::waitUntil(
        [&] {
            for (const mqtt::Message &m : states.messages())
                if (m.payload == "on") on.insert(m.topic);
            return on.size() == vantor::kNodeCount;
        },
        30);
    EXPECT_EQ(on.size(), static_cast<size_t>(vantor::kNodeCount)) << bridge.end() << bridge.err;
    // Back on the broker, the bridge says it is online again.
    Subscriber status(broker.url(), "vantor/gw4/status");
    ASSERT_TRUE(status.ready) << status.error;
    EXPECT_EQ(status.waitLatest("vantor/gw4/status", "online"), "online");
    EXPECT_EQ(bridge.end(), 0);
    EXPECT_NE(bridge.err.find("lost the broker"), std::string::npos) << bridge.err;
    EXPECT_NE(bridge.err.find("(session resumed)"), std::string::npos) << bridge.err;
}

// At start, a broker that cannot be used ends the bridge with status 2 and
// the reason, never the password.
TEST(MqttBridge, StartFailuresSayWhyAndEndWith2) {
    NEED_MOSQUITTO();
    Broker broker({.password = true});
    ASSERT_TRUE(broker.ready) << broker.log();
    TempDir dir;
    Gateway gateway(dir);
    ASSERT_TRUE(gateway.ready);
    std::string wrong = dir.write("wrong", "not the password\n");
    chmod(wrong.c_str(), 0600);
    std::string open = dir.write("open", std::string(Broker::kPassword) + "\n");
    chmod(open.c_str(), 0644);
    const std::string user = std::string(Broker::kUser) + "@";
    const std::string where = "mqtt://127.0.0.1:" + std::to_string(broker.port);
    const std::string closed = "mqtt://127.0.0.1:" + std::to_string(freePort());
    struct Case {
        std::string url, passwordFile, said;
    };
    const Case cases[] = {
        {"mqtt://" + user + "127.0.0.1:" + std::to_string(broker.port), wrong,
         "cannot use the broker: " + where + ": not authorised"},
        {where, "", "cannot use the broker: " + where + ": not authorised"},
        {"mqtt://" + user + "127.0.0.1:" + std::to_string(broker.port), open, "is open to others (mode 0644)"},
        {closed, "", "cannot use the broker: " + closed + ": connection refused"},
        {"mqtt://127.0.0.1:99999", "", "is not a broker URL: the port is a number of 1 to 65535"},
        {"http://127.0.0.1", "", "is not a broker URL"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {kBin + "/vantorctl", "bridge", "--port", gateway.link, "--mqtt", c.url,
                                         "--gateway", "gw5"};
        if (!c.passwordFile.empty()) args.insert(args.end(), {"--password-file", c.passwordFile});
        RunResult r = runProgram(args, {}, 20);
        EXPECT_EQ(r.status, 2) << c.url << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.url << ": " << r.err;
        EXPECT_EQ(r.err.find(Broker::kPassword), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("not the password"), std::string::npos) << r.err;
    }
    // The right password opens the way.
    Subscriber sub(broker.url(), "", "", [] {
        mqtt::Options o;
        o.credentials = {Broker::kUser, Broker::kPassword, true};
        return o;
    }());
    ASSERT_TRUE(sub.ready) << sub.error;
    ASSERT_TRUE(sub.client().subscribeAndWait("vantor/gw5/status", 1, 10));
    BridgeRun bridge(bridgeArgs(gateway.link, broker.url(), "gw5", {"--password-file", broker.passwordFile}),
                     {"VANTOR_MQTT_USERNAME=" + std::string(Broker::kUser)});
    EXPECT_EQ(sub.waitLatest("vantor/gw5/status", "online"), "online") << bridge.end() << bridge.err;
    EXPECT_EQ(bridge.end(), 0);
}

// --ha-discovery: each node a switch of the gateway's device, on the
// bridge's topics; the options read from a configuration file.
TEST(MqttBridge, HomeAssistantDiscoveryFromAConfigurationFile) {
    NEED_MOSQUITTO();
    Broker broker;
    ASSERT_TRUE(broker.ready) << broker.log();
    TempDir dir;
    Gateway gateway(dir);
    ASSERT_TRUE(gateway.ready);
    Subscriber sub(broker.url(), "homeassistant/switch/#");
    ASSERT_TRUE(sub.ready) << sub.error;
    std::string conf = dir.write("bridge-gw6.conf", "# as the service reads it\nport = " + gateway.link +
                                                        "\nmqtt = " + broker.url() +
                                                        "\ngateway = gw6\ntopic-prefix = site/a\nha-discovery = true\n");
    BridgeRun bridge({"--config", conf});
    ASSERT_TRUE(sub.waitFor(
        [](const mqtt::Message &m) { return m.topic == "homeassistant/switch/vantor_gw6_200/config"; }))
        << bridge.end() << bridge.err;
    // Retained: a newcomer finds them all.
    Subscriber late(broker.url(), "homeassistant/switch/#");
    ASSERT_TRUE(late.ready) << late.error;
    ASSERT_TRUE(late.waitFor(
        [](const mqtt::Message &m) { return m.topic == "homeassistant/switch/vantor_gw6_200/config"; }));
    std::map<std::string, nlohmann::json> configs;
    for (const mqtt::Message &m : late.messages()) {
        EXPECT_TRUE(m.retain) << m.topic;
        configs[m.topic] = parsedJson(m.payload);
    }
    ASSERT_EQ(configs.size(), static_cast<size_t>(vantor::kNodeCount));
    nlohmann::json c = configs["homeassistant/switch/vantor_gw6_042/config"];
    EXPECT_EQ(c["unique_id"], "vantor_gw6_042");
    EXPECT_EQ(c["state_topic"], "site/a/gw6/node/042/state");
    EXPECT_EQ(c["command_topic"], "site/a/gw6/node/042/set");
    EXPECT_EQ(c["availability_topic"], "site/a/gw6/status");
    EXPECT_EQ(c["payload_on"], "on");
    EXPECT_EQ(c["payload_off"], "off");
    EXPECT_EQ(c["state_on"], "on");
    EXPECT_EQ(c["state_off"], "off");
    EXPECT_EQ(c["payload_available"], "online");
    EXPECT_EQ(c["payload_not_available"], "offline");
    EXPECT_EQ(c["device"]["identifiers"], nlohmann::json::array({"vantor_gw6"}));
    EXPECT_EQ(c["device"]["name"], "Vantor gateway gw6");
    // The switch's command reaches the node.
    Subscriber state(broker.url(), "site/a/gw6/node/042/state");
    ASSERT_TRUE(state.ready);
    ASSERT_TRUE(state.publish(c["command_topic"], c["payload_on"]));
    EXPECT_EQ(state.waitLatest("site/a/gw6/node/042/state", "on"), "on") << bridge.end() << bridge.err;
    EXPECT_EQ(bridge.end(), 0);
}

// mqtts://: the broker's certificate verified against --tls-ca; the wrong
// CA is refused at start.
TEST(MqttBridge, MqttsVerifiesTheBroker) {
    NEED_MOSQUITTO();
    Broker broker({.tls = true});
    ASSERT_TRUE(broker.ready) << broker.log();
    TempDir dir;
    Gateway gateway(dir);
    ASSERT_TRUE(gateway.ready);
    RunResult refused = runProgram({kBin + "/vantorctl", "bridge", "--port", gateway.link, "--mqtt",
                                    broker.tlsUrl(), "--gateway", "gw7", "--tls-ca", broker.otherCaFile},
                                   {}, 20);
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_NE(refused.err.find(broker.tlsUrl() + ": certificate not verified (against " + broker.otherCaFile + ")"),
              std::string::npos)
        << refused.err;

    Subscriber sub(broker.url(), "vantor/gw7/status");
    ASSERT_TRUE(sub.ready) << sub.error;
    BridgeRun bridge(bridgeArgs(gateway.link, broker.tlsUrl(), "gw7", {"--tls-ca", broker.caFile}));
    EXPECT_EQ(sub.waitLatest("vantor/gw7/status", "online"), "online") << bridge.end() << bridge.err;
    EXPECT_EQ(bridge.end(), 0);
}

// What the command line or a configuration file may not say: a usage
// error (64) with the reason, before any broker or port is touched. No
// value of a configuration file is ever repeated (the service's journal
// would keep it), nor a name of thousands of characters.
TEST(MqttBridge, UsageErrors) {
    TempDir dir;
    const std::vector<std::string> base = {"--port", dir.file("none"), "--mqtt", "mqtt://127.0.0.1:1"};
    const std::string secret = "hunter2-Secret";
    const std::string good = "port = /dev/null\nmqtt = mqtt://h\ngateway = g\n";
    auto conf = [&](const std::string &name, const std::string &text) { return dir.write(name, text); };
    std::string fifo = dir.file("fifo.conf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string never = "a password is never taken from the command line or a configuration file";
    const std::string longName(70000, 'g');
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    const Case cases[] = {
        {{"--gateway", "gw/1"}, "--gateway: \"gw/1\" is not a gateway name: letters, digits, '-', '_' and '.'"},
        {{"--gateway", "gw+"}, "is not a gateway name"},
        {{"--gateway", longName}, "--gateway: a gateway name is at most 64 characters: this one has 70000"},
        {{"--gateway", "g", "--topic-prefix", std::string(300, 'p')},
         "--topic-prefix: a topic prefix is at most 128 characters: this one has 300"},
        {{"--gateway", "g", "--topic-prefix", "site/#"}, "\"site/#\" is not a topic prefix"},
        {{"--gateway", "g", "--topic-prefix", "/vantor"}, "\"/vantor\" is not a topic prefix"},
        {{"--gateway", "g", "--password", "x"}, never},
        {{"--gateway", "g", "--password=x"}, never},
        // Keys that are no option: named, their values not.
        {{"--config", conf("pw.conf", good + "password = " + secret + "\n")}, "line 4: \"password\" is not an option of bridge: " + never},
        {{"--config", conf("pw2.conf", good + "Password = " + secret + "\n")}, "\"Password\" is not an option of bridge: " + never},
        {{"--config", conf("pw3.conf", "passwd=" + secret + "\n")}, "line 1: \"passwd\" is not an option of bridge: " + never},
        {{"--config", conf("pw4.conf", "mqtt-password = '" + secret + "'\n")}, "\"mqtt-password\" is not an option of bridge: " + never},
        {{"--config", conf("pw5.conf", "pasword = " + secret + "\n")}, "\"pasword\" is not an option of bridge: " + never},
        {{"--config", conf("typo.conf", "topic_prefix = " + secret + "\n")}, "\"topic_prefix\" is not an option of bridge (is it topic-prefix?)"},
        {{"--config", conf("alone.conf", good + secret + "\n")}, "line 4: not a line of `key = value` (its text is not shown"},
        {{"--config", conf("flag.conf", "ha-discovery = " + secret + "\n")}, "line 1: ha-discovery is true or false"},
        {{"--config", conf("twice.conf", good + "gateway = " + secret + "\n")}, "line 4: gateway was given on line 3 already"},
        // A value the option's check refuses: the check's words, not the value.
        {{"--config", conf("baud.conf", good + "baud = " + secret + "\n")},
         "line 4: baud: the value is not a speed: a whole number of bit/s, such as 9600"},
        {{"--config", conf("name.conf", "port = /dev/null\nmqtt = mqtt://h\ngateway = " + secret + "/x\n")},
         "line 3: gateway: the value is not a gateway name"},
        {{"--gateway", "g", "--config", conf("send.conf", "[send]\non = 1\n")}, "line 1: \"[send]\" is not a section"},
        {{"--gateway", "g", "--config", dir.file("missing.conf")}, "--config \"" + dir.file("missing.conf") + "\": cannot read it: No such file"},
        // Nothing to wait for: a FIFO or a device is no configuration file.
        {{"--gateway", "g", "--config", fifo}, "cannot read it: not a regular file"},
        {{"--gateway", "g", "--config", "/dev/zero"}, "cannot read it: not a regular file"},
        {{"--gateway", "g", "--config", conf("big.conf", std::string(70000, '#'))}, "cannot read it: larger than 64 KiB"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {kBin + "/vantorctl", "bridge"};
        if (c.args.front() != "--config") args.insert(args.end(), base.begin(), base.end());
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = runProgram(args, {}, 20);
        std::string shown = c.args.back().substr(0, 80);
        EXPECT_EQ(r.status, 64) << shown << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << shown << ": " << r.err;
        EXPECT_EQ(r.err.find("cannot use the broker"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("hunter2"), std::string::npos) << r.err;
        EXPECT_LT(r.err.size(), 1000u) << shown;
    }
}

// SIGTERM ends a bridge whose broker took the connection and never
// answers, without waiting out the connect's limit (10 s).
TEST(MqttBridge, SigtermWhileTheBrokerDoesNotAnswer) {
    int mute = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(mute, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(listen(mute, 4), 0);
    getsockname(mute, reinterpret_cast<sockaddr *>(&a), &len);
    TempDir dir;
    BridgeRun bridge(bridgeArgs(dir.file("none"), "mqtt://127.0.0.1:" + std::to_string(ntohs(a.sin_port)), "gw10"));
    pollfd p {mute, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    int held = accept(mute, nullptr, nullptr);
    ASSERT_GE(held, 0);
    vqtest::signalProcess(bridge.child.pid(), SIGTERM);
    EXPECT_EQ(bridge.child.waitExit(5), 0);
    bridge.err += bridge.child.readErrAll(2);
    EXPECT_NE(bridge.err.find("ending"), std::string::npos) << bridge.err;
    EXPECT_EQ(bridge.err.find("no answer within"), std::string::npos) << bridge.err;
    close(held);
    close(mute);
}

// A gateway's line that the test plays on a pseudo-terminal: it takes at
// most `pace` bytes each 10 ms (10: about 9600 bit/s; 0 holds the line
// still; -1 takes all there is) and keeps them.
class SlowLine {
public:
    SlowLine() {
        peer_.makeRaw();
        thread_ = std::thread([this] { run(); });
    }
    ~SlowLine() {
        stop_ = true;
        thread_.join();
    }
    const std::string &path() const { return peer_.path(); }
    std::string taken() const {
        std::lock_guard lock(mutex_);
        return taken_;
    }
    std::atomic<int> pace {10};

private:
    void run() {
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            int n = pace;
            if (n == 0) continue;
            char buf[65536];
            ssize_t got = read(peer_.fd(), buf, n < 0 ? sizeof buf : std::min<size_t>(n, sizeof buf));
            if (got <= 0) continue;
            std::lock_guard lock(mutex_);
            taken_.append(buf, static_cast<size_t>(got));
        }
    }
    PtyPeer peer_;
    mutable std::mutex mutex_;
    std::string taken_;
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};

// Set commands far faster than a 9600 bit/s line takes them wait their
// turn: none is refused below the bound of 4096 waiting frames, and every
// one reaches the gateway in order. Past the bound (the line held still)
// a command is refused with that reason.
TEST(MqttBridge, CommandsWaitForASlowLine) {
    NEED_MOSQUITTO();
    Broker broker;
    ASSERT_TRUE(broker.ready) << broker.log();
    SlowLine line;
    Subscriber sub(broker.url(), "vantor/gw8/#");
    ASSERT_TRUE(sub.ready) << sub.error;
    BridgeRun bridge(bridgeArgs(line.path(), broker.url(), "gw8"));
    ASSERT_EQ(sub.waitLatest("vantor/gw8/status", "online"), "online") << bridge.end() << bridge.err;
    Subscriber pub(broker.url());
    ASSERT_TRUE(pub.ready) << pub.error;
    auto errors = [&] {
        size_t n = 0;
        for (const mqtt::Message &m : sub.messages()) n += m.topic == "vantor/gw8/error";
        return n;
    };
    std::string expected;
    auto publishSet = [&](int i) {
        int node = i % vantor::kNodeCount + 1, command = i / vantor::kNodeCount % 2 ? 3 : 2;
        char t[64], frame[8];
        std::snprintf(t, sizeof t, "vantor/gw8/node/%03d/set", node);
        std::snprintf(frame, sizeof frame, "%03d%d\r", node, command);
        expected += frame;
        return pub.publish(t, command == 2 ? "on" : "off");
    };

    // The frames of 5,000 commands are more than the terminal and the
    // output queue hold (about 21 KB).
    const int many = 5000;
    for (int i = 0; i < many; ++i) ASSERT_TRUE(publishSet(i)) << i;
    line.pace = -1;  // the gateway catches up
    EXPECT_TRUE(Broker::waitUntil([&] { return line.taken().size() >= expected.size(); }, 60))
        << line.taken().size() << " bytes of " << expected.size();
    EXPECT_TRUE(line.taken() == expected) << "the frames, in the order of their commands";
    EXPECT_EQ(errors(), 0u) << sub.waitFor([](const mqtt::Message &m) { return m.topic == "vantor/gw8/error"; }, 0)
                                   .value_or(mqtt::Message {})
                                   .payload;

    // The line held still: commands are taken until 4096 frames wait beyond
    // what the terminal holds, then refused.
    line.pace = 0;
    const size_t before = expected.size();
    int sent = 0;
    while (sent < 20000 && (sent % 100 || errors() == 0)) ASSERT_TRUE(publishSet(sent++));
    EXPECT_GT(sent, 4096);
    line.pace = -1;
    // Each command's frame is written or refused.
    auto written = [&] { return static_cast<int>((line.taken().size() - before) / vantor::kFrameLength); };
    EXPECT_TRUE(Broker::waitUntil([&] { return written() + static_cast<int>(errors()) == sent; }, 60))
        << written() << " written, " << errors() << " refused of " << sent;
    for (const mqtt::Message &m : sub.messages()) {
        if (m.topic != "vantor/gw8/error") continue;
        EXPECT_EQ(parsedJson(m.payload)["reason"],
                  "frame not accepted: 4096 frames wait for the gateway's line already (the most the bridge keeps): "
                  "it takes them slower than they come");
    }
    EXPECT_EQ(bridge.end(), 0) << bridge.err;
}

// While the broker is away, the gateway's lines are not kept for it: they
// are dropped (counted), the nodes' states they carried kept, the latest
// of each. Back on the broker the bridge publishes those states and says
// what it dropped, on stderr and on error; at most the publications the
// broker had not acknowledged when it went (1000 at most) come late.
TEST(MqttBridge, LinesWhileTheBrokerIsAwayAreDroppedAndSaid) {
    NEED_MOSQUITTO();
    Broker broker;
    ASSERT_TRUE(broker.ready) << broker.log();
    PtyPeer line;
    ASSERT_TRUE(line.makeRaw());
    // A persistent session: it gets, after the broker's restart, what was
    // published for it before.
    Subscriber sub(broker.url(), "vantor/gw9/#", "watcher");
    ASSERT_TRUE(sub.ready) << sub.error;
    BridgeRun bridge(bridgeArgs(line.path(), broker.url(), "gw9"));
    ASSERT_EQ(sub.waitLatest("vantor/gw9/status", "online"), "online") << bridge.end() << bridge.err;

    // The gateway talks: 2,000 numbered lines a second.
    std::atomic<int> written {0};
    std::atomic<bool> talking {true}, replyNow {false};
    std::thread talker([&] {
        while (talking) {
            std::string lines;
            for (int i = 0; i < 20; ++i) {
                char l[16];
                std::snprintf(l, sizeof l, "L%06d\r", written + i);
                lines += l;
            }
            if (replyNow.exchange(false)) lines += "0422\r";  // node 42 on
            if (write(line.fd(), lines.data(), lines.size()) < 0) return;
            written += 20;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    auto lineNumber = [](const mqtt::Message &m) {
        if (m.topic != "vantor/gw9/rx") return -1;
        std::string l = parsedJson(m.payload)["line"];
        return l.size() == 7 && l[0] == 'L' ? std::stoi(l.substr(1)) : -1;
    };
    EXPECT_TRUE(sub.waitFor([&](const mqtt::Message &m) { return lineNumber(m) >= 500; }));
    broker.stop();
    const int away = written;
    // Three seconds of lines, a reply among them.
    Broker::waitUntil([&] { return written >= away + 6000; }, 20);
    replyNow = true;
    Broker::waitUntil([&] { return !replyNow; }, 5);
    ASSERT_TRUE(broker.start()) << broker.log();
    const int back = written;
    auto report = sub.waitFor(
        [](const mqtt::Message &m) {
            return m.topic == "vantor/gw9/error" && m.payload.find("the broker was away") != std::string::npos;
        },
        60);
    talking = false;
    talker.join();
    ASSERT_TRUE(report) << bridge.end() << bridge.err;
    nlohmann::json j = parsedJson(report->payload);
    EXPECT_EQ(j["reason"], "lines from the gateway dropped: the broker was away") << j;
    EXPECT_EQ(j["topic"], "vantor/gw9/rx");
    EXPECT_GE(j["dropped"].get<long>(), back - away - 1000) << j;
    // Every line written comes, in the end, published or counted as
    // dropped in a report: the last ones too may be dropped (and said),
    // should the broker of a busy machine still be behind when they come.
    const long all = written;
    std::set<int> delivered;
    long dropped = 0;  // in every report
    int stale = 0;
    size_t seen = 0;
    auto accounted = [&] {
        std::vector<mqtt::Message> got = sub.messages();
        for (; seen < got.size(); ++seen) {
            const mqtt::Message &m = got[seen];
            if (m.topic == "vantor/gw9/error") dropped += parsedJson(m.payload)["dropped"].get<long>();
            int n = lineNumber(m);
            if (n < 0) continue;
            delivered.insert(n);
            stale += n > away && n < back;
        }
        return static_cast<long>(delivered.size()) + dropped >= all;
    };
    bool whole = false;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !(whole = accounted()) && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(whole) << delivered.size() << " lines published and " << dropped << " counted as dropped of " << all
                       << "\n"
                       << (bridge.err += bridge.child.readErrAll(0.5));
    EXPECT_LE(stale, 1000) << "lines written while the broker was away, published late";
    // The state the dropped reply carried is published, retained (before
    // the report of the lines it came among).
    Subscriber late(broker.url(), "vantor/gw9/node/042/state");
    ASSERT_TRUE(late.ready) << late.error;
    EXPECT_EQ(late.waitLatest("vantor/gw9/node/042/state", "on"), "on")
        << (bridge.err += bridge.child.readErrAll(0.5));
    EXPECT_EQ(bridge.end(), 0);
    EXPECT_NE(bridge.err.find(j["dropped"].dump() + " lines from the gateway dropped, from "), std::string::npos)
        << bridge.err;
}

// A gateway that talks faster than the broker takes the bridge's
// publications (here a broker held still for all but a millisecond in
// fifty): lines
// are dropped, and while the gateway goes on talking the broker gets the
// states they carried and the report of them, not only new lines.
TEST(MqttBridge, DropsAreSaidWhileTheGatewayOutrunsTheBroker) {
    NEED_MOSQUITTO();
    Broker broker;
    ASSERT_TRUE(broker.ready) << broker.log();
    PtyPeer line;
    ASSERT_TRUE(line.makeRaw());
    Subscriber sub(broker.url(), "vantor/gw11/#");
    ASSERT_TRUE(sub.ready) << sub.error;
    BridgeRun bridge(bridgeArgs(line.path(), broker.url(), "gw11"));
    ASSERT_EQ(sub.waitLatest("vantor/gw11/status", "online"), "online") << bridge.end() << bridge.err;

    // 2,000 lines a second, node 7's reply "on" among them now and then.
    std::atomic<bool> talking {true};
    std::thread talker([&] {
        for (int batch = 0; talking; ++batch) {
            std::string lines = batch % 50 == 0 ? "0072\r" : "";
            for (int i = 0; i < 20; ++i) lines += "L000000\r";
            if (write(line.fd(), lines.data(), lines.size()) < 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::atomic<bool> slow {true};
    std::thread brake([&] {
        while (slow && broker.pid() > 0) {
            vqtest::signalProcess(broker.pid(), SIGSTOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            vqtest::signalProcess(broker.pid(), SIGCONT);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    auto report = sub.waitFor(
        [](const mqtt::Message &m) {
            return m.topic == "vantor/gw11/error" && m.payload.find("slower than they came") != std::string::npos;
        },
        60);
    slow = false;
    brake.join();
    talking = false;
    talker.join();
    ASSERT_TRUE(report) << bridge.end() << bridge.err;
    EXPECT_EQ(parsedJson(report->payload)["reason"],
              "lines from the gateway dropped: the broker took them slower than they came (1000 publications "
              "waited for it)");
    EXPECT_EQ(sub.waitLatest("vantor/gw11/node/007/state", "on"), "on");
    EXPECT_EQ(bridge.end(), 0) << bridge.err;
}

}  // namespace
