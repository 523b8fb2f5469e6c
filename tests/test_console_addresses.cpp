// Network addresses wherever a port is named: the store of the addresses
// used before, the port popup's entry and selector, the settings, the
// status line and the reopening after the server went away. The gateway
// behind its serial server is a TCP port on 127.0.0.1 that the test itself
// listens on and answers from.
#include <arpa/inet.h>
#include <fcntl.h>
#include <pwd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "addresses.hpp"
#include "console_fixture.hpp"
#include "folders.hpp"
#include "settings.hpp"

using namespace vqtest;
namespace addresses = vantor::addresses;

namespace {

// A raw TCP accepter on loopback, as a serial server offers one.
class TcpGateway {
public:
    TcpGateway() { listenAt(0); }
    ~TcpGateway() {
        hangUp();
        stopListening();
    }
    TcpGateway(const TcpGateway &) = delete;
    TcpGateway &operator=(const TcpGateway &) = delete;

    int port() const { return port_; }
    std::string address() const { return "tcp://127.0.0.1:" + std::to_string(port_); }

    // Listens at `port` (0: any free one), the same again after a restart.
    bool listenAt(int port) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        if (bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(listener_, 4) != 0) return false;
        socklen_t size = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &size);
        port_ = ntohs(a.sin_port);
        return true;
    }
    void stopListening() {
        if (listener_ >= 0) close(listener_);
        listener_ = -1;
    }
    // Takes a connection that is waiting; true while one is held.
    bool connected() {
        if (listener_ >= 0) {
            int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                hangUp();
                conn_ = fd;
            }
        }
        return conn_ >= 0;
    }
    void send(const std::string &bytes) { ASSERT_EQ(write(conn_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    void hangUp() {
        if (conn_ >= 0) close(conn_);
        conn_ = -1;
    }

private:
    int listener_ = -1, conn_ = -1, port_ = 0;
};

std::vector<std::string> stored(const std::string &file) {
    std::string why;
    std::vector<std::string> list = addresses::load(file, why);
    EXPECT_EQ(why, "");
    return list;
}

// The store keeps the newest first, each once, at most eight; device paths
// stay out; the file is written whole, private, without leftovers; a link
// or another program's file in its place is neither read nor replaced.
TEST(ConsoleAddresses, TheStoreKeepsTheNewestFirstAndRefusesALink) {
    TempDir dir;
    const std::string file = dir.file("state/vantor/addresses");
    std::string why;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(addresses::remember(file, "tcp://10.0.0.1:" + std::to_string(4000 + i), why)) << why;
    ASSERT_TRUE(addresses::remember(file, "rfc2217://[fe80::1]:4005", why));
    ASSERT_TRUE(addresses::remember(file, "tcp://10.0.0.1:4005", why));
    ASSERT_TRUE(addresses::remember(file, "/dev/ttyUSB0", why));
    EXPECT_EQ(stored(file), (std::vector<std::string>{"tcp://10.0.0.1:4005", "rfc2217://[fe80::1]:4005",
                                                       "tcp://10.0.0.1:4009", "tcp://10.0.0.1:4008", "tcp://10.0.0.1:4007",
                                                       "tcp://10.0.0.1:4006", "tcp://10.0.0.1:4004", "tcp://10.0.0.1:4003"}));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("state/vantor")),
                            std::filesystem::directory_iterator{}),
              1);

    // Lines that are no address are passed over.
    dir.write("hand", "tcp://a:1\nnot an address\n\ntcp://b:99999\nrfc2217://b:2\n");
    EXPECT_EQ(stored(dir.file("hand")), (std::vector<std::string>{"tcp://a:1", "rfc2217://b:2"}));

    // A link in its place: someone else's list would choose where we connect.
    const std::string elsewhere = dir.write("elsewhere", "tcp://evil.example:23\n");
    ASSERT_EQ(unlink(file.c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), file.c_str()), 0);
    EXPECT_TRUE(addresses::load(file, why).empty());
    EXPECT_EQ(why, file + ": a link, not the user's own file; not used");
    EXPECT_FALSE(addresses::remember(file, "tcp://10.0.0.2:4000", why));
    EXPECT_EQ(why, file + ": a link, not the user's own file; not replaced");
    EXPECT_EQ(readFile(elsewhere), "tcp://evil.example:23\n");
    struct stat ls {};
    ASSERT_EQ(lstat(file.c_str(), &ls), 0);
    EXPECT_TRUE(S_ISLNK(ls.st_mode));

    // As root, a file of another user's is refused the same way.
    if (geteuid() == 0) {
        const std::string theirs = dir.write("theirs", "tcp://a:1\n");
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        EXPECT_TRUE(addresses::load(theirs, why).empty());
        EXPECT_EQ(why, theirs + ": another user's file; not used");
        EXPECT_FALSE(addresses::remember(theirs, "tcp://b:2", why));
        EXPECT_EQ(readFile(theirs), "tcp://a:1\n");
    }
}

