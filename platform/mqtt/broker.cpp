// The broker client. libmosquitto does the protocol; here are the names of
// things (URLs, credentials, TLS files), the waits with deadlines and the
// words for what went wrong.
#include "mqtt/broker.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "text/hex.hpp"

namespace rte::mqtt {

namespace {

using Clock = std::chrono::steady_clock;

// A steady clock is used, so setting the wall clock does not stretch or cut a deadline.
Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// The time left as a wait for mosquitto_loop, in slices of 0 to 100 ms: 2.5 s left gives 100, 40
// ms gives 40. A deadline already past gives 0, a poll without waiting. A negative number must not
// get through, as the library takes it for its own default wait of a second. Callers loop and look
// at their conditions between the slices.
int msLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 100));
}

// libmosquitto is loaded at the first use of a broker, not with the
// program: it brings the TLS libraries along, which a program that never
// talks to a broker should not pay for at every start.
#define VQ_MOSQUITTO_CALLS(X) \
    X(mosquitto_connect_bind_async) \
    X(mosquitto_connect_with_flags_callback_set) \
    X(mosquitto_destroy) \
    X(mosquitto_disconnect) \
    X(mosquitto_disconnect_callback_set) \
    X(mosquitto_int_option) \
    X(mosquitto_lib_init) \
    X(mosquitto_log_callback_set) \
    X(mosquitto_loop) \
    X(mosquitto_message_callback_set) \
    X(mosquitto_new) \
    X(mosquitto_publish) \
    X(mosquitto_publish_callback_set) \
    X(mosquitto_reconnect_async) \
    X(mosquitto_reconnect_delay_set) \
    X(mosquitto_strerror) \
    X(mosquitto_subscribe) \
    X(mosquitto_subscribe_callback_set) \
    X(mosquitto_threaded_set) \
    X(mosquitto_tls_insecure_set) \
    X(mosquitto_tls_set) \
    X(mosquitto_unsubscribe) \
    X(mosquitto_unsubscribe_callback_set) \
    X(mosquitto_username_pw_set) \
    X(mosquitto_will_set)

struct Library {
    std::string why;  // "" once every call is there
// Each pointer takes its type from the library's header, so calls through M() are checked like
// direct ones. The leading :: is needed because the member has the same name as the function.
#define X(name) decltype(&::name) name = nullptr;
    VQ_MOSQUITTO_CALLS(X)
#undef X
};

// The loaded library, set up once at the first call; concurrent first calls wait for it. A failure
// is kept too, so there is no second attempt in the same process. The handle is not closed, since
// the pointers stay in use. Look at why before calling through a pointer, as after a failure some
// or all of them are null.
const Library &M() {
    static const Library library = [] {
        Library l;
        void *handle = dlopen("libmosquitto.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char *e = dlerror();
            l.why = std::string("the MQTT client library cannot be loaded (") + (e ? e : "libmosquitto.so.1") +
                    "; Debian package libmosquitto1)";
            return l;
        }
        bool all = true;
// The assignment stands before "&& all", so every name is looked up even after one was not found.
#define X(name) all = (l.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name))) && all;
        VQ_MOSQUITTO_CALLS(X)
#undef X
        if (!all) {
            l.why = "the MQTT client library libmosquitto.so.1 lacks calls this program needs (a version 2 is needed)";
            return l;
        }
        l.mosquitto_lib_init();
        return l;
    }();
    return library;
}

// Turns %XX into the byte it stands for: "a%40b" becomes "a@b". A '%' with fewer than two
// characters after it fails, as in "a%4", where i + 2 is 3 and so is the length. After a failure
// out holds only the part decoded so far.
bool percentDecode(std::string_view in, std::string &out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        unsigned char byte = 0;
        if (i + 2 >= in.size() || !fromHex(in.substr(i + 1, 2), byte)) return false;
        out += static_cast<char>(byte);
        i += 2;
    }
    return true;
}

// The ranges are spelled out so that the answer does not depend on the locale and letters outside
// ASCII are refused.
bool hostNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// Text from outside in quotes, its control bytes escaped.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    // The bytes are taken as unsigned: with a signed char, those of 0x80 and above would be
    // negative, pass for control bytes and break up UTF-8 text.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The text with what stands between "USER:" and '@' put as "***".
