// A gateway bridged to an MQTT broker (mosquitto, started here on a free
// loopback port) beside the floors of the same path: the broker alone, with
// two bare libmosquitto clients, and the gateway simulator's terminal
// opened directly.
//
//   BM_RoundTrip/way:0         one node's frame and reply over the
//                              simulator's pseudo-terminal, through the
//                              RS-232 calls (OpenComConfig, ComWrt,
//                              ComRdTerm)
//   BM_RoundTrip/way:1         the same through the broker: the port is
//                              mqtt://127.0.0.1:PORT/bench, `vantorctl
//                              bridge` holds the simulator's terminal
//   BM_BrokerPingPong          the broker's floor for a round trip: one
//                              client publishes, a second answers on
//                              another topic, the first waits for it (QoS 1,
//                              as the port and the bridge publish)
//   BM_Field/way:0             a bare libmosquitto publisher's 4,000
//                              retained QoS 1 states, 200 topics for each of
//                              20 gateways, every one of them delivered to
//                              a subscriber
//   BM_Field/way:1             20 bridges on 20 simulators: every node of
//                              all 20 gateways switched by a set message,
//                              each node's state delivered to a subscriber
//   BM_Field/way:2             the same messages without bridges: 20 bare
//                              clients take the set messages and answer each
//                              at once with the node's state and an rx line,
//                              as a bridge publishes them; what the broker's
//                              share of way 1 is
//
// The goals: a round trip through the broker at most 1.5x the sum of its
// floors (the ping-pong plus the terminal directly); the field through the
// bridges at most 1.5x the bare publisher's time. At the end, each ratio
// from the medians of the runs (use --benchmark_repetitions), beside its
// goal.
#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "loopback.hpp"
#include "medians.hpp"
#include "rs232.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kNodes = 200;
constexpr int kGateways = 20;
constexpr auto kDeadline = std::chrono::seconds(20);