// The store and the settings live in the user's XDG folders: the variable
// when it is an absolute path, else under the home folder, which comes from
// the account when $HOME is not usable; never under the current folder.
TEST(ConsoleAddresses, TheUsersFoldersFollowTheXdgRules) {
    const passwd *account = getpwuid(getuid());
    ASSERT_TRUE(account && account->pw_dir);
    const std::string accountHome = std::string(account->pw_dir) + (std::string(account->pw_dir) == "/" ? "" : "/");
    struct Case {
        const char *xdg, *home;
        std::string addresses, settings;
    };
    for (const Case &c : std::vector<Case>{
             {"/x/state", "/h", "/x/state/vantor/addresses", "/x/state/vantor/vantor.ini"},
             {"relative", "/h", "/h/.local/state/vantor/addresses", "/h/.config/vantor/vantor.ini"},
             {nullptr, "/h/", "/h/.local/state/vantor/addresses", "/h/.config/vantor/vantor.ini"},
             {"", nullptr, accountHome + ".local/state/vantor/addresses", accountHome + ".config/vantor/vantor.ini"},
             {nullptr, "home", accountHome + ".local/state/vantor/addresses", accountHome + ".config/vantor/vantor.ini"},
         }) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        EnvVar state("XDG_STATE_HOME", c.xdg), config("XDG_CONFIG_HOME", c.xdg), home("HOME", c.home);
        EXPECT_EQ(addresses::defaultPath(), c.addresses);
        EXPECT_EQ(vantor::settings::defaultPath(), c.settings);
    }
    // Without a home folder nothing is written anywhere, and the reason says so.
    std::string why;
    EXPECT_FALSE(addresses::remember("", "tcp://10.0.0.1:4000", why));
    EXPECT_EQ(why, "the user has no home folder to keep it in");
    EXPECT_FALSE(vantor::settings::save("", vantor::settings::Settings{}, why));
    EXPECT_EQ(why, "the user has no home folder to keep them in");
}

class ConsoleAddressFixture : public ConsoleFixture {
protected:
    std::string store() const { return state.path() + "/vantor/addresses"; }
    static bool portDimmed() { return attr(main_panel, MAINPANEL_MODE, ATTR_DIMMED) == 1; }
    static std::string description(int cfg) { return text(cfg, CFGPANEL_DEVICE); }
    static int selected(int cfg) {
        int index = -1;
        GetCtrlIndex(cfg, CFGPANEL_PORT, &index);
        return index;
    }

    TcpGateway gateway;
};