std::string withoutPassword(std::string_view text) {
    size_t scheme = text.find("://");
    size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    size_t end = text.find('/', start);
    std::string_view authority = text.substr(start, end == std::string_view::npos ? end : end - start);
    size_t at = authority.rfind('@');
    size_t colon = authority.find(':');
    if (at == std::string_view::npos || colon == std::string_view::npos || colon > at) return std::string(text);
    return std::string(text.substr(0, start + colon + 1)) + "***" + std::string(text.substr(start + at));
}

}  // namespace

std::string Url::broker() const {
    std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return std::string(tls ? "mqtts://" : "mqtt://") + h + ":" + std::to_string(port);
}

// Works on a Url of its own and moves it to url only at the end, so after a failure url is
// unchanged and reason says why. The path keeps its leading '/' and is not decoded.
bool parseUrl(std::string_view text, Url &url, std::string &reason) {
    auto bad = [&](const std::string &why) {
        reason = quoted(withoutPassword(text)) + " is not a broker URL: " + why;
        return false;
    };
    Url u;
    std::string_view rest;
    if (text.substr(0, 7) == "mqtt://") {
        rest = text.substr(7);
    } else if (text.substr(0, 8) == "mqtts://") {
        u.tls = true;
        u.port = kDefaultTlsPort;
        rest = text.substr(8);
    } else {
        return bad("mqtt://[USER@]HOST[:PORT] or mqtts://...");
    }
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos) u.path = std::string(rest.substr(slash));
    // The last '@' ends the user name, so "a@b@host" has the user "a@b". The ':' is looked for
    // before decoding, which leaves "%3A" as the way to write a colon in a user name.
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        std::string_view user = authority.substr(0, at);
        if (user.find(':') != std::string_view::npos)
            return bad("a password is never taken from a URL (a file: --password-file or VANTOR_MQTT_PASSWORD_FILE)");
        if (user.empty() || !percentDecode(user, u.user)) return bad("the user name before '@' is empty or badly escaped");
        authority = authority.substr(at + 1);
    }
    std::string_view portText;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return bad("an IPv6 address lacks its ']'");
        // For "[::1]:1883" close is 4, so the three characters from 1 on are the host. Only the
        // set of characters is checked here, not the form of the address.
        u.host = std::string(authority.substr(1, close - 1));
        if (u.host.empty() || u.host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos)
            return bad("\"" + u.host + "\" is not an IPv6 address");
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return bad("only :PORT may follow the host");
            portText = after.substr(1);
            if (portText.empty()) return bad("the port after ':' is missing");
        }
    } else {
        // An IPv6 address without brackets ends up here and fails: "fe80::1" is cut into the host
        // "fe80" and the port ":1", which is not a number.
        size_t colon = authority.find(':');
        u.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
            if (portText.empty()) return bad("the port after ':' is missing");
        }
        if (u.host.empty()) return bad("the host is missing");
        if (!std::all_of(u.host.begin(), u.host.end(), hostNameChar))
            return bad("the host is a name, an IPv4 address or an [IPv6] address");
    }
    // An empty portText means that no port was given, as "HOST:" has already been refused; the
    // default for the scheme then stays.
    if (!portText.empty()) {
        long port = 0;
        for (char c : portText) {
            // The size is tested before the next digit is added, so a long row of digits is
            // refused before port can overflow. A five-digit number such as 99999 passes the loop
            // and is caught by the check after it, as is 0.
            if (c < '0' || c > '9' || port > 65535) return bad("the port is a number of 1 to 65535");
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535) return bad("the port is a number of 1 to 65535");
        u.port = static_cast<int>(port);
    }
    url = std::move(u);
    return true;
}

namespace {

// Whether `path` is in the folder of credentials the service manager gave
// this service ($CREDENTIALS_DIRECTORY), itself closed to others: its
// files may be shared with a group (through an access list, where the
// manager cannot make them the service's own), never with others.
bool inCredentialsFolder(const std::string &path) {
    const char *dir = std::getenv("CREDENTIALS_DIRECTORY");
    if (!dir || !*dir) return false;
    // Both paths are resolved first, so that symbolic links and ".." do not count as being inside.
    // realpath allocates its results, hence the two calls of free, which accept null.
    char *folder = realpath(dir, nullptr);
    char *file = realpath(path.c_str(), nullptr);
    bool inside = false;
    struct stat st {};
    if (folder && file && stat(folder, &st) == 0 && !(st.st_mode & 007)) {
        std::string f = file, d = folder;
        // The file must lie directly in the folder. The test for '/' right after the prefix keeps
        // "/run/cred2/x" out of "/run/cred", and the last find refuses files in folders further
        // down.
        inside = f.size() > d.size() + 1 && f.compare(0, d.size(), d) == 0 && f[d.size()] == '/' &&
                 f.find('/', d.size() + 1) == std::string::npos;
    }
    std::free(folder);
    std::free(file);
    return inside;
}

}  // namespace

