// A real MQTT broker for the tests: mosquitto on free loopback ports, its
// configuration, persistence, password file and certificates in a
// temporary folder, ended by its process id; and a subscriber that collects
// what the broker delivers, each wait with a deadline. A test program that
// includes this links vqmqtt.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child.hpp"
#include "loopback.hpp"
#include "mqtt/broker.hpp"
#include "testutil.hpp"

namespace vqtest {

#define NEED_MOSQUITTO()                                                                 \
    if (!::vqtest::Broker::installed())                                                  \
    GTEST_SKIP() << "mosquitto is not installed (tools/setup-debian.sh)"

struct BrokerSetup {
    bool password = false;  // users known to the broker only (Broker::kUser with kPassword)
    bool tls = false;       // and a TLS listener with a certificate of our own CA
};

class Broker {
public:
    using Setup = BrokerSetup;
    static constexpr const char *kUser = "bridge";
    static constexpr const char *kPassword = "s3cret pass";

    static bool installed() { return access("/usr/sbin/mosquitto", X_OK) == 0; }

    explicit Broker(Setup setup = {}) : setup_(setup) {
        if (!installed()) return;
        port = freePort();
        std::string conf = "listener " + std::to_string(port) + " 127.0.0.1\n";
        if (setup.tls) {
            tlsPort = freePort();
            if (!makeCertificates()) return;
            conf += "listener " + std::to_string(tlsPort) + " 127.0.0.1\n" + "cafile " + caFile + "\ncertfile " +
                    dir_.file("server.crt") + "\nkeyfile " + dir_.file("server.key") + "\n";
        }
        if (setup.password) {
            std::string users = dir_.file("users");
            if (runProgram({"/usr/bin/mosquitto_passwd", "-b", "-c", users, kUser, kPassword}, {}).status != 0) return;
            conf += "allow_anonymous false\npassword_file " + users + "\n";
            passwordFile = dir_.write("password", std::string(kPassword) + "\n");
            chmod(passwordFile.c_str(), 0600);
        } else {
            conf += "allow_anonymous true\n";
        }
        // As root it would become the user mosquitto, who cannot read here.
        const passwd *pw = getpwuid(geteuid());
        conf += std::string("user ") + (pw ? pw->pw_name : "root") + "\n";
        conf += "persistence true\npersistence_location " + dir_.path() + "/\n";
        // A test's subscriber loses nothing it waits for: the broker's own
        // bound of 1000 messages queued for a client (one slow on a busy
        // machine, or one back later than the publisher after a restart)
        // would drop the rest without a word.
        conf += "max_queued_messages 1000000\n";
        conf += "log_dest file " + dir_.file("mosquitto.log") + "\nlog_type all\n";
        config_ = dir_.write("mosquitto.conf", conf);
        ready = start();
    }
    ~Broker() { stop(); }
    Broker(const Broker &) = delete;
    Broker &operator=(const Broker &) = delete;

    // Starts it (again, on the same ports); true once every listener listens.
    bool start() {
        server_.start({"/usr/sbin/mosquitto", "-c", config_}, {}, true);
        return waitUntil([this] { return listening(port) && (!setup_.tls || listening(tlsPort)); }, 20);
    }
    // Ends it as a service manager would (SIGTERM: it saves its state).
    void stop() { server_.stop(); }
    // Ends it at once: nothing saved, no goodbye to the clients.
    void kill9() {
        if (server_.pid() > 0) vqtest::signalProcess(server_.pid(), SIGKILL);
        server_.waitExit(10);
        server_.stop();
    }
    bool restart() {
        stop();
        return start();
    }
    pid_t pid() const { return server_.pid(); }

    std::string url() const { return "mqtt://127.0.0.1:" + std::to_string(port); }
    std::string tlsUrl() const { return "mqtts://127.0.0.1:" + std::to_string(tlsPort); }
    // What the broker logged, for a failure's message.
    std::string log() const { return readFile(dir_.file("mosquitto.log")); }
    const TempDir &dir() const { return dir_; }

