// The console on a gateway bridged to an MQTT broker, through a real
// mosquitto: what names such a port, the broker in the settings, the port
// popup offering the broker's gateways, and a console on one of them while
// its bridge comes and goes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "addresses.hpp"
#include "broker.hpp"
#include "console_fixture.hpp"
#include "settings.hpp"

using namespace vqtest;
namespace addresses = vantor::addresses;

namespace {

void writeFile(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

TEST(MqttAddresses, GatewaysOnABrokerAreAddressesOfTheirOwnKind) {
    using K = addresses::Kind;
    struct Case {
        const char *name;
        K kind;
    };
    for (Case c : {
             Case{"mqtt://broker/gw1", K::Mqtt},
             Case{"mqtt://broker:1883/gw-1_a.b", K::Mqtt},
             Case{"mqtts://ops@broker.site:8883/site/north/gw1", K::Mqtts},
             Case{"mqtt://[::1]:1883/gw1", K::Mqtt},
             Case{"mqtt://[::1]/gw1", K::Mqtt},
             Case{"mqtt://broker", K::None},            // no gateway
             Case{"mqtt://broker/", K::None},
             Case{"mqtt://broker/gw+1", K::None},       // a wildcard in the name
             Case{"mqtt://broker/a//gw1", K::None},     // an empty level
             Case{"mqtt://broker/#/gw1", K::None},
             Case{"mqtt://ops:secret@broker/gw1", K::None},  // a password is never part of a name
             Case{"mqtt://broker:0/gw1", K::None},
             Case{"mqtt://::1/gw1", K::None},
             Case{"tcp://broker", K::None},             // the port stays required there
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(addresses::kindOf(c.name), c.kind);
    }
    EXPECT_TRUE(addresses::isBrokerUrl("mqtts://ops@broker:8883/"));
    EXPECT_FALSE(addresses::isBrokerUrl("mqtt://ops:secret@broker"));
    EXPECT_FALSE(addresses::isBrokerUrl("tcp://broker:1883"));
}

TEST(MqttSettings, TheBrokerIsKeptOnlyOnceSetAndBadValuesAreDefaulted) {
    namespace settings = vantor::settings;
    TempDir dir;
    std::string path = dir.file("vantor.ini");
    // A file without the section reads as before and is written back
    // without it; once set, it is kept.
    writeFile(path, "[port]\nbaud = 19200\n");
    settings::Reading r = settings::read(path);
    EXPECT_TRUE(r.problems.empty());
    EXPECT_EQ(r.values.mqttUrl, "");
    EXPECT_EQ(r.values.topicPrefix, "vantor");
    std::string why;
    ASSERT_TRUE(settings::save(path, r.values, why)) << why;
    EXPECT_EQ(readFile(path).find("[mqtt]"), std::string::npos);
    r.values.mqttUrl = "mqtts://ops@broker:8883";
    ASSERT_TRUE(settings::save(path, r.values, why)) << why;
    EXPECT_EQ(settings::read(path).values, r.values);

    writeFile(path, "[mqtt]\nurl = mqtt://ops:secret@broker\ntopic_prefix = site/+\n");
    r = settings::read(path);
    EXPECT_EQ(r.values, settings::Settings{});
    ASSERT_EQ(r.problems.size(), 2u);
    EXPECT_NE(r.problems[0].find("[mqtt] url is not a broker's URL"), std::string::npos) << r.problems[0];
    EXPECT_NE(r.problems[1].find("[mqtt] topic_prefix is not a topic prefix"), std::string::npos) << r.problems[1];
}

// What a bridge keeps on the broker for a gateway, played here.
class StandIn {
public:
    StandIn(const Broker &broker, const std::string &name) : base_("vantor/" + name + "/"), client_(broker.url(), base_ + "tx") {}
    bool ready() const { return client_.ready; }
    bool status(const std::string &word) { return client_.publish(base_ + "status", word, true); }
    bool line(const std::string &line) {
        return client_.publish(base_ + "rx", "{\"time\":\"2026-12-17T00:00:00.000Z\",\"line\":\"" + line + "\"}");
    }

private:
    std::string base_;
    Subscriber client_;
};

class ConsoleMqtt : public ConsoleFixture {
protected:
    void SetUp() override {
        NEED_MOSQUITTO();
        ASSERT_TRUE(broker.ready) << broker.log();
        ConsoleFixture::SetUp();
    }
    static bool logged(const std::string &text) { return logPane().find(text) != std::string::npos; }
    // The console's settings: the broker, and no message for every reply.
    void brokerInSettings(const std::string &url = "") {
        std::string folder = config.path() + "/vantor";
        mkdir(folder.c_str(), 0700);
        writeFile(folder + "/vantor.ini",
                  "[console]\nreply_popups = 0\n\n[mqtt]\nurl = " + (url.empty() ? broker.url() : url) + "\n");
    }

    Broker broker;
    EnvVar noUser{"VANTOR_MQTT_USERNAME", nullptr};
    EnvVar noPassword{"VANTOR_MQTT_PASSWORD_FILE", nullptr};
};

TEST_F(ConsoleMqtt, ThePopupOffersTheBrokersGatewaysAndTheConsoleFollowsTheBridge) {
    StandIn gw1(broker, "gw1"), gw2(broker, "gw2");
    ASSERT_TRUE(gw1.ready() && gw2.ready());
    ASSERT_TRUE(gw1.status("online") && gw2.status("port-lost"));
    brokerInSettings();
    const std::string port = broker.url() + "/gw1";
    Script s;
    s.then("open the popup", [] { HL_PostClick(main_panel, MAINPANEL_CONFIG); })
        // The gateways join the list once the broker has answered.
        .then("the popup is up with the gateways",
              [&] { return configPanel() >= 0 && itemIndex(configPanel(), CFGPANEL_PORT, port) >= 0; },
              [&] {
                  int cfg = configPanel();
                  // The test's device first, then both gateways with their status.
                  int device = itemIndex(cfg, CFGPANEL_PORT, label());
                  int one = itemIndex(cfg, CFGPANEL_PORT, port);
                  int two = itemIndex(cfg, CFGPANEL_PORT, broker.url() + "/gw2");
                  ASSERT_GE(device, 0);
                  ASSERT_GT(one, device);
                  ASSERT_EQ(two, one + 1);
                  HL_PostSetIndex(cfg, CFGPANEL_PORT, two);
              })
        .then("the second's description", [] { return text(configPanel(), CFGPANEL_DEVICE) == "MQTT gateway gw2 (port lost)"; },
              [&] { HL_PostSetIndex(configPanel(), CFGPANEL_PORT, itemIndex(configPanel(), CFGPANEL_PORT, port)); })
        .then("the first's", [] { return text(configPanel(), CFGPANEL_DEVICE) == "MQTT gateway gw1 (online)"; },
              [] { HL_PostClick(configPanel(), CFGPANEL_OPEN); })
        .then("open", [] { return configPanel() < 0 && port_open == 1; }, [&] { ASSERT_TRUE(gw1.line("0052")); })
        .then("a reply through the broker", [] { return value(5) == 1; },
              [&] { ASSERT_TRUE(gw1.status("port-lost")); })
        .then("the bridge lost the gateway's port",
              [] { return logged("is gone (the bridge reports the gateway's port lost)"); },
              [&] {
                  EXPECT_NE(statusLine().find("gateway gone; waiting for its bridge"), std::string::npos)
                      << statusLine();
                  ASSERT_TRUE(gw1.status("online"));
              })
        .then("back with it", [&] { return logged("reopened " + port); }, [&] { ASSERT_TRUE(gw1.line("0033")); })
        .then("and hears it", [] { return value(3) == 0 && logged("received 0033"); },
              [] { HL_PostClick(main_panel, MAINPANEL_QUIT); });
    EXPECT_EQ(run(s), 0);
    // The gateway is offered among the addresses used before as well.
    EXPECT_NE(readFile(state.path() + "/vantor/addresses").find(port), std::string::npos);
}

// A broker that takes the connection and never answers: the popup shows at
// once with what it has and answers the operator meanwhile; the listing's
// failure is told when its time is up. (Asked on the loop, it held the
// console for that time.)
TEST_F(ConsoleMqtt, ABrokerThatDoesNotAnswerDoesNotHoldThePopup) {
    int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr *>(&address), length), 0);
    ASSERT_EQ(listen(silent, 8), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const std::string url = "mqtt://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    brokerInSettings(url);
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
    Clock::time_point clicked;
    StderrCapture err;
    const std::string givenUp = "vantor: the broker's gateways are not offered: " + url + ": ";
    const std::string typed = "tcp://127.0.0.1:9";
    Script s;
    s.then("open the popup", [&] {
         clicked = Clock::now();
         HL_PostClick(main_panel, MAINPANEL_CONFIG);
     })
        .then("it is up at once with the devices", [] { return configPanel() >= 0; },
              [&] {
                  EXPECT_LT(since(clicked), 1.5);
                  EXPECT_GE(itemIndex(configPanel(), CFGPANEL_PORT, label()), 0);
                  HL_PostSetString(configPanel(), CFGPANEL_ADDRESS, typed.c_str());
              })
        .then("the operator types while the broker says nothing",
              [&] { return text(configPanel(), CFGPANEL_ADDRESS) == typed; },
              [&] {
                  EXPECT_LT(since(clicked), 2.0);
                  EXPECT_EQ(err.text().find(givenUp), std::string::npos);
              })
        .then("the listing gives up in its time", [&] { return err.text().find(givenUp) != std::string::npos; },
              [&] {
                  EXPECT_EQ(text(configPanel(), CFGPANEL_ADDRESS), typed);
                  EXPECT_GE(itemIndex(configPanel(), CFGPANEL_PORT, label()), 0);
                  HL_PostClose(configPanel());
              })
        .then("closed", [] { return configPanel() < 0; }, [] { HL_PostClick(main_panel, MAINPANEL_QUIT); });
    EXPECT_EQ(run(s), 0);
    std::string said = err.restore();
    EXPECT_NE(said.find(givenUp + "no answer within"), std::string::npos) << said;
    close(silent);
}

TEST_F(ConsoleMqtt, VantorctlPortsListsTheBrokersGateways) {
    StandIn gw1(broker, "gw1");
    ASSERT_TRUE(gw1.ready() && gw1.status("online"));
    // A site of 60 gateways: more than the broker sends a subscriber before
    // it acknowledges any.
    Subscriber site(broker.url());
    ASSERT_TRUE(site.ready) << site.error;
    std::vector<std::string> lines{broker.url() + "/gw1\tMQTT gateway gw1 (online)\n"};
    for (int i = 2; i <= 60; ++i) {
        std::string name = "gw" + std::to_string(i);
        ASSERT_TRUE(site.publish("vantor/" + name + "/status", "port-lost", true));
        lines.push_back(broker.url() + "/" + name + "\tMQTT gateway " + name + " (port lost)\n");
    }
    const std::string ctl = std::string(VQ_BIN_DIR) + "/vantorctl";
    // The broker named by the option, or else by the environment.
    for (auto [args, env] : {std::pair{std::vector<std::string>{ctl, "ports", "--mqtt", broker.url()},
                                       std::vector<std::string>{}},
                             std::pair{std::vector<std::string>{ctl, "ports"},
                                       std::vector<std::string>{"VANTOR_MQTT_URL=" + broker.url()}}}) {
        Child c;
        ASSERT_TRUE(c.start(args, env, false, true));
        std::string out = c.readAll();
        std::vector<std::string> missing;
        for (const std::string &line : lines)
            if (out.find(line) == std::string::npos) missing.push_back(line);
        EXPECT_EQ(missing.size(), 0u) << out;
        EXPECT_EQ(c.waitExit(), 0) << c.readErrAll(5);
    }
    // A broker that is not there: the rest is listed, the failure told.
    Child c;
    std::string nobody = "mqtt://127.0.0.1:" + std::to_string(freePort());
    ASSERT_TRUE(c.start({ctl, "ports", "--mqtt", nobody}, {}, false, true));
    c.readAll();
    EXPECT_NE(c.readErrAll().find("the broker's gateways cannot be listed: " + nobody + ": connection refused"),
              std::string::npos);
    EXPECT_EQ(c.waitExit(), 2);
}

TEST_F(ConsoleMqtt, VantorctlOnAGatewayItCannotReachSaysWhyAndEndsWith2) {
    Broker guarded(BrokerSetup{.password = true});
    ASSERT_TRUE(guarded.ready) << guarded.log();
    TempDir dir;
    std::string wrong = dir.write("wrong", "not the password\n");
    chmod(wrong.c_str(), 0600);
    const std::string ctl = std::string(VQ_BIN_DIR) + "/vantorctl";
    struct Case {
        std::string port;
        std::vector<std::string> env;
        std::string reason;
    };
    for (const Case &c : std::vector<Case>{
             {"mqtt://127.0.0.1:" + std::to_string(freePort()) + "/gw1", {}, ": connection refused"},
             {broker.url() + "/gw9", {}, "no bridge announces the gateway gw9 on " + broker.url()},
             {guarded.url() + "/gw1",
              {std::string("VANTOR_MQTT_USERNAME=") + Broker::kUser, "VANTOR_MQTT_PASSWORD_FILE=" + wrong},
              ": not authorised"},
         }) {
        SCOPED_TRACE(c.port);
        RunResult r = runProgram({ctl, "send", "--port", c.port, "--on", "1"}, c.env);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
}

// The real bridge holds the test's terminal (the fixture's peer plays the
// gateway) and serves it as gw1.
class ConsoleBridged : public ConsoleMqtt {
protected:
    void SetUp() override {
        ConsoleMqtt::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Subscriber watch(broker.url(), "vantor/gw1/status");
        ASSERT_TRUE(watch.ready) << watch.error;
        ASSERT_TRUE(bridge.start({kBin + "/vantorctl", "bridge", "--port", link, "--mqtt", broker.url(), "--gateway",
                                  "gw1"},
                                 {}, false, true));
        ASSERT_EQ(watch.waitLatest("vantor/gw1/status", "online"), "online") << bridge.readErrAll(2);
        brokerInSettings();
    }
    void TearDown() override {
        bridge.stop();
        ConsoleMqtt::TearDown();
    }
    std::string gateway() const { return broker.url() + "/gw1"; }

    const std::string kBin = VQ_BIN_DIR;
    Child bridge;
};

TEST_F(ConsoleBridged, TwoConsolesOnOneGatewayBothSeeEveryReply) {
    TempDir home;
    std::string log = home.file("second.log");
    auto second = std::make_shared<Child>();
    auto secondLogged = [log](const std::string &text) { return readFile(log).find(text) != std::string::npos; };
    Script s;
    s.then("the first console has the gateway", [] { return port_open == 1 && logged("opened "); },
           [&] {
               ASSERT_TRUE(second->start({kBin + "/vantor", "--port", gateway(), "--log", log, "--config",
                                          home.file("v.ini")},
                                         {"VQ_HEADLESS=1"}, true));
           })
        .then("so has the second", [&] { return secondLogged("opened " + gateway()); }, [this] { peer.send("0033\r"); })
        .then("both hear the reply", [&] { return logged("received 0033") && secondLogged("received 0033"); },
              [&] {
                  EXPECT_EQ(value(3), 0);
                  vqtest::signalProcess(second->pid(), SIGTERM);
                  HL_PostClick(main_panel, MAINPANEL_QUIT);
              });
    EXPECT_EQ(run(s, {"--port", gateway()}), 0);
    second->waitExit(10);
}

TEST_F(ConsoleBridged, VantorctlSendsOnTheGatewayAConsoleHas) {
    auto script = std::make_shared<Child>();
    Script s;
    s.then("the console has the gateway", [] { return port_open == 1 && logged("opened "); },
           [&] {
               ASSERT_TRUE(script->start({kBin + "/vantorctl", "send", "--port", gateway(), "--on", "1", "--timeout",
                                          "20"},
                                         {}, false, true));
           })
        .then("its frame reaches the gateway", [this] { return peer.received() == "0012\r"; },
              [this] { peer.send("0012\r"); })
        .then("the console hears the reply too", [] { return logged("received 0012") && value(1) == 1; },
              [] { HL_PostClick(main_panel, MAINPANEL_QUIT); });
    EXPECT_EQ(run(s, {"--port", gateway()}), 0);
    EXPECT_EQ(script->readAll(20), "001 on\n");
    EXPECT_EQ(script->waitExit(10), 0) << script->readErrAll(5);
}

}  // namespace