// Takes the first line of the file as the password, without its line end but with any spaces. On
// failure password is unchanged and reason names the file.
bool readPasswordFile(const std::string &path, std::string &password, std::string &reason) {
    // O_NONBLOCK: a FIFO put in the file's place does not hold us up.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        reason = "password file " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // fstat asks about the file already open, so the type and mode judged here are those of the
    // file that is read below.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        reason = "password file " + path + ": not a regular file";
        return false;
    }
    // In the service's credentials folder group bits are allowed, elsewhere no bits for group or
    // others: mode 0640 passes with 007 and is refused with 077.
    if (st.st_mode & (inCredentialsFolder(path) ? 007 : 077)) {
        close(fd);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        reason = "password file " + path + " is open to others (mode " + mode +
                 "): it must be readable by its owner only (chmod 600)";
        return false;
    }
    std::string text;
    char buf[512];
    ssize_t n;
    while (text.size() < 65536 && (n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fd);
    text = text.substr(0, text.find('\n'));
    // A file written with CRLF line ends leaves a '\r', which would otherwise become part of the
    // password.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) {
        reason = "password file " + path + ": its first line is empty";
        return false;
    }
    password = std::move(text);
    return true;
}

// The user name in the URL goes before VANTOR_MQTT_USERNAME, and the passwordFile given goes
// before VANTOR_MQTT_PASSWORD_FILE. A user without a password is accepted, and so is neither; a
// password without a user is not. credentials is set only on success.
bool readCredentials(const Url &url, const std::string &passwordFile, Credentials &credentials, std::string &reason) {
    Credentials c;
    c.user = url.user;
    if (c.user.empty()) {
        if (const char *u = std::getenv("VANTOR_MQTT_USERNAME")) c.user = u;
    }
    std::string file = passwordFile;
    if (file.empty()) {
        if (const char *f = std::getenv("VANTOR_MQTT_PASSWORD_FILE")) file = f;
    }
    if (!file.empty()) {
        if (!readPasswordFile(file, c.password, reason)) return false;
        c.hasPassword = true;
        if (c.user.empty()) {
            reason = "a password needs a user name: USER@ in the URL or VANTOR_MQTT_USERNAME";
            return false;
        }
    }
    credentials = std::move(c);
    return true;
}

TlsFiles tlsFilesFromEnvironment() {
    TlsFiles t;
    if (const char *v = std::getenv("VANTOR_MQTT_TLS_CA")) t.ca = v;
    if (const char *v = std::getenv("VANTOR_MQTT_TLS_CERT")) t.cert = v;
    if (const char *v = std::getenv("VANTOR_MQTT_TLS_KEY")) t.key = v;
    return t;
}

// Call this right after the failed call: for MOSQ_ERR_ERRNO the reason is in errno, which other
// calls may overwrite. The default case also works when the library was not loaded and then gives
// only the number.
std::string errorText(int code) {
    switch (code) {
    case MOSQ_ERR_ERRNO:
        if (errno == ECONNREFUSED) return "connection refused";
        return std::strerror(errno);
    case MOSQ_ERR_EAI:
    case MOSQ_ERR_LOOKUP:
        return "name not resolved";
    case MOSQ_ERR_CONN_LOST:
        return "connection lost";
    case MOSQ_ERR_NO_CONN:
        return "not connected";
    case MOSQ_ERR_KEEPALIVE:
        return "the broker stopped answering";
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
        return "TLS failed";
    default:
        return M().mosquitto_strerror ? M().mosquitto_strerror(code) : "error " + std::to_string(code);
    }
}

