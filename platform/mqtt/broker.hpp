// A client of an MQTT broker, on libmosquitto: what the bridge and the
// mqtt:// port share. A broker is named by a URL; the credentials come from
// the URL, the environment and a private file, never from a command line;
// a connect either comes back ready (the broker accepted the session) or
// with one line saying why not, worded for the user.
//
// Threads: a Client's handlers run on the thread that runs its network
// loop (start()'s own thread, or the caller's in loop()); publish,
// subscribe and disconnect may be called from any thread. Nothing here
// prints: each failure comes back as its reason, and the reasons never
// hold a password.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

struct mosquitto;
struct mosquitto_message;

namespace rte::mqtt {

constexpr int kDefaultPort = 1883;
constexpr int kDefaultTlsPort = 8883;
// The longest client id a CONNECT can carry (a string of the protocol).
constexpr size_t kLongestClientId = 65535;
// Where the system's certificate authorities are, hashed for OpenSSL.
constexpr const char *kSystemCaPath = "/etc/ssl/certs";

// mqtt://[USER@]HOST[:PORT][PATH] or mqtts://...; HOST a name, an IPv4
// address or an [IPv6] address in brackets.
struct Url {
    bool tls = false;
    std::string user;  // percent-escapes undone; "" when the URL names none
    std::string host;  // without the brackets of an IPv6 address
    int port = kDefaultPort;
    std::string path;  // what follows HOST[:PORT], as it is: "" or "/..."
    // mqtt[s]://HOST:PORT, for messages: no user, no path.
    std::string broker() const;
};
// False with the reason ("\"x\" is not a broker URL: mqtt://[USER@]HOST[:PORT]
// or mqtts://..."); a password in the URL is refused.
bool parseUrl(std::string_view text, Url &url, std::string &reason);

// Who connects. The user comes from the URL, else from VANTOR_MQTT_USERNAME;
// the password from `passwordFile`, else from the file named by
// VANTOR_MQTT_PASSWORD_FILE, else there is none.
struct Credentials {
    std::string user;
    std::string password;
    bool hasPassword = false;
};
bool readCredentials(const Url &url, const std::string &passwordFile, Credentials &credentials, std::string &reason);
// The first line of a regular file that only its owner may read or write
// (as ssh wants a private key), its line end dropped. False with the
// reason: missing, not a regular file, open to the group or others, empty.
bool readPasswordFile(const std::string &path, std::string &password, std::string &reason);

// TLS files, PEM. Without `ca`, an mqtts:// broker is verified against the
// system's authorities; `cert` and `key` go together.
struct TlsFiles {
    std::string ca, cert, key;
};
// VANTOR_MQTT_TLS_CA, VANTOR_MQTT_TLS_CERT and VANTOR_MQTT_TLS_KEY.
TlsFiles tlsFilesFromEnvironment();

// A message the broker publishes for the client if it goes without saying
// goodbye (killed, its link lost).
struct Will {
    std::string topic, payload;
    int qos = 1;
    bool retain = true;
};

struct Options {
    std::string clientId;       // "" for one chosen by the library (clean sessions only)
    bool cleanSession = true;   // false: the broker keeps the subscriptions and queues QoS 1 for us
    int keepalive = 30;         // seconds
    std::optional<Will> will;
    Credentials credentials;
    TlsFiles tls;
    double timeout = 10;        // seconds for the connection and the broker's answer
    // Looked at while connect() waits (at least every 0.1 s): once it
    // holds, connect() gives up ("given up") without waiting out `timeout`,
    // so that a stop signal is obeyed at once.
    std::function<bool()> giveUp;
};

struct Message {
    std::string topic, payload;
    int qos = 0;
    bool retain = false;
};

// The text of a libmosquitto code ("connection refused", "name not
// resolved", ...), with errno read for MOSQ_ERR_ERRNO.
std::string errorText(int mosqCode);
// The text of a broker's refusal of a connection (CONNACK code).
std::string refusalText(int connackCode);

class Client {
public:
    Client();
    ~Client();  // disconnect()s
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // Handlers, set before connect(). onConnect comes on each accepted
    // connection, the first included, before any message of the session;
    // onConnectionLost when an accepted connection ends without
    // disconnect(), with the reason.
    std::function<void(bool sessionPresent)> onConnect;
    std::function<void(const std::string &reason)> onConnectionLost;
    std::function<void(const Message &)> onMessage;