// The popup lists the addresses used before after the devices, each with its
// kind; an address typed in its entry is what the commit opens, shown and
// logged as given, kept in the settings and offered first the next time,
// where it is selected; picking another entry empties the entry.
// `vantor --list-ports` lists them the same way.
TEST_F(ConsoleAddressFixture, TheEntryOpensAnAddressThatTheSelectorThenOffers) {
    const std::string older = "rfc2217://[::1]:2217", address = gateway.address();
    std::filesystem::create_directories(state.path() + "/vantor");
    state.write("vantor/addresses", older + "\n");
    Script s;
    s.then("open the popup", [] { HL_PostClick(main_panel, MAINPANEL_CONFIG); })
        .then("the popup is up", [] { return configPanel() >= 0; },
              [&] {
                  int cfg = configPanel();
                  int device = itemIndex(cfg, CFGPANEL_PORT, label()), listed = itemIndex(cfg, CFGPANEL_PORT, older);
                  ASSERT_GE(device, 0);
                  ASSERT_GT(listed, device);  // after the devices
                  HL_PostSetIndex(cfg, CFGPANEL_PORT, listed);
              })
        .then("the address is described", [] { return description(configPanel()) == "network (RFC 2217)"; },
              [&] {
                  int cfg = configPanel();
                  HL_PostSetString(cfg, CFGPANEL_ADDRESS, ("  " + address + " ").c_str());
                  HL_PostClick(cfg, CFGPANEL_OPEN);
              })
        .then("connected",
              [&] {
                  return configPanel() < 0 && port_open == 1 && gateway.connected() &&
                         text(main_panel, MAINPANEL_STATUS).rfind(address, 0) == 0;
              },
              [&] {
                  EXPECT_EQ(text(main_panel, MAINPANEL_STATUS).rfind(address + " port ", 0), 0u) << statusLine();
                  EXPECT_NE(logPane().find("opened " + address + " (port "), std::string::npos) << logPane();
                  gateway.send("0052\r");
              })
        .then("the gateway's reply", [] { return value(5) == 1; },
              [] { HL_PostClick(main_panel, MAINPANEL_CONFIG); })
        .then("the popup again", [] { return configPanel() >= 0; },
              [&] {
                  int cfg = configPanel();
                  int now = itemIndex(cfg, CFGPANEL_PORT, address);
                  EXPECT_EQ(now + 1, itemIndex(cfg, CFGPANEL_PORT, older));  // newest first
                  EXPECT_EQ(selected(cfg), now);
                  EXPECT_EQ(description(cfg), "network (raw TCP)");
                  EXPECT_EQ(text(cfg, CFGPANEL_ADDRESS), "");
                  HL_PostSetString(cfg, CFGPANEL_ADDRESS, "tcp://10.9.9.9:1");
                  HL_PostSetIndex(cfg, CFGPANEL_PORT, itemIndex(cfg, CFGPANEL_PORT, label()));
              })
        .then("another entry picked", [] { return text(configPanel(), CFGPANEL_ADDRESS).empty(); },
              [&] {
                  int cfg = configPanel();
                  HL_PostSetIndex(cfg, CFGPANEL_PORT, itemIndex(cfg, CFGPANEL_PORT, address));
                  HL_PostClick(cfg, CFGPANEL_OPEN);
              })
        .then("the listed address opens", [&] { return configPanel() < 0 && port_open == 1 && gateway.connected(); },
              [] { HL_PostClick(main_panel, MAINPANEL_QUIT); });
    EXPECT_EQ(run(s), 0);
    EXPECT_EQ(stored(store()), (std::vector<std::string>{address, older}));
    EXPECT_NE(readFile(config.path() + "/vantor/vantor.ini").find("device = " + address + "\n"), std::string::npos);

    FILE *out = popen((std::string(VQ_BIN_DIR) + "/vantor --list-ports").c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string printed;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, out)) printed.append(buf, n);
    EXPECT_EQ(pclose(out), 0);
    const std::string tail = address + "\tnetwork (raw TCP)\n" + older + "\tnetwork (RFC 2217)\n";
    ASSERT_GE(printed.size(), tail.size()) << printed;
    EXPECT_EQ(printed.substr(printed.size() - tail.size()), tail) << printed;
}

// At a new start the popup selects the port opened last, named in the
// settings, whatever its kind and wherever it stands in the list: a device
// behind another one, an address used before behind a newer one, a bridged
// gateway that is not listed now (kept, under its address).
TEST_F(ConsoleAddressFixture, ThePopupSelectsThePortOpenedLastWhateverItsKind) {
    // Another device, sorted ahead of the test's link.
    PtyPeer other;
    const std::string ahead = linkFolder() + "/aa-" + std::to_string(getpid());
    ASSERT_EQ(symlink(other.path().c_str(), ahead.c_str()), 0);
    const std::string older = "tcp://127.0.0.1:4001", newer = "mqtt://127.0.0.1:1/hall1";
    std::filesystem::create_directories(state.path() + "/vantor");
    state.write("vantor/addresses", newer + "\n" + older + "\n");
    struct Case {
        std::string device, label, description;
    };
    for (const Case &c : std::vector<Case>{
             {link, label(), "gateway simulator"},
             {older, older, "network (raw TCP)"},
             {"mqtt://127.0.0.1:1/hall2", "mqtt://127.0.0.1:1/hall2", "MQTT gateway"},
         }) {
        SCOPED_TRACE(c.device);
        HL_Reset();
        resetConsole();
        std::filesystem::create_directories(config.path() + "/vantor");
        config.write("vantor/vantor.ini", "[port]\ndevice = " + c.device + "\n");
        Script s;
        s.then("open the popup", [] { HL_PostClick(main_panel, MAINPANEL_CONFIG); })
            .then("the popup is up", [] { return configPanel() >= 0; },
                  [&] {
                      int cfg = configPanel();
                      EXPECT_GT(selected(cfg), 0) << "the first entry is not the one opened last";
                      EXPECT_EQ(selected(cfg), itemIndex(cfg, CFGPANEL_PORT, c.label));
                      EXPECT_EQ(description(cfg).rfind(c.description, 0), 0u) << description(cfg);
                      HL_PostClose(cfg);
                  })
            .then("cancelled", [] { return configPanel() < 0; }, [] { HL_PostClick(main_panel, MAINPANEL_QUIT); });
        EXPECT_EQ(run(s), 0);
    }
    unlink(ahead.c_str());
}