// The codes are those of an MQTT 3.1.1 CONNACK, the version connect() asks for.
std::string refusalText(int code) {
    switch (code) {
    case 1:
        return "protocol version refused";
    case 2:
        return "client id refused";
    case 3:
        return "broker unavailable";
    case 4:
        return "bad user name or password";
    case 5:
        return "not authorised";
    default:
        return "refused (code " + std::to_string(code) + ")";
    }
}

Client::Client() = default;

// The order matters: disconnect() joins the loop's thread, which uses mosq_, before mosq_ is
// destroyed.
Client::~Client() {
    disconnect();
    if (mosq_) M().mosquitto_destroy(mosq_);
}

// The callbacks run inside mosquitto_loop, on whichever thread drives it. This one stores the
// broker's answer in connack_, which connect() waits for, and after an acceptance sets the wait
// before reconnecting back to half a second.
void Client::connectCallback(mosquitto *, void *self, int rc, int flags) {
    auto *c = static_cast<Client *>(self);
    {
        std::lock_guard lock(c->mutex_);
        c->connack_ = rc;
        c->connected_ = rc == 0;
        if (rc == 0) {
            c->everAccepted_ = true;
            c->backoff_ = 0.5;
        }
    }
    // Called without the lock, because the handler may call publish(), which takes mutex_ itself.
    // It runs after each accepted connection, reconnects included, so it is the place to subscribe
    // again. Bit 0 of the flags says that the broker still had the session.
    if (rc == 0 && c->onConnect) c->onConnect((flags & 1) != 0);
    c->changed_.notify_all();
}

void Client::disconnectCallback(mosquitto *, void *self, int rc) {
    auto *c = static_cast<Client *>(self);
    bool was;
    {
        std::lock_guard lock(c->mutex_);
        was = c->connected_;
        c->connected_ = false;
    }
    // A loss is told only if the connection was up, so failed attempts to reconnect do not repeat
    // it. disconnect() clears connected_ beforehand and so causes no report. lostReason() may take
    // mutex_, hence the call outside the lock.
    if (was && rc != 0 && c->onConnectionLost) c->onConnectionLost(c->lostReason(rc));
    c->changed_.notify_all();
}

void Client::messageCallback(mosquitto *, void *self, const mosquitto_message *m) {
    auto *c = static_cast<Client *>(self);
    if (c->onMessage) {
        // The library frees its message when the callback returns, so the handler gets a copy. The
        // payload is taken by its length, as it may hold zero bytes.
        Message msg;
        msg.topic = m->topic ? m->topic : "";
        if (m->payload && m->payloadlen > 0) msg.payload.assign(static_cast<const char *>(m->payload), m->payloadlen);
        msg.qos = m->qos;
        msg.retain = m->retain;
        c->onMessage(msg);
    }
    c->changed_.notify_all();
}

// Takes the message id off the list of those awaited and wakes the waiters. Ids that were not
// entered, such as those of subscribe(), have no effect.
void Client::publishCallback(mosquitto *, void *self, int mid) {
    auto *c = static_cast<Client *>(self);
    {
        std::lock_guard lock(c->mutex_);
        c->unacknowledged_.erase(mid);
    }
    c->changed_.notify_all();
}

// Subscriptions and unsubscriptions are awaited in the same set of ids as publishes, so one
// handler serves all three.
void Client::subscribeCallback(mosquitto *m, void *self, int mid, int, const int *) {
    publishCallback(m, self, mid);
}

void Client::unsubscribeCallback(mosquitto *m, void *self, int mid) { publishCallback(m, self, mid); }

// Keeps the part after the last ':', here "certificate verify failed", in which connect() looks
// for "verify failed". The first error stays until run() clears it before a new attempt. Other
// lines return before the lock is taken, as the library can log from within a call that publish()
// makes with mutex_ held.
void Client::logCallback(mosquitto *, void *self, int, const char *text) {
    // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed"
    if (std::strncmp(text, "OpenSSL Error", 13) != 0) return;
    auto *c = static_cast<Client *>(self);
    std::string t = text;
    size_t cut = t.rfind(':');
    std::lock_guard lock(c->mutex_);
    if (c->tlsError_.empty()) c->tlsError_ = cut == std::string::npos ? t : t.substr(cut + 1);
}

std::string Client::lostReason(int rc) {
    if (rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE) {
        std::lock_guard lock(mutex_);
        if (!tlsError_.empty()) return "TLS failed (" + tlsError_ + ")";
    }
    return errorText(rc);
}