    // Connects and waits, running the network loop on the calling thread,
    // until the broker accepts the session or refuses it, or options.timeout
    // passes. False with the reason, "mqtt://HOST:PORT: " and one of
    // "connection refused", "name not resolved", "not authorised", "bad user
    // name or password", "certificate not verified (...)", "no answer within
    // N s", "given up" (options.giveUp) or the library's word. A client
    // connects once.
    bool connect(const Url &url, const Options &options, std::string &reason);

    // A long-running client: the network loop on a thread of its own from
    // here on, reconnecting after a loss with back-off (0.5 s, doubling up
    // to 8 s, back to 0.5 s once a connection is accepted).
    void start();
    // A short client: runs the network loop on the calling thread for
    // `seconds` (handlers called from here). False when the connection is
    // lost (no reconnecting here).
    bool loop(double seconds);
    // Runs the loop (or, with start(), waits) until `done` holds or
    // `seconds` pass; whether it holds. `done` is read under no lock.
    bool waitFor(const std::function<bool()> &done, double seconds);

    // Queued for the broker; false with the reason when it cannot be.
    bool subscribe(const std::string &filter, int qos, std::string *reason = nullptr);
    bool publish(const std::string &topic, const std::string &payload, int qos, bool retain,
                 std::string *reason = nullptr);
    // Subscribes and waits up to `seconds` until the broker has granted it.
    bool subscribeAndWait(const std::string &filter, int qos, double seconds);
    // Unsubscribes and waits up to `seconds` for the broker's answer, which
    // comes after every retained message of the subscriptions made before
    // that the broker has sent: those at QoS 0 have all arrived once it
    // holds (a filter never subscribed does), those at QoS 1 only as far as
    // the broker's in-flight window (mosquitto: 20) reached; it holds back
    // the rest until earlier ones are acknowledged.
    bool unsubscribeAndWait(const std::string &filter, double seconds);
    // Publishes and waits up to `seconds` until the broker has it (QoS 1:
    // its acknowledgement; QoS 0: written).
    bool publishAndWait(const std::string &topic, const std::string &payload, int qos, bool retain, double seconds);

    // Whether the broker has accepted the session and it still holds.
    bool connected() const;
    // Publications of QoS 1 or 2 the broker has not acknowledged yet: what
    // the library holds for it (sent and waiting, or queued while it is
    // away, to be sent again when it is back).
    size_t unacknowledged() const;
    // Says goodbye (no will is published), stops the loop's thread.
    void disconnect();
    // The library's handle, for what this class does not cover.
    mosquitto *handle() const { return mosq_; }

private:
    static void connectCallback(mosquitto *, void *self, int rc, int flags);
    static void disconnectCallback(mosquitto *, void *self, int rc);
    static void messageCallback(mosquitto *, void *self, const mosquitto_message *);
    static void publishCallback(mosquitto *, void *self, int mid);
    static void subscribeCallback(mosquitto *, void *self, int mid, int count, const int *granted);
    static void unsubscribeCallback(mosquitto *, void *self, int mid);
    static void logCallback(mosquitto *, void *self, int level, const char *text);
    void run();
    bool acknowledged(int mid, double seconds);
    std::string lostReason(int rc);

    mosquitto *mosq_ = nullptr;
    Url url_;
    double timeout_ = 10;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool connected_ = false;
    bool everAccepted_ = false;
    int connack_ = -1;          // the broker's answer to the latest CONNECT
    double backoff_ = 0.5;
    std::set<int> unacknowledged_;  // mids published or subscribed and not yet acknowledged
    std::string tlsError_;      // the latest OpenSSL error the library logged
};

}  // namespace rte::mqtt
