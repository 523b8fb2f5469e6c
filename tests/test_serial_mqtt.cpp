// Ports on a gateway bridged to an MQTT broker, through a real mosquitto:
// a stand-in bridge made here (a client that keeps the gateway's status,
// reads its tx and publishes on its rx) plays the gateway's side.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "broker.hpp"
#include "ptypeer.hpp"
#include "rs232.h"
#include "rte_test.h"
#include "testutil.hpp"

using namespace vqtest;

namespace {

std::string reason() {
    char text[1024] = "";
    GetRS232ErrorReason(text, sizeof text);
    return text;
}

// What a bridge does on the broker for the gateway `name` under `prefix`.
class StandIn {
public:
    StandIn(const Broker &broker, const std::string &name, const std::string &prefix = "vantor")
        : base_(prefix + "/" + name + "/"), client_(broker.url(), base_ + "tx") {}
    bool ready() const { return client_.ready; }
    bool status(const std::string &word) { return client_.publish(base_ + "status", word, true); }
    // One received line as the bridge words it; `line` goes into the JSON
    // as it is (escapes included).
    bool line(const std::string &line) {
        return client_.publish(base_ + "rx", "{\"time\":\"2026-12-16T23:40:01.123Z\",\"line\":\"" + line +
                                                 "\",\"node\":1,\"state\":\"on\"}");
    }
    // The frames published on tx so far, waited for until there are `count`.
    std::vector<std::string> frames(size_t count) const {
        std::vector<std::string> out;
        Broker::waitUntil(
            [&] {
                out.clear();
                for (const auto &m : client_.messages())
                    if (m.topic == base_ + "tx") out.push_back(m.payload);
                return out.size() >= count;
            },
            10);
        return out;
    }

private:
    std::string base_;
    Subscriber client_;
};

class SerialMqtt : public ::testing::Test {
protected:
    void SetUp() override {
        NEED_MOSQUITTO();
        ASSERT_TRUE(broker.ready) << broker.log();
        HL_Reset();
    }
    void TearDown() override {
        for (int port = 1; port <= 8; ++port) CloseCom(port);
        HL_Reset();
    }
    std::string port(const std::string &name = "gw1") const { return broker.url() + "/" + name; }
    static int open(int number, const std::string &name) { return OpenComConfig(number, name.c_str(), 9600, 0, 8, 1, 512, 512); }
    // A read of one line with the port's time limit.
    static std::string readLine(int number) {
        char buf[64] = "";
        int n = ComRdTerm(number, buf, sizeof buf - 1, 13);
        return n >= 0 ? std::string(buf, static_cast<size_t>(n)) : "error " + std::to_string(n) + ": " + reason();
    }