// Drives the library from the calling thread until the broker answers, the time is up or giveUp
// says so; start() comes afterwards. Once mosq_ exists, a further call is refused even if this one
// failed, so a new attempt needs a new Client.
bool Client::connect(const Url &url, const Options &options, std::string &reason) {
    url_ = url;
    timeout_ = options.timeout;
    const std::string where = url.broker() + ": ";
    auto fail = [&](const std::string &why) {
        reason = where + why;
        return false;
    };
    if (mosq_) return fail("already connected once");
    if (!M().why.empty()) return fail(M().why);
    if (options.clientId.empty() && !options.cleanSession) return fail("a persistent session needs a client id");
    // The protocol's strings hold at most 65535 bytes of UTF-8.
    if (options.clientId.size() > kLongestClientId)
        return fail("the client id is " + std::to_string(options.clientId.size()) + " bytes long: at most " +
                    std::to_string(kLongestClientId));
    // Without an id the library makes one up, which works only with a clean session, hence the
    // check above. The callbacks get this pointer back as self, so the Client must stay at its
    // address.
    mosq_ = M().mosquitto_new(options.clientId.empty() ? nullptr : options.clientId.c_str(), options.cleanSession, this);
    if (!mosq_) return fail(errno == EINVAL ? "the client id is not valid UTF-8" : std::strerror(errno));
    M().mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // Each message goes out at once: Nagle's rule would hold a small one
    // back until the broker has acknowledged the one before.
    M().mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
    M().mosquitto_connect_with_flags_callback_set(mosq_, connectCallback);
    M().mosquitto_disconnect_callback_set(mosq_, disconnectCallback);
    M().mosquitto_message_callback_set(mosq_, messageCallback);
    M().mosquitto_publish_callback_set(mosq_, publishCallback);
    M().mosquitto_subscribe_callback_set(mosq_, subscribeCallback);
    M().mosquitto_unsubscribe_callback_set(mosq_, unsubscribeCallback);
    M().mosquitto_log_callback_set(mosq_, logCallback);
    // A caller may run the library's own thread (mosquitto_loop_start)
    // instead of start(): its pace of reconnecting then, in whole seconds.
    M().mosquitto_reconnect_delay_set(mosq_, 1, 8, true);

    const Credentials &cred = options.credentials;
    // A null password means a user name alone, which differs from an empty password; hasPassword
    // keeps the two apart.
    if (!cred.user.empty() &&
        M().mosquitto_username_pw_set(mosq_, cred.user.c_str(), cred.hasPassword ? cred.password.c_str() : nullptr) !=
            MOSQ_ERR_SUCCESS)
        return fail("the user name is not valid UTF-8");
    // The will travels in the CONNECT packet and must therefore be set before the connection is
    // begun.
    if (options.will) {
        const Will &w = *options.will;
        int rc = M().mosquitto_will_set(mosq_, w.topic.c_str(), static_cast<int>(w.payload.size()), w.payload.data(),
                                    w.qos, w.retain);
        if (rc != MOSQ_ERR_SUCCESS) return fail("the last will: " + errorText(rc));
    }
    const TlsFiles &tls = options.tls;
    if ((tls.cert.empty()) != (tls.key.empty())) return fail("a client certificate and its key go together");
    if (url.tls) {
        // Checked here so that the message names the file that cannot be read.
        for (const std::string *f : {&tls.ca, &tls.cert, &tls.key}) {
            if (!f->empty() && access(f->c_str(), R_OK) != 0) return fail(*f + ": " + std::strerror(errno));
        }
        int rc = M().mosquitto_tls_set(mosq_, tls.ca.empty() ? nullptr : tls.ca.c_str(),
                                   tls.ca.empty() ? kSystemCaPath : nullptr,
                                   tls.cert.empty() ? nullptr : tls.cert.c_str(),
                                   tls.key.empty() ? nullptr : tls.key.c_str(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) return fail("the TLS files: " + errorText(rc));
        M().mosquitto_tls_insecure_set(mosq_, false);
    }
    // Whoever publishes from another thread than the loop's.
    M().mosquitto_threaded_set(mosq_, true);

    // Why the connection failed, from the library's code, the broker's
    // answer and what OpenSSL said.
    auto failure = [&](int rc) {
        // The order goes from the most to the least telling: the broker's refusal, then OpenSSL's
        // words, then the library's code. The lock is held throughout, so lostReason(), which may
        // take it too, must not be called in here.
        std::lock_guard lock(mutex_);
        if (connack_ > 0) return fail(refusalText(connack_));
        if (!tlsError_.empty()) {
            if (tlsError_.find("verify failed") != std::string::npos)
                return fail("certificate not verified (against " +
                            (tls.ca.empty() ? "the system's authorities in " + std::string(kSystemCaPath) : tls.ca) +
                            ")");
            return fail("TLS failed (" + tlsError_ + ")");
        }
        if (rc == MOSQ_ERR_CONN_LOST && url.tls) return fail("TLS failed (the broker closed the connection)");
        return fail(errorText(rc));
    };
    auto deadline = after(options.timeout);
    // A shorter keepalive, 0 included, becomes 5 seconds, so a broker that falls silent is always
    // noticed.
    int keepalive = std::max(options.keepalive, 5);
    int rc = M().mosquitto_connect_bind_async(mosq_, url.host.c_str(), url.port, keepalive, nullptr);
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_CONN_PENDING) return failure(rc);
    for (;;) {
        {
            // The answer is looked at before giveUp and the deadline, so one that arrived in the
            // last slice still counts. onConnect has already run by the time this returns true.
            std::lock_guard lock(mutex_);
            if (connack_ == 0) return true;
            if (connack_ > 0) return fail(refusalText(connack_));
        }
        if (options.giveUp && options.giveUp()) {
            M().mosquitto_disconnect(mosq_);
            return fail("given up");
        }
        if (Clock::now() >= deadline) {
            char seconds[32];
            // %g writes 10 as "10" and 2.5 as "2.5".
            std::snprintf(seconds, sizeof seconds, "%g", options.timeout);
            M().mosquitto_disconnect(mosq_);
            return fail(std::string("no answer within ") + seconds + " s");
        }
        rc = M().mosquitto_loop(mosq_, msLeft(deadline), 1);
        if (rc != MOSQ_ERR_SUCCESS) return failure(rc);
    }
}

