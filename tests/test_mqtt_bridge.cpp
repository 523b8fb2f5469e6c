// The MQTT broker client (platform/mqtt) against a real mosquitto: URLs,
// credentials, and a connect's reasons.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "broker.hpp"
#include "mqtt/broker.hpp"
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
    int closed = Broker::freePort();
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
    close(mute);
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

}  // namespace