// Waits for `done` with a deadline, looking again every few milliseconds
// (for what only shows in the file system or in /proc).
bool waitFor(const std::function<bool()> &done, std::chrono::seconds within = std::chrono::seconds(10)) {
    auto end = Clock::now() + within;
    while (!done()) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

using vqtest::freePort;
using vqtest::listening;

// A program of ours or of the system, its output to /dev/null and its
// errors to `errors` (or /dev/null), until destroyed: then SIGTERM, and
// waited for.
class Process {
public:
    Process(const std::vector<std::string> &args, const std::string &errors = "/dev/null") {
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

// A private temporary folder, removed with what it holds.
class TempDir {
public:
    TempDir() {
        char dir[] = "/tmp/vq-bench-mqtt-XXXXXX";
        if (mkdtemp(dir)) path_ = dir;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// mosquitto on a free loopback port, anonymous, without persistence. Its
// queues hold a whole field's states for a subscriber (the default of 1,000
// queued messages a client would drop some of 4,000).
class Broker {
public:
    explicit Broker(const std::string &dir) : port_(freePort()) {
        std::string conf = dir + "/mosquitto.conf";
        std::ofstream(conf) << "listener " << port_ << " 127.0.0.1\n"
                            << "allow_anonymous true\n"
                            << "max_queued_messages 20000\n"
                            << "set_tcp_nodelay true\n";
        process_ = std::make_unique<Process>(std::vector<std::string>{"/usr/sbin/mosquitto", "-c", conf},
                                             dir + "/mosquitto.err");
        waitFor([this] { return listening(port_); });
    }
    bool ready() const { return process_->running() && listening(port_); }
    int port() const { return port_; }
    std::string url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }

private:
    int port_;
    std::unique_ptr<Process> process_;
};

// A libmosquitto client with its network loop in a thread of the library,
// connected (clean session) once constructed; `onMessage` is called on
// that thread.
class Client {
public:
    std::function<void(const mosquitto_message &)> onMessage;

    explicit Client(int port) {
        static const int initialised = mosquitto_lib_init();
        (void)initialised;
        m_ = mosquitto_new(nullptr, true, this);
        if (!m_) return;
        mosquitto_int_option(m_, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_connect_callback_set(m_, [](mosquitto *, void *self, int rc) {
            static_cast<Client *>(self)->signal([&](Client &c) { c.connected_ = rc == 0; });
        });
        mosquitto_subscribe_callback_set(m_, [](mosquitto *, void *self, int, int, const int *) {
            static_cast<Client *>(self)->signal([](Client &c) { ++c.subscriptions_; });
        });
        mosquitto_message_callback_set(m_, [](mosquitto *, void *self, const mosquitto_message *m) {
            auto *c = static_cast<Client *>(self);
            if (c->onMessage) c->onMessage(*m);
        });
        if (mosquitto_connect(m_, "127.0.0.1", port, 60) != MOSQ_ERR_SUCCESS || mosquitto_loop_start(m_) != 0)
            return;
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return connected_; });
    }
    ~Client() {
        if (!m_) return;
        mosquitto_disconnect(m_);
        mosquitto_loop_stop(m_, false);
        mosquitto_destroy(m_);
    }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    bool connected() {
        std::lock_guard lock(mutex_);
        return connected_;
    }
    // Subscribes and waits for the broker's acknowledgement: what is
    // published afterwards reaches this client.
    bool subscribe(const std::string &pattern, int qos = 1) {
        int before;
        {
            std::lock_guard lock(mutex_);
            before = subscriptions_;
        }
        if (mosquitto_subscribe(m_, nullptr, pattern.c_str(), qos) != MOSQ_ERR_SUCCESS) return false;
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return subscriptions_ > before; });
    }
    bool publish(const std::string &topic, const std::string &payload, int qos = 1, bool retain = false) {
        return mosquitto_publish(m_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos,
                                 retain) == MOSQ_ERR_SUCCESS;
    }

private:
    template <class F>
    void signal(F change) {
        {
            std::lock_guard lock(mutex_);
            change(*this);
        }
        changed_.notify_all();
    }

    mosquitto *m_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool connected_ = false;
    int subscriptions_ = 0;
};

// Counts messages that pass a test, and waits for a count.
class Counter {
public:
    void add() {
        {
            std::lock_guard lock(mutex_);
            ++count_;
        }
        changed_.notify_all();
    }
    void reset() {
        std::lock_guard lock(mutex_);
        count_ = 0;
    }
    bool waitFor(int n, std::chrono::seconds within = kDeadline) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, within, [&] { return count_ >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// The gateway simulator on a link in `dir`, named `name`.
class Simulator {
public:
    Simulator(const std::string &dir, const std::string &name) : link_(dir + "/" + name) {
        process_ = std::make_unique<Process>(
            std::vector<std::string>{std::string(VQ_BIN_DIR) + "/gatewaysim", "--link", link_});
        waitFor([this] { return access(link_.c_str(), F_OK) == 0; });
    }
    bool ready() const { return process_->running() && access(link_.c_str(), F_OK) == 0; }
    const std::string &link() const { return link_; }

private:
    std::string link_;
    std::unique_ptr<Process> process_;
};

// `vantorctl bridge` for gateway `name` on `link`, its errors in `dir`.
class Bridge {
public:
    Bridge(const std::string &dir, const Broker &broker, const std::string &link, const std::string &name)
        : errors_(dir + "/bridge-" + name + ".err") {
        process_ = std::make_unique<Process>(
            std::vector<std::string>{std::string(VQ_BIN_DIR) + "/vantorctl", "bridge", "--port", link, "--mqtt",
                                     broker.url(), "--gateway", name},
            errors_);
    }
    bool running() const { return process_->running(); }
    // What it said on its standard error, for a bridge that ended.
    std::string said() const {
        std::ifstream f(errors_);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

private:
    std::string errors_;
    std::unique_ptr<Process> process_;
};

// Waits until the broker holds status "online" for every gateway of
// `bridges`; false at once when one of them ends.
bool online(const Broker &broker, const std::vector<std::string> &gateways,
            const std::vector<std::unique_ptr<Bridge>> &bridges) {
    Client watcher(broker.port());
    std::mutex mutex;
    std::map<std::string, std::string> status;
    Counter changes;
    watcher.onMessage = [&](const mosquitto_message &m) {
        {
            std::lock_guard lock(mutex);
            status[m.topic] = std::string(static_cast<const char *>(m.payload), static_cast<size_t>(m.payloadlen));
        }
        changes.add();
    };
    if (!watcher.connected() || !watcher.subscribe("vantor/+/status")) return false;
    bool ended = false;
    auto all = [&] {
        for (const auto &b : bridges)
            if (!b->running()) {
                std::fprintf(stderr, "the bridge ended: %s", b->said().c_str());
                return ended = true;
            }
        std::lock_guard lock(mutex);
        for (const std::string &g : gateways)
            if (status["vantor/" + g + "/status"] != "online") return false;
        return true;
    };
    return waitFor(all, kDeadline) && !ended;
}

std::string gatewayName(int g) {
    char name[16];
    std::snprintf(name, sizeof name, "gw%02d", g);
    return name;
}

std::string nodeTopic(const std::string &gateway, int node, const char *leaf) {
    char n[8];
    std::snprintf(n, sizeof n, "%03d", node);
    return "vantor/" + gateway + "/node/" + n + "/" + leaf;
}

// The ways of a round trip, and of a field.
enum Way { kDirect = 0, kBridged = 1, kBareBridges = 2 };

// A client that answers a gateway's set messages as its bridge would, with
// no port behind it: each node's state (retained) and its line on rx.
class BareBridge {
public:
    BareBridge(const Broker &broker, const std::string &gateway) : client_(broker.port()), gateway_(gateway) {
        client_.onMessage = [this](const mosquitto_message &m) {
            std::string topic = m.topic;
            // vantor/NAME/node/NNN/set
            std::string node = topic.substr(topic.size() - 7, 3);
            std::string state(static_cast<const char *>(m.payload), static_cast<size_t>(m.payloadlen));
            std::string line = node + (state == "on" ? "2" : "3");
            client_.publish("vantor/" + gateway_ + "/node/" + node + "/state", state, 1, true);
            client_.publish("vantor/" + gateway_ + "/rx", "{\"time\":\"2026-12-17T00:00:00.000Z\",\"line\":\"" + line +
                                                                "\",\"node\":" + std::to_string(std::stoi(node)) +
                                                                ",\"state\":\"" + state + "\"}");
        };
    }
    bool ready() { return client_.connected() && client_.subscribe("vantor/" + gateway_ + "/node/+/set"); }

private:
    Client client_;
    std::string gateway_;
};

void BM_RoundTrip(benchmark::State &state) {
    TempDir dir;
    Simulator sim(dir.path(), "gateway");
    if (!sim.ready()) return state.SkipWithError("the simulator did not start");
    std::unique_ptr<Broker> broker;
    std::vector<std::unique_ptr<Bridge>> bridge;
    std::string port = sim.link();
    if (state.range(0) == kBridged) {
        broker = std::make_unique<Broker>(dir.path());
        if (!broker->ready()) return state.SkipWithError("mosquitto did not start (tools/setup-debian.sh installs it)");
        bridge.push_back(std::make_unique<Bridge>(dir.path(), *broker, sim.link(), "bench"));
        if (!online(*broker, {"bench"}, bridge)) return state.SkipWithError("the bridge did not come online");
        port = broker->url() + "/bench";
    }
    if (OpenComConfig(1, port.c_str(), 9600, 0, 8, 1, 512, 512) != 0)
        return state.SkipWithError("the port did not open");
    SetComTime(1, 10);
    char line[16];
    for (auto _ : state) {
        ComWrt(1, "0012\r", 5);
        if (ComRdTerm(1, line, sizeof line, '\r') != 4) {
            state.SkipWithError("the reply was lost");
            break;
        }
    }
    CloseCom(1);
    state.SetItemsProcessed(state.iterations());
}

void BM_BrokerPingPong(benchmark::State &state) {
    TempDir dir;
    Broker broker(dir.path());
    if (!broker.ready()) return state.SkipWithError("mosquitto did not start (tools/setup-debian.sh installs it)");
    Client asker(broker.port()), answerer(broker.port());
    Counter answers;
    answerer.onMessage = [&](const mosquitto_message &m) {
        answerer.publish("bench/pong", std::string(static_cast<const char *>(m.payload), m.payloadlen));
    };
    asker.onMessage = [&](const mosquitto_message &) { answers.add(); };
    if (!asker.connected() || !answerer.connected() || !answerer.subscribe("bench/ping") ||
        !asker.subscribe("bench/pong"))
        return state.SkipWithError("the clients did not connect");
    for (auto _ : state) {
        answers.reset();
        asker.publish("bench/ping", "0012");
        if (!answers.waitFor(1)) {
            state.SkipWithError("the answer was lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Node states of the whole field, counted as they reach a subscriber: a
// message counts when it is live (not a retained one from before) and
// carries the state of this iteration.
struct FieldWatch {
    Client subscriber;
    Counter delivered;
    std::atomic<const char *> expected{"on"};
    // For a run that fails: the topics delivered, what the bridges refused.
    std::mutex mutex;
    std::set<std::string> seen;
    std::vector<std::string> errors;

    explicit FieldWatch(const Broker &broker) : subscriber(broker.port()) {
        subscriber.onMessage = [this](const mosquitto_message &m) {
            std::string topic = m.topic, payload(static_cast<const char *>(m.payload), m.payloadlen);
            if (topic.size() > 6 && topic.compare(topic.size() - 6, 6, "/error") == 0) {
                std::lock_guard lock(mutex);
                errors.push_back(payload);
                return;
            }
            if (!m.retain && payload == expected.load()) {
                {
                    std::lock_guard lock(mutex);
                    seen.insert(topic);
                }
                delivered.add();
            }
        };
    }
    bool ready() {
        return subscriber.connected() && subscriber.subscribe("vantor/+/node/+/state") &&
               subscriber.subscribe("vantor/+/error");
    }
    void reset(const char *value) {
        std::lock_guard lock(mutex);
        expected = value;
        seen.clear();
        delivered.reset();
    }
    // What went missing, and the first refusal if there was one.
    std::string missing(const std::vector<std::string> &gateways) {
        std::lock_guard lock(mutex);
        std::string first;
        int count = 0;
        for (const std::string &g : gateways)
            for (int node = 1; node <= kNodes; ++node)
                if (!seen.count(nodeTopic(g, node, "state")) && count++ == 0) first = nodeTopic(g, node, "state");
        std::string text = std::to_string(count) + " states not delivered, the first " + first;
        if (!errors.empty()) text += "; refused: " + errors.front();
        return text;
    }
};

void BM_Field(benchmark::State &state) {
    TempDir dir;
    Broker broker(dir.path());
    if (!broker.ready()) return state.SkipWithError("mosquitto did not start (tools/setup-debian.sh installs it)");
    std::vector<std::string> gateways;
    for (int g = 1; g <= kGateways; ++g) gateways.push_back(gatewayName(g));
    std::vector<std::unique_ptr<Simulator>> sims;
    std::vector<std::unique_ptr<Bridge>> bridges;
    std::vector<std::unique_ptr<BareBridge>> bareBridges;
    if (state.range(0) == kBareBridges)
        for (const std::string &g : gateways) {
            bareBridges.push_back(std::make_unique<BareBridge>(broker, g));
            if (!bareBridges.back()->ready()) return state.SkipWithError("a bare client did not connect");
        }
    if (state.range(0) == kBridged) {
        for (const std::string &g : gateways) {
            sims.push_back(std::make_unique<Simulator>(dir.path(), g));
            if (!sims.back()->ready()) return state.SkipWithError("a simulator did not start");
            bridges.push_back(std::make_unique<Bridge>(dir.path(), broker, sims.back()->link(), g));
        }
        if (!online(broker, gateways, bridges)) return state.SkipWithError("the bridges did not come online");
    }
    FieldWatch watch(broker);
    Client publisher(broker.port());
    if (!watch.ready() || !publisher.connected()) return state.SkipWithError("the clients did not connect");
    const int total = kGateways * kNodes;
    bool on = false;
    for (auto _ : state) {
        on = !on;
        const char *value = on ? "on" : "off";
        watch.reset(value);
        for (const std::string &g : gateways)
            for (int node = 1; node <= kNodes; ++node) {
                if (state.range(0) != kDirect)
                    publisher.publish(nodeTopic(g, node, "set"), value);
                else
                    publisher.publish(nodeTopic(g, node, "state"), value, 1, true);
            }
        if (!watch.delivered.waitFor(total)) {
            std::string why = watch.missing(gateways);
            for (const auto &b : bridges)
                if (!b->running()) why += "; a bridge ended: " + b->said();
            std::fprintf(stderr, "%s\n", why.c_str());
            state.SkipWithError("some node's state was not delivered");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * total);
}

BENCHMARK(BM_RoundTrip)->ArgName("way")->Arg(kDirect)->Arg(kBridged)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BrokerPingPong)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Field)->ArgName("way")->Arg(kDirect)->Arg(kBridged)->Arg(kBareBridges)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ratios from the medians of the runs (the runs themselves when there
// is one, or only aggregates), against the goals.
class Goals : public MedianReporter {
public:
    void summary() {
        double direct = median("BM_RoundTrip/way:0"), bridged = median("BM_RoundTrip/way:1");
        double pingPong = median("BM_BrokerPingPong/");
        if (direct > 0 && bridged > 0 && pingPong > 0)
            std::printf("%-40s %.2fx its floor, %.0f + %.0f us (goal <= 1.5x)\n",
                        "round trip through broker and bridge", bridged / (direct + pingPong), pingPong, direct);
        double bare = median("BM_Field/way:0"), field = median("BM_Field/way:1");
        double sameTraffic = median("BM_Field/way:2");
        if (bare > 0 && field > 0)
            std::printf("%-40s %.2fx the bare publisher's time (goal <= 1.5x)\n", "4,000 nodes through 20 bridges",
                        field / bare);
        if (sameTraffic > 0 && field > 0)
            std::printf("%-40s %.2fx the time of the same messages between bare clients\n", "",
                        field / sameTraffic);
    }

};

}  // namespace

int main(int argc, char **argv) { return runWithSummary<Goals>(argc, argv); }