// The body of the thread: drives the library and reconnects after each error until disconnect()
// sets stopping_.
void Client::run() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        int rc = M().mosquitto_loop(mosq_, 100, 1);
        if (rc == MOSQ_ERR_SUCCESS) continue;
        double delay;
        {
            std::unique_lock lock(mutex_);
            if (stopping_) return;
            // The present value is used and the next one doubled, up to 8: after an accepted
            // connection the waits are 0.5, 1, 2, 4, 8, 8 seconds. The wait is on changed_, so
            // disconnect() can end it early.
            delay = backoff_;
            backoff_ = std::min(backoff_ * 2, 8.0);
            changed_.wait_until(lock, after(delay), [this] { return stopping_; });
            if (stopping_) return;
            // Cleared so that the next attempt can record its own error, as logCallback keeps only
            // the first.
            tlsError_.clear();
        }
        // The result is not needed: if this fails, the next mosquitto_loop reports an error and
        // the longer wait follows.
        M().mosquitto_reconnect_async(mosq_);
    }
}

void Client::start() {
    if (!mosq_ || thread_.joinable()) return;
    thread_ = std::thread([this] { run(); });
}

// For programs that do not use start(), as only one thread may drive the library. At least one
// pass is made, so 0 seconds is a poll. The first error ends it with false, and no reconnect is
// tried.
bool Client::loop(double seconds) {
    auto deadline = after(seconds);
    do {
        int rc = M().mosquitto_loop(mosq_, msLeft(deadline), 1);
        if (rc != MOSQ_ERR_SUCCESS) return false;
    } while (Clock::now() < deadline);
    return true;
}

// Waits with or without the thread of start(). Call it without mutex_ held, because done may take
// it. From a handler on the loop's thread, waiting for an acknowledgement can only run out of
// time, as that same thread would have to receive it.
bool Client::waitFor(const std::function<bool()> &done, double seconds) {
    auto deadline = after(seconds);
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        if (thread_.joinable()) {
            std::unique_lock lock(mutex_);
            // done() is tested outside this lock, so a notification can fall between the test and
            // the wait; the limit of 10 ms keeps such a miss short.
            changed_.wait_until(lock, std::min(deadline, after(0.01)));
        } else if (M().mosquitto_loop(mosq_, std::min(msLeft(deadline), 10), 1) != MOSQ_ERR_SUCCESS) {
            // The pass that failed may still have brought what was awaited, so done() is asked
            // once more.
            return done();
        }
    }
    return true;
}