    static bool waitUntil(const std::function<bool()> &ready, double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!ready()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    bool ready = false;
    int port = 0, tlsPort = 0;
    std::string caFile;       // the CA that signed the broker's certificate
    std::string otherCaFile;  // a CA that did not
    std::string passwordFile; // kPassword, mode 0600

private:
    // Two CAs; the broker's certificate for 127.0.0.1 and localhost signed
    // by the first.
    bool makeCertificates() {
        auto openssl = [](std::vector<std::string> args) {
            args.insert(args.begin(), "/usr/bin/openssl");
            return runProgram(args, {}).status == 0;
        };
        const std::string key = "ec", curve = "ec_paramgen_curve:prime256v1";
        for (const char *ca : {"ca", "other"}) {
            if (!openssl({"req", "-x509", "-newkey", key, "-pkeyopt", curve, "-nodes", "-days", "2", "-subj",
                          std::string("/CN=Test ") + ca, "-keyout", dir_.file(std::string(ca) + ".key"), "-out",
                          dir_.file(std::string(ca) + ".crt")}))
                return false;
        }
        std::string ext = dir_.write("server.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        if (!openssl({"req", "-new", "-newkey", key, "-pkeyopt", curve, "-nodes", "-subj", "/CN=127.0.0.1",
                      "-keyout", dir_.file("server.key"), "-out", dir_.file("server.csr")}) ||
            !openssl({"x509", "-req", "-in", dir_.file("server.csr"), "-CA", dir_.file("ca.crt"), "-CAkey",
                      dir_.file("ca.key"), "-CAcreateserial", "-days", "2", "-extfile", ext, "-out",
                      dir_.file("server.crt")}))
            return false;
        caFile = dir_.file("ca.crt");
        otherCaFile = dir_.file("other.crt");
        return true;
    }

    Setup setup_;
    TempDir dir_;
    Child server_;
    std::string config_;
};

// A client that collects what the broker delivers on a topic filter (its
// network loop on a thread of its own), or publishes.
class Subscriber {
public:
    using Message = rte::mqtt::Message;

    // Connects (anonymously, a clean session unless a client id is given)
    // and, with a filter, subscribes at QoS 1; `error` says why not.
    explicit Subscriber(const std::string &url, const std::string &filter = "", const std::string &clientId = "",
                        rte::mqtt::Options options = {}) {
        rte::mqtt::Url u;
        if (!rte::mqtt::parseUrl(url, u, error)) return;
        options.clientId = clientId;
        options.cleanSession = clientId.empty();
        options.timeout = 10;
        client_.onMessage = [this](const Message &m) {
            std::lock_guard lock(mutex_);
            messages_.push_back(m);
        };
        if (!client_.connect(u, options, error)) return;
        client_.start();
        if (!filter.empty() && !client_.subscribeAndWait(filter, 1, 10)) {
            error = "no subscription to " + filter;
            return;
        }
        ready = true;
    }

    // Everything delivered so far, in order.
    std::vector<Message> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    // The first message (from the start) for which `match` holds, waited for.
    std::optional<Message> waitFor(const std::function<bool(const Message &)> &match, double seconds = 20) const {
        std::optional<Message> found;
        Broker::waitUntil(
            [&] {
                std::lock_guard lock(mutex_);
                for (const Message &m : messages_) {
                    if (match(m)) {
                        found = m;
                        return true;
                    }
                }
                return false;
            },
            seconds);
        return found;
    }
    // The latest payload of a topic once it equals `payload`, waited for;
    // what the latest was (or "(none)") otherwise.
    std::string waitLatest(const std::string &topic, const std::string &payload, double seconds = 20) const {
        std::string latest = "(none)";
        Broker::waitUntil(
            [&] {
                std::lock_guard lock(mutex_);
                for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
                    if (it->topic == topic) {
                        latest = it->payload;
                        return latest == payload;
                    }
                }
                return false;
            },
            seconds);
        return latest;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        messages_.clear();
    }
    bool publish(const std::string &topic, const std::string &payload, bool retain = false) {
        return client_.publishAndWait(topic, payload, 1, retain, 10);
    }
    rte::mqtt::Client &client() { return client_; }

    bool ready = false;
    std::string error;

private:
    rte::mqtt::Client client_;
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
};

}  // namespace vqtest