    Broker broker;
    EnvVar noUser{"VANTOR_MQTT_USERNAME", nullptr};
    EnvVar noPassword{"VANTOR_MQTT_PASSWORD_FILE", nullptr};
};

TEST_F(SerialMqtt, FramesGoOutOneAMessageAndEveryPortReadsEachLine) {
    StandIn bridge(broker, "gw1");
    ASSERT_TRUE(bridge.ready());
    ASSERT_TRUE(bridge.status("online"));
    ASSERT_EQ(open(1, port()), 0) << reason();
    // A second program's port on the same gateway hears the same lines.
    ASSERT_EQ(open(2, port()), 0) << reason();
    EXPECT_EQ(ComPortReady(port().c_str()), 1);

    // Two frames in one write, a third in two pieces.
    EXPECT_EQ(ComWrt(1, "0012\r0033\r00", 12), 12);
    EXPECT_EQ(ComWrt(1, "52\r", 3), 3);
    EXPECT_EQ(bridge.frames(3), (std::vector<std::string>{"0012", "0033", "0052"}));

    // Lines with their escapes undone: a quote, and a byte that is not UTF-8.
    ASSERT_TRUE(bridge.line("0012"));
    ASSERT_TRUE(bridge.line("0\\\"3\\u00ff"));
    SetComTime(1, 10);
    SetComTime(2, 10);
    for (int number : {1, 2}) {
        EXPECT_EQ(readLine(number), "0012");
        EXPECT_EQ(readLine(number), "0\"3\xff");
    }
    // Nothing more: the time limit passes.
    SetComTime(1, 0.2);
    EXPECT_EQ(readLine(1).substr(0, 9), "error -99");

    // What came counts as waiting and can be dropped.
    ASSERT_TRUE(bridge.line("0074"));
    EXPECT_TRUE(Broker::waitUntil([] { return GetInQLen(1) == 5; }, 10)) << GetInQLen(1);
    EXPECT_EQ(FlushInQ(1), 0);
    EXPECT_EQ(GetInQLen(1), 0);
}

TEST_F(SerialMqtt, LinesBeyondWhatTheLinkHoldsWaitAndKeepTheirOrder) {
    StandIn bridge(broker, "gw1");
    ASSERT_TRUE(bridge.ready() && bridge.status("online"));
    ASSERT_EQ(open(1, port()), 0) << reason();
    // More than a socket pair's buffer takes (about 200 KB), while nobody reads.
    constexpr int kLines = 2500;
    const std::string pad(100, 'x');
    for (int i = 0; i < kLines; ++i) ASSERT_TRUE(bridge.line(std::to_string(i) + pad));
    SetComTime(1, 10);
    for (int i = 0; i < kLines; ++i) {
        char buf[256] = "";
        int n = ComRdTerm(1, buf, sizeof buf - 1, 13);
        ASSERT_EQ(std::string(buf, n > 0 ? n : 0), std::to_string(i) + pad) << reason();
    }
}

// A port nobody reads keeps what a device would: its lines up to a bound,
// in order; the rest is dropped whole, counted (ComDroppedLines) and noted
// for debugging. Reading again takes the lines kept, then new ones.
TEST_F(SerialMqtt, APortNotReadKeepsItsLinesUpToABoundAndCountsTheRest) {
    StandIn bridge(broker, "gw1");
    ASSERT_TRUE(bridge.ready() && bridge.status("online"));
    // An input queue that takes a line of 1 KB.
    ASSERT_EQ(OpenComConfig(1, port().c_str(), 9600, 0, 8, 1, 4096, 512), 0) << reason();
    // 3 MB of lines: three times what the link keeps (1 MiB) beyond its socket.
    constexpr int kLines = 3000;
    const std::string pad(1000, 'x');
    vqtest::EnvVar debug("VQ_SERIAL_DEBUG", "1");
    StderrCapture err;
    for (int i = 0; i < kLines; ++i) ASSERT_TRUE(bridge.line(std::to_string(i) + pad));
    ASSERT_TRUE(Broker::waitUntil([] { return ComDroppedLines(1) > 0; }, 20));

    // Every line is read or counted as dropped; those read keep their order.
    SetComTime(1, 0.5);
    std::vector<int> read;
    size_t keptBytes = 0;
    std::vector<char> buf(2048);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (static_cast<int>(read.size()) + ComDroppedLines(1) < kLines && std::chrono::steady_clock::now() < deadline) {
        int n = ComRdTerm(1, buf.data(), static_cast<int>(buf.size()) - 1, 13);
        if (n <= 0) continue;
        std::string line(buf.data(), static_cast<size_t>(n));
        ASSERT_EQ(line.substr(line.size() - pad.size()), pad);
        read.push_back(std::stoi(line));
        // What waited while nobody read: the lines from the first on.
        if (read.back() == static_cast<int>(read.size()) - 1) keptBytes += line.size() + 1;
    }
    ASSERT_EQ(static_cast<int>(read.size()) + ComDroppedLines(1), kLines) << read.size() << " read";
    EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
    EXPECT_EQ(std::adjacent_find(read.begin(), read.end()), read.end());
    // The link's 1 MiB, what its socket and the input queue took besides.
    EXPECT_GE(keptBytes, 1024u * 1024u);
    EXPECT_LE(keptBytes, 2u * 1024u * 1024u);

    // Each dropped line was noted as a device's is, once.
    std::string notes = err.restore();
    const std::string note = "serial: " + port() + ": a line arrived while the input queue and the link (1048576 bytes) "
                             "were full; it is discarded\n";
    size_t count = 0;
    for (size_t at = 0; (at = notes.find(note, at)) != std::string::npos; at += note.size()) ++count;
    EXPECT_EQ(count, static_cast<size_t>(ComDroppedLines(1)));

    // Room again: the next line is read.
    ASSERT_TRUE(bridge.line("0012"));
    SetComTime(1, 10);
    EXPECT_EQ(readLine(1), "0012");
}

// A message is one line of the port: a carriage return inside its line is
// kept as the text \r, one at its end is the line's own end.
TEST_F(SerialMqtt, EachMessageIsOneLine) {
    StandIn bridge(broker, "gw1");
    ASSERT_TRUE(bridge.ready() && bridge.status("online"));
    ASSERT_EQ(open(1, port()), 0) << reason();
    using namespace std::string_literals;
    struct Case {
        std::string json, read;
    };
    const Case cases[] = {
        {R"(00\r12\r)", R"(00\r12)"},  // a CR inside, and one at the end
        {R"(0012\u000d)", "0012"},
        {R"(\r\r0033)", R"(\r\r0033)"},
        {R"(\r)", ""},
        // Other control bytes stay as they are.
        {R"(a\nb\u0000c)", "a\nb\0c"s},
    };
    for (const Case &c : cases) ASSERT_TRUE(bridge.line(c.json));
    ASSERT_TRUE(bridge.line("0052"));
    SetComTime(1, 10);
    for (const Case &c : cases) EXPECT_EQ(readLine(1), c.read) << c.json;
    EXPECT_EQ(readLine(1), "0052");
}

void countLine(int port, int, void *data) {
    char buf[16] = "";
    int n = ComRdTerm(port, buf, 15, 13);
    static_cast<std::vector<std::string> *>(data)->push_back(n >= 0 ? std::string(buf, n) : "error");
}

TEST_F(SerialMqtt, LinesAreCalledBackOnTheLoop) {
    StandIn bridge(broker, "gw1");
    ASSERT_TRUE(bridge.ready() && bridge.status("online"));
    ASSERT_EQ(open(1, port()), 0) << reason();
    std::vector<std::string> lines;
    ASSERT_EQ(InstallComCallback(1, LWRS_RXFLAG, 0, 13, countLine, &lines), 0);
    Script s;
    s.then("replies", [&] { ASSERT_TRUE(bridge.line("0012") && bridge.line("0033")); })
        .then("both called back", [&] { return lines.size() == 2; }, [] { QuitUserInterface(0); });
    ASSERT_TRUE(s.run(20));
    EXPECT_EQ(lines, (std::vector<std::string>{"0012", "0033"}));
}

TEST_F(SerialMqtt, TheBridgesStatusIsThePortsPresence) {
    StandIn bridge(broker, "gw1");
    ASSERT_TRUE(bridge.ready() && bridge.status("online"));
    ASSERT_EQ(open(1, port()), 0) << reason();
    SetComTime(1, 10);

    struct Case {
        const char *status, *reason;
    };
    for (Case c : {Case{"port-lost", "the bridge reports the gateway's port lost"},
                   Case{"offline", "the gateway's bridge is offline"}}) {
        SCOPED_TRACE(c.status);
        // A line published before the change is still read; then the port is gone.
        ASSERT_TRUE(bridge.line("0012"));
        ASSERT_TRUE(bridge.status(c.status));
        EXPECT_EQ(readLine(1), "0012");
        char buf[16];
        EXPECT_EQ(ComRdTerm(1, buf, 15, 13), RS232_DeviceGone);
        EXPECT_EQ(reason(), port() + ": " + c.reason);
        EXPECT_EQ(ComDeviceGone(1), 1);
        EXPECT_EQ(CloseCom(1), 0);
        // Not there until the bridge says online; then it opens again.
        EXPECT_EQ(ComPortReady(port().c_str()), 0);
        EXPECT_EQ(open(1, port()), RS232_CannotOpen);
        EXPECT_EQ(reason(), port() + ": " + c.reason);
        ASSERT_TRUE(bridge.status("online"));
        EXPECT_TRUE(Broker::waitUntil([&] { return ComPortReady(port().c_str()) == 1; }, 10));
        ASSERT_EQ(open(1, port()), 0) << reason();
        SetComTime(1, 10);
    }

    // No bridge ever announced this one.
    EXPECT_EQ(open(2, port("gw9")), RS232_CannotOpen);
    EXPECT_NE(reason().find("no bridge announces the gateway gw9 on " + broker.url()), std::string::npos) << reason();

    // The broker itself goes.
    broker.kill9();
    EXPECT_TRUE(Broker::waitUntil([] {
        char buf[16];
        return ComRdTerm(1, buf, 15, 13) == RS232_DeviceGone;
    }, 30));
    EXPECT_NE(reason().find("connection to the broker lost"), std::string::npos) << reason();
}

TEST_F(SerialMqtt, BrokerRefusalsAndBadNamesHaveTheirReasons) {
    Broker guarded(BrokerSetup{.password = true});
    ASSERT_TRUE(guarded.ready) << guarded.log();
    TempDir dir;
    std::string wrong = dir.write("wrong", "not the password\n");
    chmod(wrong.c_str(), 0600);
    std::string open = dir.write("open", std::string(Broker::kPassword) + "\n");
    chmod(open.c_str(), 0644);

    struct Case {
        std::string name, user, passwordFile;
        int code;
        std::string reason;
    };
    const std::string guardedPort = guarded.url() + "/gw1";
    const std::string nobody = "mqtt://127.0.0.1:" + std::to_string(freePort()) + "/gw1";
    for (const Case &c : std::vector<Case>{
             // mosquitto answers a wrong password as it answers no user.
             {guardedPort, Broker::kUser, wrong, RS232_NoPermission, "not authorised"},
             {guardedPort, "", "", RS232_NoPermission, "not authorised"},
             {guardedPort, Broker::kUser, open, RS232_NoPermission, "is open to others"},
             {nobody, "", "", RS232_CannotOpen, "connection refused"},
             {broker.url() + "/", "", "", RS232_CannotOpen, "not a gateway on a broker"},
             {broker.url() + "/gw+1", "", "", RS232_CannotOpen, "not a gateway on a broker"},
         }) {
        SCOPED_TRACE(c.name + " as " + c.user);
        EnvVar user("VANTOR_MQTT_USERNAME", c.user.empty() ? nullptr : c.user.c_str());
        EnvVar password("VANTOR_MQTT_PASSWORD_FILE", c.passwordFile.empty() ? nullptr : c.passwordFile.c_str());
        EXPECT_EQ(SerialMqtt::open(1, c.name), c.code);
        EXPECT_NE(reason().find(c.reason), std::string::npos) << reason();
        // The password itself is never told.
        EXPECT_EQ(reason().find(Broker::kPassword), std::string::npos) << reason();
        EXPECT_EQ(ComPortReady(c.name.c_str()), 0);
    }

    // The right password opens the gateway of a bridge there.
    EnvVar user("VANTOR_MQTT_USERNAME", Broker::kUser);
    EnvVar password("VANTOR_MQTT_PASSWORD_FILE", guarded.passwordFile.c_str());
    Subscriber side(guarded.url(), "", "", [&] {
        rte::mqtt::Options o;
        o.credentials = {Broker::kUser, Broker::kPassword, true};
        return o;
    }());
    ASSERT_TRUE(side.ready) << side.error;
    ASSERT_TRUE(side.publish("vantor/gw1/status", "online", true));
    EXPECT_EQ(SerialMqtt::open(1, guardedPort), 0) << reason();
}

TEST_F(SerialMqtt, OverTlsTheBrokersCertificateIsVerified) {
    Broker secure(BrokerSetup{.tls = true});
    ASSERT_TRUE(secure.ready) << secure.log();
    Subscriber side(secure.url());
    ASSERT_TRUE(side.ready) << side.error;
    ASSERT_TRUE(side.publish("vantor/gw1/status", "online", true));
    const std::string name = secure.tlsUrl() + "/gw1";
    {
        EnvVar ca("VANTOR_MQTT_TLS_CA", secure.otherCaFile.c_str());
        EXPECT_EQ(open(1, name), RS232_CannotOpen);
        EXPECT_NE(reason().find("certificate not verified"), std::string::npos) << reason();
    }
    EnvVar ca("VANTOR_MQTT_TLS_CA", secure.caFile.c_str());
    EXPECT_EQ(open(1, name), 0) << reason();
    RS232Device found[2];
    EXPECT_EQ(GetRS232Gateways(secure.tlsUrl().c_str(), nullptr, found, 2), 1) << reason();
    EXPECT_EQ(std::string(found[0].path), name);
}

TEST_F(SerialMqtt, TheGatewaysABrokerAnnouncesAreListed) {
    StandIn one(broker, "gw1"), two(broker, "gw2"), three(broker, "gw3", "site/north");
    ASSERT_TRUE(one.ready() && two.ready() && three.ready());
    ASSERT_TRUE(two.status("port-lost") && one.status("online") && three.status("offline"));

    RS232Device found[4];
    ASSERT_EQ(GetRS232Gateways(broker.url().c_str(), nullptr, found, 4), 2) << reason();
    EXPECT_EQ(std::string(found[0].path), broker.url() + "/gw1");
    EXPECT_EQ(std::string(found[0].description), "MQTT gateway gw1 (online)");
    EXPECT_EQ(std::string(found[1].path), broker.url() + "/gw2");
    EXPECT_EQ(std::string(found[1].description), "MQTT gateway gw2 (port lost)");
    EXPECT_EQ(std::string(found[1].label), found[1].path);

    ASSERT_EQ(GetRS232Gateways((broker.url() + "/").c_str(), "site/north", found, 1), 1) << reason();
    EXPECT_EQ(std::string(found[0].path), broker.url() + "/site/north/gw3");
    EXPECT_EQ(std::string(found[0].description), "MQTT gateway gw3 (offline)");
    // A label too long for the port selector is the path cut in front.
    std::string path = found[0].path;
    EXPECT_EQ(std::string(found[0].label), "..." + path.substr(path.size() - (sizeof found[0].label - 4)));
    // The listed name is a port that opens once its bridge is online.
    ASSERT_TRUE(three.status("online"));
    EXPECT_EQ(open(1, found[0].path), 0) << reason();

    EXPECT_EQ(GetRS232Gateways(broker.url().c_str(), "a/+", found, 4), RS232_InvalidParameter);
    std::string nobody = "mqtt://127.0.0.1:" + std::to_string(freePort());
    EXPECT_EQ(GetRS232Gateways(nobody.c_str(), nullptr, found, 4), RS232_CannotOpen);
    EXPECT_NE(reason().find("connection refused"), std::string::npos) << reason();
}

}  // namespace

// More retained statuses than the broker sends a client at once (it holds
// back QoS 1 messages beyond its in-flight window until the earlier ones
// are acknowledged): the listing waits for all of them.
TEST_F(SerialMqtt, EveryGatewayOnTheBrokerIsListed) {
    constexpr int kGateways = 60;
    Subscriber publisher(broker.url());
    ASSERT_TRUE(publisher.ready) << publisher.error;
    std::vector<std::string> expected;
    for (int i = 0; i < kGateways; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "gw%02d", i);
        ASSERT_TRUE(publisher.publish("vantor/" + std::string(name) + "/status", i % 3 ? "online" : "offline", true));
        expected.push_back(broker.url() + "/" + name);
    }
    std::vector<RS232Device> found(kGateways + 4);
    ASSERT_EQ(GetRS232Gateways(broker.url().c_str(), nullptr, found.data(), static_cast<int>(found.size())), kGateways)
        << reason();
    std::vector<std::string> listed;
    for (int i = 0; i < kGateways; ++i) listed.push_back(found[static_cast<size_t>(i)].path);
    EXPECT_EQ(listed, expected);
}