// Returns once the request is handed to the library and does not await the broker's answer;
// subscribeAndWait() does.
bool Client::subscribe(const std::string &filter, int qos, std::string *reason) {
    int rc = mosq_ ? M().mosquitto_subscribe(mosq_, nullptr, filter.c_str(), qos) : MOSQ_ERR_NO_CONN;
    if (rc != MOSQ_ERR_SUCCESS && reason) *reason = errorText(rc);
    return rc == MOSQ_ERR_SUCCESS;
}

bool Client::publish(const std::string &topic, const std::string &payload, int qos, bool retain, std::string *reason) {
    int rc = MOSQ_ERR_NO_CONN;
    if (mosq_) {
        int mid = 0;
        // Under the lock, so that the acknowledgement cannot come first.
        std::lock_guard lock(mutex_);
        rc = M().mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos,
                                   retain);
        // Only QoS 1 and 2 bring an acknowledgement from the broker, so QoS 0 is not counted as
        // open.
        if (rc == MOSQ_ERR_SUCCESS && qos > 0) unacknowledged_.insert(mid);
    }
    if (rc != MOSQ_ERR_SUCCESS && reason) *reason = errorText(rc);
    return rc == MOSQ_ERR_SUCCESS;
}

bool Client::publishAndWait(const std::string &topic, const std::string &payload, int qos, bool retain,
                            double seconds) {
    if (!mosq_) return false;
    int mid = 0;
    {
        // Under the lock, so that the acknowledgement cannot come first.
        std::lock_guard lock(mutex_);
        if (M().mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos,
                              retain) != MOSQ_ERR_SUCCESS)
            return false;
        // Entered for QoS 0 too, where the library calls publishCallback once the message is sent.
        // If the time runs out, the id stays in the set and counts in unacknowledged() until a
        // late answer removes it.
        unacknowledged_.insert(mid);
    }
    return acknowledged(mid, seconds);
}

bool Client::subscribeAndWait(const std::string &filter, int qos, double seconds) {
    if (!mosq_) return false;
    int mid = 0;
    {
        // The lock is held over the call and the insert for the same reason as in
        // publishAndWait().
        std::lock_guard lock(mutex_);
        if (M().mosquitto_subscribe(mosq_, &mid, filter.c_str(), qos) != MOSQ_ERR_SUCCESS) return false;
        unacknowledged_.insert(mid);
    }
    return acknowledged(mid, seconds);
}

bool Client::unsubscribeAndWait(const std::string &filter, double seconds) {
    if (!mosq_) return false;
    int mid = 0;
    {
        std::lock_guard lock(mutex_);
        if (M().mosquitto_unsubscribe(mosq_, &mid, filter.c_str()) != MOSQ_ERR_SUCCESS) return false;
        unacknowledged_.insert(mid);
    }
    return acknowledged(mid, seconds);
}

// An id missing from the set counts as answered, so the callers must insert it before they wait.
bool Client::acknowledged(int mid, double seconds) {
    return waitFor(
        [&] {
            std::lock_guard lock(mutex_);
            return unacknowledged_.count(mid) == 0;
        },
        seconds);
}

bool Client::connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

size_t Client::unacknowledged() const {
    std::lock_guard lock(mutex_);
    return unacknowledged_.size();
}

// Must not be called from a handler on the loop's thread, which would then join itself. Calling it
// again does no harm. Nothing sets stopping_ back, so the thread cannot be put to work again
// afterwards.
void Client::disconnect() {
    if (!mosq_) return;
    {
        // Set before the library is told, so that run() ends instead of reconnecting and
        // disconnectCallback does not report a loss.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        connected_ = false;
    }
    changed_.notify_all();
    M().mosquitto_disconnect(mosq_);
    // The thread must have ended before the loop below, which drives the library from here.
    if (thread_.joinable()) {
        thread_.join();
    }
    // What the disconnect queued goes out before the socket closes.
    auto deadline = after(1);
    while (Clock::now() < deadline && M().mosquitto_loop(mosq_, 10, 1) == MOSQ_ERR_SUCCESS) {
    }
}

}  // namespace rte::mqtt