// The server goes away: the console closes the port and says so, short on
// the status line and whole in the pane; it tries again as the serial layer
// paces it, and once the server listens again it reconnects with the same
// settings and the gateway's replies come through.
TEST_F(ConsoleAddressFixture, AConsoleOnAnAddressSurvivesTheServersRestart) {
    const std::string address = gateway.address();
    Script s;
    s.then("connected", [&] { return !portDimmed() && gateway.connected(); }, [&] { gateway.send("0052\r"); })
        .then("a reply", [] { return value(5) == 1; },
              [&] {
                  gateway.hangUp();
                  gateway.stopListening();
              })
        .then("the loss is noticed",
              [] { return portDimmed() && statusLine().find("last error: connection lost") != std::string::npos; },
              [&] {
                  EXPECT_EQ(text(main_panel, MAINPANEL_STATUS).rfind("connection lost; waiting for the server | ", 0),
                            0u)
                      << statusLine();
                  EXPECT_NE(statusLine().find("| last error: connection lost"), std::string::npos) << statusLine();
                  EXPECT_NE(logPane().find("The connection to the gateway's server " + address +
                                           " is lost; the port is closed and the console waits for the server to "
                                           "take connections again."),
                            std::string::npos)
                      << logPane();
              })
        .then("a try is refused", [] { return logPane().find("reopening ") != std::string::npos; },
              [&] {
                  EXPECT_NE(logPane().find("reopening " + address + " failed: error -1: "), std::string::npos)
                      << logPane();
                  ASSERT_TRUE(gateway.listenAt(gateway.port()));  // the server is back
              })
        .then("reconnected",
              [&] {
                  return !portDimmed() && gateway.connected() &&
                         text(main_panel, MAINPANEL_STATUS).rfind(address + " port ", 0) == 0;
              },
              [&] {
                  EXPECT_NE(logPane().find("reopened " + address + " (port "), std::string::npos) << logPane();
                  EXPECT_NE(logPane().find(", 19200 8N1)"), std::string::npos) << logPane();
                  EXPECT_EQ(text(main_panel, MAINPANEL_STATUS).rfind(address + " port ", 0), 0u) << statusLine();
                  EXPECT_EQ(statusLine().find("last error"), std::string::npos) << statusLine();
                  gateway.send("0094\r");
              })
        .then("the gateway answers again", [] { return value(9) == 2; },
              [] { HL_PostClick(main_panel, MAINPANEL_QUIT); });
    EXPECT_EQ(run(s, {"--port", address, "--baud", "19200"}), 0);
}

// A saved address to open at start whose server is not there yet is
// waited for without a message: each failed try is logged once, and the
// port opens with the saved settings once the server listens.
TEST_F(ConsoleAddressFixture, TheSavedAddressIsWaitedForAtStart) {
    const std::string address = gateway.address();
    gateway.stopListening();
    std::filesystem::create_directories(config.path() + "/vantor");
    config.write("vantor/vantor.ini", "[port]\ndevice = " + address + "\nbaud = 38400\nopen_at_start = 1\n");
    Script s;
    s.then("a try is refused", [] { return logPane().find("connection refused") != std::string::npos; },
           [&] {
               EXPECT_EQ(HL_PopupCount(), 0);
               EXPECT_TRUE(portDimmed());
               EXPECT_NE(logPane().find("opening " + address + " failed: error -1: "), std::string::npos) << logPane();
               ASSERT_TRUE(gateway.listenAt(gateway.port()));
           })
        .then("opened once the server listens", [&] { return !portDimmed() && gateway.connected(); },
              [&] {
                  EXPECT_EQ(HL_PopupCount(), 0);
                  std::string pane = logPane();
                  EXPECT_NE(pane.find("opened " + address + " (port "), std::string::npos) << pane;
                  EXPECT_NE(pane.find(", 38400 8N1)"), std::string::npos) << pane;
                  // One line for the failure, however many tries it took.
                  EXPECT_EQ(pane.find("failed", pane.find("failed") + 1), std::string::npos) << pane;
                  HL_PostClick(main_panel, MAINPANEL_QUIT);
              });
    EXPECT_EQ(run(s), 0);
}

}  // namespace
