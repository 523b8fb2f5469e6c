// vantorctl as a script runs it: against the gateway simulator, and against
// a pseudo-terminal whose far end the test answers (or hangs up) itself.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "child.hpp"
#include "ptypeer.hpp"
#include "testutil.hpp"

using namespace vqtest;
using nlohmann::json;

namespace {

const std::string kBin = VQ_BIN_DIR;

std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The line of `text` that starts with `start`, or "".
std::string lineStarting(const std::string &text, const std::string &start) {
    for (const std::string &line : linesOf(text))
        if (line.rfind(start, 0) == 0) return line;
    return "";
}

// vantorctl with these arguments, from its start to its end.
struct Ran {
    int status;
    std::string out, err;
};
Ran vantorctl(std::vector<std::string> args, double seconds = 30, const std::vector<std::string> &env = {}) {
    args.insert(args.begin(), kBin + "/vantorctl");
    Child c;
    c.start(args, env, false, true);
    std::string out = c.readAll(seconds);
    std::string err = c.readErrAll(5);
    return {c.waitExit(10), out, err};
}

// The gateway simulator on a link in the test's own directory.
class Gateway {
public:
    Gateway(const TempDir &dir, std::vector<std::string> options) : link(dir.file("gateway")) {
        std::vector<std::string> args = {kBin + "/gatewaysim", "--link", link};
        args.insert(args.end(), options.begin(), options.end());
        child_.start(args, {}, true);
        // It prints its link once it answers.
        ready = child_.readLine(10) == link;
    }
    const std::string link;
    bool ready = false;

private:
    Child child_;
};

// A vantorctl listen holding the port at `path`, once it says so.
struct Listener {
    Child child;
    bool listening = false;
    Listener(const std::string &path, bool json = false, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {kBin + "/vantorctl", "listen", "--port", path};
        if (json) args.push_back("--json");
        args.insert(args.end(), more.begin(), more.end());
        child.start(args, {}, false, true);
        if (std::find(more.begin(), more.end(), "--reconnect") != more.end()) return;
        // Bytes found waiting at the open are counted first.
        std::string line = child.readErrLine(10);
        if (line.rfind("vantorctl: discarded ", 0) == 0) line = child.readErrLine(10);
        listening = line == "vantorctl: listening on " + path;
    }
};

// `link` made to lead to `target` in one step, as udev replaces a link.
bool linkTo(const std::string &link, const std::string &target) {
    std::string fresh = link + ".new";
    unlink(fresh.c_str());
    return symlink(target.c_str(), fresh.c_str()) == 0 && rename(fresh.c_str(), link.c_str()) == 0;
}

TEST(Vantorctl, SendReportsEveryNodeInOrderWithThirdStatesAndDroppedReplies) {
    TempDir dir;
    std::vector<std::string> gatewayOptions = {"--third", "7,12", "--drop", "0.2", "--seed", "11"};
    std::vector<std::string> send = {"send", "--port", dir.file("gateway"), "--on", "1-20,35", "--timeout", "1"};

    Ran text, asJson;
    {
        Gateway g(dir, gatewayOptions);
        ASSERT_TRUE(g.ready);
        text = vantorctl(send);
    }
    {
        // The same seed drops the same replies.
        Gateway g(dir, gatewayOptions);
        ASSERT_TRUE(g.ready);
        send.push_back("--json");
        asJson = vantorctl(send);
    }
    EXPECT_EQ(text.status, 1) << text.err;
    EXPECT_EQ(asJson.status, 1) << asJson.err;
    EXPECT_EQ(text.err, "");

    std::vector<int> nodes;
    for (int n = 1; n <= 20; ++n) nodes.push_back(n);
    nodes.push_back(35);
    std::vector<std::string> lines = linesOf(text.out), objects = linesOf(asJson.out);
    ASSERT_EQ(lines.size(), nodes.size()) << text.out;
    ASSERT_EQ(objects.size(), nodes.size()) << asJson.out;
    int dropped = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        int node = nodes[i];
        char number[8];
        std::snprintf(number, sizeof number, "%03d", node);
        std::string state = node == 7 || node == 12 ? "third" : "on";
        bool replied = lines[i] != std::string(number) + " no reply";
        if (replied) {
            EXPECT_EQ(lines[i], std::string(number) + " " + state);
        }
        dropped += !replied;

        json o = json::parse(objects[i]);
        EXPECT_EQ(o["node"], node);
        EXPECT_EQ(o["command"], "on");
        EXPECT_EQ(o["sent"], true) << objects[i];
        EXPECT_EQ(o["replied"], replied) << objects[i];
        EXPECT_EQ(o["ok"], replied && state == "on") << objects[i];
        if (replied) {
            EXPECT_EQ(o["state"], state);
            EXPECT_EQ(o["digit"], state == "on" ? 2 : 4);
            EXPECT_EQ(o["line"], std::string(number) + (state == "on" ? "2" : "4"));
        } else {
            EXPECT_TRUE(o["state"].is_null() && o["line"].is_null() && o["digit"].is_null()) << objects[i];
        }
    }
    EXPECT_GT(dropped, 0);
    EXPECT_LT(dropped, 21);
}

TEST(Vantorctl, ExitStatuses) {
    TempDir dir;
    Gateway g(dir, {"--third", "7"});
    ASSERT_TRUE(g.ready);
    std::string port = g.link;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;     // when the run gets that far
        std::string reason;  // of a port that failed: the system's, not the close's
    } cases[] = {
        {{"send", "--port", port, "--on", "1-2", "--off", "6"}, 0, "001 on\n002 on\n006 off\n"},
        {{"send", "--port", port, "--on", "2", "--on", "1", "--json"}, 0, ""},
        {{"send", "--port", port, "--on", "3", "--baud", "19200", "--parity", "even", "--data-bits", "7", "--stop-bits",
          "2", "--xon-xoff", "--rts-cts"},
         0,
         "003 on\n"},
        {{"send", "--port", port, "--off", "7-8"}, 1, "007 third\n008 off\n"},
        {{"send", "--port", dir.file("missing"), "--on", "1"}, 2, "", "No such file or directory (code -1)"},
        {{"send", "--port", dir.write("plain", "not a terminal"), "--on", "1"}, 2, "", ": cannot open: not a terminal (code -1)"},
        {{"send", "--port", dir.path(), "--on", "1"}, 2, "", "Is a directory (code -1)"},
        {{"listen", "--port", dir.file("missing")}, 2, "", "No such file or directory (code -1)"},
        {{}, 64, ""},
        {{"frobnicate"}, 64, ""},
        {{"send", "--port", port}, 64, ""},
        {{"send", "--on", "1"}, 64, ""},
        {{"send", "--port", port, "--on", "3", "--off", "1-5"}, 64, ""},
        {{"send", "--port", port, "--on", "0-3"}, 64, ""},
        {{"send", "--port", port, "--on", "5-2"}, 64, ""},
        {{"send", "--port", port, "--on", "1,,2"}, 64, ""},
        {{"send", "--port", port, "--off", "201"}, 64, ""},
        {{"send", "--port", port, "--on", "1", "--timeout", "-1"}, 64, ""},
        {{"send", "--port", port, "--on", "1", "--parity", "sometimes"}, 64, ""},
        {{"send", "--port", port, "--on", "1", "--data-bits", "9"}, 64, ""},
        {{"listen", "--port", port, "--on", "1"}, 64, ""},
    };
    for (const Case &c : cases) {
        std::string shown;
        for (auto &a : c.args) shown += a + " ";
        Ran r = vantorctl(c.args);
        EXPECT_EQ(r.status, c.status) << shown << "\n" << r.err;
        if (!c.out.empty()) {
            EXPECT_EQ(r.out, c.out) << shown;
        }
        if (c.status >= 2) {
            EXPECT_EQ(r.out, "") << shown;
            EXPECT_NE(r.err, "") << shown;
        }
        if (c.status == 2) {
            // One line: the device, the open's own reason (not that of the
            // close after it) and the code.
            EXPECT_EQ(linesOf(r.err).size(), 1u) << r.err;
            std::string line = lineStarting(r.err, "vantorctl: " + c.args[2] + ": ");
            EXPECT_NE(line.find(c.reason), std::string::npos) << r.err;
            EXPECT_EQ(line.find("is not open"), std::string::npos) << r.err;
        }
    }

    Ran help = vantorctl({"send", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--timeout"), std::string::npos);
    Ran version = vantorctl({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("vantorctl ", 0), 0u) << version.out;
}

// A usage error is one line on stderr that names the word at fault and
// what is allowed in its place; nothing is sent.
TEST(Vantorctl, AUsageErrorNamesTheWordAndWhatIsAllowed) {
    TempDir dir;
    const std::string port = dir.file("gateway");
    const std::string seconds = "a number of seconds greater than 0, such as 5 or 0.5";
    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{}, "vantorctl: a command is required: send, listen, ports, raw or bridge"},
        {{"frobnicate"}, "vantorctl: \"frobnicate\" is not a command: send, listen, ports, raw or bridge"},
        {{"frob\x1b]0;x\x07"}, "vantorctl: \"frob\\x1b]0;x\\x07\" is not a command: send, listen, ports, raw or bridge"},
        {{"--frob"}, "vantorctl: \"--frob\" is not an option (see vantorctl --help)"},
        {{"send", "--port", port, "--on", "1", "--frob"},
         "vantorctl send: \"--frob\" is not an option of send (see vantorctl send --help)"},
        {{"listen", "--port", port, "--on", "1"},
         "vantorctl listen: \"--on\" is not an option of listen (see vantorctl listen --help)"},
        {{"send", "extra", "--port", port, "--on", "1"},
         "vantorctl send: \"extra\" was not expected (see vantorctl send --help)"},
        {{"send", "--on", "1"}, "vantorctl send: --port is required"},
        {{"send", "--port", port}, "vantorctl send: --on/--off: name the nodes to send with --on or --off"},
        {{"send", "--port", port, "--on", "3", "--off", "1-5"},
         "vantorctl send: --on/--off: node 003 is given both commands"},
        {{"send", "--port", port, "--on", "1", "--timeout"}, "vantorctl send: --timeout needs a value"},
        {{"send", "--port", port, "--on", "1", "--xon-xoff=maybe"},
         "vantorctl send: --xon-xoff: \"maybe\" is not allowed: give the option alone"},
        {{"send", "--port", port, "--on", "0-3"},
         "vantorctl send: --on: \"0-3\" is not a node list: numbers and ranges of 1 to 200, such as 1-20,35"},
        {{"send", "--port", port, "--off", "1,\x1b[2J"},
         "vantorctl send: --off: \"1,\\x1b[2J\" is not a node list: numbers and ranges of 1 to 200, such as 1-20,35"},
        {{"send", "--port", port, "--on", "1", "--parity", "weird"},
         "vantorctl send: --parity: \"weird\" is not a parity: none, odd, even, mark or space"},
        {{"send", "--port", port, "--on", "1", "--parity", "2"},
         "vantorctl send: --parity: \"2\" is not a parity: none, odd, even, mark or space"},
        {{"send", "--port", port, "--on", "1", "--baud", "abc"},
         "vantorctl send: --baud: \"abc\" is not a speed: a whole number of bit/s, such as 9600"},
        {{"send", "--port", port, "--on", "1", "--baud", "0"},
         "vantorctl send: --baud: \"0\" is not a speed: a whole number of bit/s, such as 9600"},
        {{"send", "--port", port, "--on", "1", "--baud", "99999999999999999999"},
         "vantorctl send: --baud: \"99999999999999999999\" is not a speed: a whole number of bit/s, such as 9600"},
        {{"send", "--port", port, "--on", "1", "--data-bits", "9"},
         "vantorctl send: --data-bits: \"9\" is not a number of data bits: 5, 6, 7 or 8"},
        {{"listen", "--port", port, "--stop-bits", "1.5"},
         "vantorctl listen: --stop-bits: \"1.5\" is not a number of stop bits: 1 or 2"},
        {{"raw", "--port", port}, "vantorctl raw: TEXT is required"},
        // The text is sent as it is, a carriage return after it: a control
        // byte of its own would end it early or mean something else.
        {{"raw", "--port", port, "0012\r0022"},
         "vantorctl raw: TEXT: \"0012\\r0022\" holds a control byte: give the text alone, the carriage return is "
         "added"},
        {{"raw", "--port", port, "a\x1b[2Jb"},
         "vantorctl raw: TEXT: \"a\\x1b[2Jb\" holds a control byte: give the text alone, the carriage return is "
         "added"},
        {{"raw", "--port", port, "x\x7f"},
         "vantorctl raw: TEXT: \"x\\x7f\" holds a control byte: give the text alone, the carriage return is added"},
        {{"raw", "--port", port, "x", "--wait", "0"},
         "vantorctl raw: --wait: \"0\" is not a wait: " + seconds},
        {{"raw", "--port", port, "x", "--wait", "inf"},
         "vantorctl raw: --wait: \"inf\" is not a wait: " + seconds},
        {{"listen", "--port", port, "--wait", "1"},
         "vantorctl listen: \"--wait\" is not an option of listen (see vantorctl listen --help)"},
    };
    for (const Case &c : cases) {
        Ran r = vantorctl(c.args);
        EXPECT_EQ(r.status, 64) << c.line;
        EXPECT_EQ(r.out, "") << c.line;
        EXPECT_EQ(r.err, c.line + "\n");
    }
    // A time-out is a finite number of seconds greater than 0; anything
    // else would wait for ever, or not at all.
    for (std::string t : {"nan", "NaN", "inf", "-inf", "1e400", "0", "-0", "-1", "abc", "5s", " 5", ""}) {
        Ran r = vantorctl({"send", "--port", port, "--on", "1", "--timeout", t});
        EXPECT_EQ(r.status, 64) << t;
        EXPECT_EQ(r.err, "vantorctl send: --timeout: \"" + t + "\" is not a time-out: " + seconds + "\n");
    }
}

TEST(Vantorctl, APortHeldByAnotherProgramNamesItsHolderUntilItLetsGo) {
    TempDir dir;
    Gateway g(dir, {});
    ASSERT_TRUE(g.ready);
    {
        // A program that holds the device without sharing it.
        Child holder;
        ASSERT_TRUE(holder.start({"flock", "--exclusive", "--close", g.link, "sleep", "60"}, {}, true));
        // Until flock has taken the lock.
        std::string line;
        for (int i = 0; i < 200 && line.find("PID") == std::string::npos; ++i) {
            Ran r = vantorctl({"send", "--port", g.link, "--on", "1", "--timeout", "1"});
            // The holder is named in the line of the failure itself.
            line = r.status == 2 ? lineStarting(r.err, "vantorctl: " + g.link + ": ") : "";
        }
        EXPECT_NE(line.find("in use"), std::string::npos) << line;
        EXPECT_NE(line.find("PID " + std::to_string(holder.pid()) + " (flock)"), std::string::npos) << line;
        EXPECT_NE(line.find("(code -4)"), std::string::npos) << line;
        vqtest::signalProcess(holder.pid(), SIGTERM);
        holder.waitExit(10);
    }
    {
        // vantorctl listen shares the port it holds: a send goes through
        // it, and the listener hears the reply too.
        Listener holder(g.link);
        ASSERT_TRUE(holder.listening);
        Ran r = vantorctl({"send", "--port", g.link, "--on", "1"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "001 on\n");
        EXPECT_NE(holder.child.readLine(10).find("\"0012\" node 001 on"), std::string::npos);
        vqtest::signalProcess(holder.child.pid(), SIGTERM);
        EXPECT_EQ(holder.child.waitExit(10), 0);
    }
    Ran r = vantorctl({"send", "--port", g.link, "--on", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "001 on\n");
}

// What listen makes of each line: text after the timestamp, and the JSON
// object's fields other than the time.
struct Heard {
    std::string sent;
    std::string text;
    json object;
};

const std::vector<Heard> &heardLines() {
    static const std::vector<Heard> lines = {
        {"0052\r", "\"0052\" node 005 on", {{"line", "0052"}, {"reply", true}, {"node", 5}, {"digit", 2}, {"state", "on"}}},
        {"hello world\r", "\"hello world\" not a reply", {{"line", "hello world"}, {"reply", false}}},
        // A line feed after the carriage return belongs to no line.
        {"2004\r\n", "\"2004\" node 200 third",
         {{"line", "2004"}, {"reply", true}, {"node", 200}, {"digit", 4}, {"state", "third"}}},
        {"0019\r", "\"0019\" node 001 state 9",
         {{"line", "0019"}, {"reply", true}, {"node", 1}, {"digit", 9}, {"state", "9"}}},
        {"2015\r", "\"2015\" not a reply", {{"line", "2015"}, {"reply", false}}},
        {"0003\r", "\"0003\" not a reply", {{"line", "0003"}, {"reply", false}}},
        {"\x01\"\xff\r", "\"\\x01\\\"\\xff\" not a reply", {{"line", "\x01\"\xc3\xbf"}, {"reply", false}}},
        {"\r", "\"\" not a reply", {{"line", ""}, {"reply", false}}},
        {std::string(300, 'x') + "\r", "\"" + std::string(300, 'x') + "\" not a reply",
         {{"line", std::string(300, 'x')}, {"reply", false}}},
        {"1503\r", "\"1503\" node 150 off", {{"line", "1503"}, {"reply", true}, {"node", 150}, {"digit", 3}, {"state", "off"}}},
    };
    return lines;
}

TEST(Vantorctl, ListenShowsEveryLineTimestampedUntilASignal) {
    const std::regex stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)");
    for (int sig : {SIGTERM, SIGINT}) {
        for (bool asJson : {false, true}) {
            PtyPeer peer;
            ASSERT_TRUE(peer.ok());
            Listener l(peer.path(), asJson);
            ASSERT_TRUE(l.listening);
            for (auto &h : heardLines()) peer.send(h.sent);
            for (auto &h : heardLines()) {
                std::string line = l.child.readLine(10);
                if (!asJson) {
                    size_t space = line.find(' ');
                    ASSERT_NE(space, std::string::npos) << line;
                    EXPECT_TRUE(std::regex_match(line.substr(0, space), stamp)) << line;
                    EXPECT_EQ(line.substr(space + 1), h.text);
                } else {
                    json o = json::parse(line);
                    EXPECT_TRUE(std::regex_match(o["time"].get<std::string>(), stamp)) << line;
                    o.erase("time");
                    EXPECT_EQ(o, h.object) << line;
                }
            }
            vqtest::signalProcess(l.child.pid(), sig);
            EXPECT_EQ(l.child.waitExit(10), 0) << "signal " << sig;
            EXPECT_EQ(l.child.readAll(5), "");
        }
    }
}

// A send cut by the device going away accounts for every node: the one
// under way had its frame and no reply, the rest were never sent theirs.
TEST(Vantorctl, APortThatVanishesMidRunEndsWithTheReason) {
    for (bool asJson : {false, true}) {
        PtyPeer peer;
        ASSERT_TRUE(peer.ok());
        Child c;
        std::vector<std::string> args = {kBin + "/vantorctl", "send", "--port", peer.path(), "--on", "1-5,9,200",
                                         "--timeout", "20"};
        if (asJson) args.push_back("--json");
        c.start(args, {}, false, true);
        // The test is the gateway for nodes 1 to 3, then the line goes.
        for (int node = 1; node <= 4; ++node) {
            char frame[8];
            std::snprintf(frame, sizeof frame, "%03d2\r", node);
            EXPECT_EQ(peer.receive(5), frame);
            peer.forget();
            if (node < 4) peer.send(std::string(frame, 4) + "\r");
        }
        peer.hangUp();
        std::vector<std::string> out = linesOf(c.readAll(20));
        std::string err = c.readErrAll(5);
        EXPECT_EQ(c.waitExit(10), 2);
        EXPECT_EQ(err, lineStarting(err, "vantorctl: " + peer.path() + ": the device is gone") + "\n");
        EXPECT_NE(err, "\n");
        const std::vector<std::pair<int, std::string>> expected = {
            {1, "on"}, {2, "on"}, {3, "on"}, {4, "no reply"}, {5, "not sent"}, {9, "not sent"}, {200, "not sent"}};
        ASSERT_EQ(out.size(), expected.size()) << asJson;
        for (size_t i = 0; i < expected.size(); ++i) {
            auto [node, what] = expected[i];
            if (!asJson) {
                char line[32];
                std::snprintf(line, sizeof line, "%03d %s", node, what.c_str());
                EXPECT_EQ(out[i], line);
                continue;
            }
            json o = json::parse(out[i]);
            EXPECT_EQ(o["node"], node) << out[i];
            EXPECT_EQ(o["command"], "on") << out[i];
            EXPECT_EQ(o["sent"], what != "not sent") << out[i];
            EXPECT_EQ(o["replied"], what == "on") << out[i];
            EXPECT_EQ(o["ok"], what == "on") << out[i];
        }
    }
    {
        PtyPeer peer;
        ASSERT_TRUE(peer.ok());
        Listener l(peer.path());
        ASSERT_TRUE(l.listening);
        peer.send("0052\r");
        EXPECT_NE(l.child.readLine(10).find("node 005 on"), std::string::npos);
        peer.hangUp();
        EXPECT_EQ(l.child.waitExit(10), 2);
        EXPECT_NE(l.child.readErrAll(5).find("the device is gone"), std::string::npos);
    }
}

// The bytes a process has read so far, from whatever it reads.
long bytesRead(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string key; io >> key;) {
        long value = 0;
        io >> value;
        if (key == "rchar:") return value;
    }
    return -1;
}

// A listener for a service: the device absent at start, then unplugged
// twice, each time a new one at the same link. Each gap is told on stderr,
// the lines around it come through, and the start of a line cut by the
// unplug is not glued to the first line after it.
TEST(Vantorctl, ListenWithReconnectWaitsForTheDeviceAndGoesOn) {
    TempDir dir;
    const std::string link = dir.file("gateway");
    Listener l(link, false, {"--reconnect", "--baud", "19200", "--stop-bits", "2", "--xon-xoff"});
    EXPECT_EQ(l.child.readErrLine(10), "vantorctl: " + link + " is not there; waiting for it");
    auto first = std::make_unique<PtyPeer>();
    ASSERT_TRUE(linkTo(link, first->path()));
    EXPECT_EQ(l.child.readErrLine(10), "vantorctl: listening on " + link);
    first->send("0052\r");
    EXPECT_NE(l.child.readLine(10).find("\"0052\" node 005 on"), std::string::npos);

    for (int round = 0; round < 2; ++round) {
        // The line goes before its end, once the listener has read what
        // came of it: more than one read's worth, so it holds on to a part.
        long before = bytesRead(l.child.pid());
        first->send(std::string(300, 'x'));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (bytesRead(l.child.pid()) < before + 300 && std::chrono::steady_clock::now() < deadline) {
            pollfd none {-1, 0, 0};
            poll(&none, 1, 5);
        }
        ASSERT_GE(bytesRead(l.child.pid()), before + 300);
        first->hangUp();
        EXPECT_EQ(l.child.readErrLine(10), "vantorctl: " + link + " is gone; waiting for it to come back");
        auto next = std::make_unique<PtyPeer>();
        ASSERT_TRUE(next->ok());
        ASSERT_TRUE(linkTo(link, next->path()));
        EXPECT_EQ(l.child.readErrLine(10), "vantorctl: " + link + " is back");
        // Opened again with the settings given.
        termios t {};
        ASSERT_EQ(tcgetattr(next->fd(), &t), 0);
        EXPECT_EQ(cfgetospeed(&t), B19200);
        EXPECT_TRUE(t.c_cflag & CSTOPB);
        EXPECT_TRUE(t.c_iflag & IXON);
        next->send("1503\r");
        std::string line = l.child.readLine(10);
        EXPECT_NE(line.find(" \"1503\" node 150 off"), std::string::npos) << line;
        first = std::move(next);
    }
    vqtest::signalProcess(l.child.pid(), SIGTERM);
    EXPECT_EQ(l.child.waitExit(10), 0);
    EXPECT_EQ(l.child.readAll(5), "");
    EXPECT_EQ(l.child.readErrAll(5), "");
}

// raw writes its text as given with a carriage return, and shows every
// line that arrives in its wait as listen would, the last part of one that
// did not end too; nothing arriving is status 1.
TEST(Vantorctl, RawSendsItsTextAndShowsWhatArrives) {
    {
        TempDir dir;
        Gateway g(dir, {"--third", "7"});
        ASSERT_TRUE(g.ready);
        Ran text = vantorctl({"raw", "--port", g.link, "0072"});
        EXPECT_EQ(text.status, 0) << text.err;
        EXPECT_NE(text.out.find(" \"0074\" node 007 third\n"), std::string::npos) << text.out;
        EXPECT_EQ(linesOf(text.out).size(), 1u) << text.out;
        Ran js = vantorctl({"raw", "--port", g.link, "--json", "0012", "--wait", "0.5"});
        EXPECT_EQ(js.status, 0) << js.err;
        ASSERT_EQ(linesOf(js.out).size(), 1u) << js.out;
        json o = json::parse(js.out);
        o.erase("time");
        EXPECT_EQ(o, json({{"line", "0012"}, {"reply", true}, {"node", 1}, {"digit", 2}, {"state", "on"}}));
    }
    for (bool answer : {true, false}) {
        PtyPeer peer;
        ASSERT_TRUE(peer.ok());
        Child c;
        c.start({kBin + "/vantorctl", "raw", "--port", peer.path(), "--wait", answer ? "2" : "0.2", "--", "-AT \xea\xb0\x80"},
                {}, false, true);
        EXPECT_EQ(peer.receive(8), "-AT \xea\xb0\x80\r");
        if (answer) peer.send("OK\r\n0012\rpart");
        std::vector<std::string> out = linesOf(c.readAll(20));
        EXPECT_EQ(c.waitExit(10), answer ? 0 : 1) << c.readErrAll(5);
        if (!answer) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 3u);
        EXPECT_NE(out[0].find(" \"OK\" not a reply"), std::string::npos) << out[0];
        EXPECT_NE(out[1].find(" \"0012\" node 001 on"), std::string::npos) << out[1];
        EXPECT_NE(out[2].find(" \"part\" not a reply"), std::string::npos) << out[2];
    }
}

// A reply that came after its run stopped waiting is still on the line
// when the next run opens the port; it must not pass for the answer to the
// next run's frame, nor show in a listener as a line that just came.
TEST(Vantorctl, InputWaitingWhenThePortOpensIsNotTakenForANewLine) {
    for (bool lateReplyFirst : {true, false}) {
        // The simulator answers late: the first run has given up. Its reply
        // comes before the second run opens the port, or after the second
        // run's frame went out, ahead of the reply to that frame.
        TempDir dir;
        Child sim;
        std::string link = dir.file("gateway");
        ASSERT_TRUE(sim.start({kBin + "/gatewaysim", "--link", link, "--delay", "300", "--verbose"}, {}, false, true));
        ASSERT_EQ(sim.readLine(10), link);
        Ran first = vantorctl({"send", "--port", link, "--on", "1", "--timeout", "0.05"});
        EXPECT_EQ(first.out, "001 no reply\n");
        if (lateReplyFirst) {
            bool replied = false;
            for (std::string l; !replied && !(l = sim.readErrLine(10)).empty();) replied = l == "gatewaysim: reply 0012<CR>";
            ASSERT_TRUE(replied);
        }
        Ran second = vantorctl({"send", "--port", link, "--off", "1", "--timeout", "5"});
        EXPECT_EQ(second.status, 0) << second.err;
        EXPECT_EQ(second.out, "001 off\n") << second.err;
    }
    for (bool listen : {false, true}) {
        // Raw, as a gateway's line is: nothing written before the open is
        // echoed or turned into another line end.
        PtyPeer peer;
        ASSERT_TRUE(peer.ok());
        ASSERT_TRUE(peer.makeRaw());
        peer.send("0012\r");
        if (listen) {
            Listener l(peer.path());
            ASSERT_TRUE(l.listening);
            peer.send("0033\r");
            EXPECT_NE(l.child.readLine(10).find("\"0033\" node 003 off"), std::string::npos);
            vqtest::signalProcess(l.child.pid(), SIGTERM);
            EXPECT_EQ(l.child.waitExit(10), 0);
        } else {
            Child c;
            c.start({kBin + "/vantorctl", "send", "--port", peer.path(), "--off", "1", "--timeout", "20"}, {}, false, true);
            EXPECT_EQ(peer.receive(5), "0013\r");
            peer.send("0013\r");
            EXPECT_EQ(c.readAll(20), "001 off\n");
            std::string err = c.readErrAll(5);
            EXPECT_EQ(c.waitExit(10), 0) << err;
            EXPECT_EQ(err, "vantorctl: discarded 5 bytes waiting on " + peer.path() + "\n");
        }
    }
}

TEST(Vantorctl, ASignalEndsSendAtOnceAndHandsThePortBack) {
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    Child c;
    c.start({kBin + "/vantorctl", "send", "--port", peer.path(), "--on", "1-3", "--timeout", "60"}, {}, false, true);
    EXPECT_EQ(peer.receive(5), "0012\r");  // and no reply comes
    vqtest::signalProcess(c.pid(), SIGINT);
    EXPECT_EQ(c.waitExit(5), 128 + SIGINT);
    EXPECT_EQ(c.readAll(5), "");
    // Nothing holds the port any more.
    Listener l(peer.path());
    EXPECT_TRUE(l.listening);
}

}  // namespace

// The devices the console's port popup offers: a simulator publishing in
// the user's private link folder is among them, by the path to open.
TEST(Vantorctl, PortsListsTheSimulatorOfThePrivateLinkFolder) {
    TempDir runtime;
    std::string env = "XDG_RUNTIME_DIR=" + runtime.path();
    Child sim;
    ASSERT_TRUE(sim.start({kBin + "/gatewaysim"}, {env}, true));
    std::string link = runtime.path() + "/vantor/gateway";
    ASSERT_EQ(sim.readLine(10), link);

    Ran text = vantorctl({"ports"}, 30, {env});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find(link + "\tgateway simulator"), std::string::npos) << text.out;

    Ran js = vantorctl({"ports", "--json"}, 30, {env});
    EXPECT_EQ(js.status, 0) << js.err;
    std::istringstream lines(js.out);
    std::string line;
    bool found = false;
    while (std::getline(lines, line)) {
        json d = json::parse(line);
        if (d["path"] == link) found = d["description"].get<std::string>().find("gateway simulator") != std::string::npos;
    }
    EXPECT_TRUE(found) << js.out;
    vqtest::signalProcess(sim.pid(), SIGTERM);
    sim.waitExit(10);
}

// A link name with control bytes in the private link folder cannot break
// the listing: the line stays one line of two fields, nothing reaches the
// terminal raw, and the JSON gives the exact path back.
TEST(Vantorctl, PortsShowsAHostileLinkNameEscaped) {
    TempDir runtime;
    std::string env = "XDG_RUNTIME_DIR=" + runtime.path();
    std::string folder = runtime.path() + "/vantor";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    std::string link = folder + "/gate\x1b]0;owned\x07\tway\nx";
    ASSERT_EQ(symlink(peer.path().c_str(), link.c_str()), 0);

    Ran text = vantorctl({"ports"}, 30, {env});
    EXPECT_EQ(text.status, 0) << text.err;
    for (const std::string &line : linesOf(text.out)) {
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 1) << line;
        EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) { return c == '\x1b' || c == '\x07'; })) << line;
    }
    std::string line = lineStarting(text.out, folder + "/gate\\x1b]0;owned\\x07\\tway\\nx\t");
    EXPECT_NE(line, "") << text.out;
    // What the serial layer escaped is not escaped twice.
    EXPECT_EQ(line.find("\\\\"), std::string::npos) << line;

    Ran js = vantorctl({"ports", "--json"}, 30, {env});
    EXPECT_EQ(js.status, 0) << js.err;
    int found = 0;
    for (const std::string &line : linesOf(js.out)) found += json::parse(line)["path"] == link;
    EXPECT_EQ(found, 1) << js.out;
}

// Bash completion of both programs, as bash calls it: the words typed so
// far and the one under the cursor, the answer in COMPREPLY. --port offers
// the devices vantorctl ports lists (here a simulator's link, from a folder
// that is not the current one) and files.
TEST(Vantorctl, BashCompletesCommandsOptionsDevicesAndValues) {
    TempDir runtime, files, empty, state;
    std::string env = "XDG_RUNTIME_DIR=" + runtime.path();
    ASSERT_EQ(mkdir((state.path() + "/vantor").c_str(), 0700), 0);
    state.write("vantor/addresses", "tcp://127.0.0.1:2000\n");
    const std::string stateEnv = "XDG_STATE_HOME=" + state.path();
    Child sim;
    ASSERT_TRUE(sim.start({kBin + "/gatewaysim"}, {env}, true));
    const std::string link = runtime.path() + "/vantor/gateway";
    ASSERT_EQ(sim.readLine(10), link);
    const std::string file = files.write("file1", "");
    files.write("other", "");

    const std::string ctl = kBin + "/vantorctl", console = kBin + "/vantor";
    const std::string script = "cd \"$0\" && source " VQ_SOURCE_DIR "/console/completion/vantor.bash && "
                               "COMP_WORDS=(\"$@\") && COMP_CWORD=$(($# - 1)) && "
                               "case $1 in */vantorctl) _vantorctl \"$1\" ;; *) _vantor \"$1\" ;; esac; "
                               "printf '%s\\n' \"${COMPREPLY[@]}\"";
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> offered;
        bool among = false;  // offered is among the answer, which holds the machine's devices too
    } cases[] = {
        {{ctl, ""}, {"send", "listen", "raw", "ports", "bridge"}},
        {{ctl, "-"}, {"--help", "--version"}},
        {{ctl, "listen", "--re"}, {"--reconnect"}},
        {{ctl, "raw", "--port", link, "--w"}, {"--wait"}},
        {{ctl, "ports", "--"}, {"--json", "--mqtt", "--topic-prefix", "--help"}},
        {{ctl, "bridge", "--g"}, {"--gateway"}},
        {{ctl, "bridge", "--tls-ca", files.path() + "/fi"}, {file}},
        {{ctl, "bridge", "--mqtt", ""}, {}},
        {{ctl, "send", "--parity", ""}, {"none", "odd", "even", "mark", "space"}},
        {{ctl, "send", "--parity", "=", "e"}, {"even"}},
        {{ctl, "send", "--data-bits", "7", "--stop-bits", ""}, {"1", "2"}},
        {{ctl, "send", "--on", ""}, {}},
        {{ctl, "listen", "--port", ""}, {link}, true},
        {{ctl, "raw", "--port", files.path() + "/fi"}, {file}},
        {{console, "--l"}, {"--log", "--list-ports"}},
        {{console, "--port", ""}, {link}, true},
        {{console, "--config", files.path() + "/fi"}, {file}},
        // An address used before, typed whole or cut by the shell at its colons.
        {{console, "--port", "tc"}, {"tcp://127.0.0.1:2000"}},
        {{ctl, "send", "--port", "tcp", ":", "//127.0.0.1", ":", "2"}, {"2000"}},
        {{ctl, "send", "--port", "=", "tcp", ":"}, {"//127.0.0.1:2000"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"/bin/bash", "-c", script, empty.path()};
        args.insert(args.end(), c.words.begin(), c.words.end());
        Child bash;
        ASSERT_TRUE(bash.start(args, {env, stateEnv}, false, true));
        std::vector<std::string> answer = linesOf(bash.readAll(20));
        std::string typed;
        for (size_t i = 1; i < c.words.size(); ++i) typed += " " + c.words[i];
        EXPECT_EQ(bash.waitExit(10), 0) << typed << "\n" << bash.readErrAll(5);
        // An empty COMPREPLY prints one empty line.
        answer.erase(std::remove(answer.begin(), answer.end(), ""), answer.end());
        if (!c.among) {
            EXPECT_EQ(answer, c.offered) << typed;
            continue;
        }
        for (const std::string &o : c.offered)
            EXPECT_NE(std::find(answer.begin(), answer.end(), o), answer.end()) << typed << ": " << o;
        // Nothing of the current folder, nothing escaped.
        for (const std::string &a : answer) EXPECT_EQ(a.find_first_of("\\"), std::string::npos) << a;
    }
    vqtest::signalProcess(sim.pid(), SIGTERM);
    sim.waitExit(10);
}

// A link folder passed over for its mode is named on stderr in one line;
// the listing on stdout is the one without the folder's links.
TEST(Vantorctl, PortsNamesALinkFolderPassedOver) {
    TempDir runtime;
    std::string env = "XDG_RUNTIME_DIR=" + runtime.path();
    Ran before = vantorctl({"ports"}, 30, {env});
    EXPECT_EQ(before.status, 0) << before.err;
    EXPECT_EQ(before.err, "");
    std::string folder = runtime.path() + "/vantor";
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    ASSERT_EQ(symlink(peer.path().c_str(), (folder + "/gw").c_str()), 0);
    for (std::vector<std::string> args : {std::vector<std::string>{"ports"}, {"ports", "--json"}}) {
        Ran ran = vantorctl(args, 30, {env});
        EXPECT_EQ(ran.status, 0) << ran.err;
        if (args.size() == 1) {
            EXPECT_EQ(ran.out, before.out);
        }
        EXPECT_EQ(ran.out.find(folder), std::string::npos) << ran.out;
        EXPECT_EQ(ran.err, "vantorctl: " + folder +
                               ": not a private folder of this user (mode 0777; it must be a folder of the user's "
                               "own, mode 0700); its links are not offered\n");
    }
}

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

// An address that opened is kept for the next time: `ports` lists the
// addresses used before after the devices, newest first, each with its kind
// (JSON as well); the store is the user's own ($XDG_STATE_HOME).
TEST(Vantorctl, PortsListsTheAddressesUsedBefore) {
    TempDir state;
    const std::string env = "XDG_STATE_HOME=" + state.path();
    ASSERT_EQ(mkdir((state.path() + "/vantor").c_str(), 0700), 0);
    state.write("vantor/addresses", "rfc2217://[::1]:2217\n");
    // A server that takes the connection (the kernel accepts it for the
    // listener) and says nothing.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t size = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr *>(&a), &size);
    const std::string address = "tcp://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    Ran raw = vantorctl({"raw", "--port", address, "--wait", "0.1", "hello"}, 30, {env});
    close(listener);
    EXPECT_EQ(raw.status, 1) << raw.err;  // nothing came back
    EXPECT_EQ(readFile(state.file("vantor/addresses")), address + "\nrfc2217://[::1]:2217\n");

    Ran text = vantorctl({"ports"}, 30, {env});
    EXPECT_EQ(text.status, 0) << text.err;
    const std::string tail = address + "\tnetwork (raw TCP)\nrfc2217://[::1]:2217\tnetwork (RFC 2217)\n";
    ASSERT_GE(text.out.size(), tail.size()) << text.out;
    EXPECT_EQ(text.out.substr(text.out.size() - tail.size()), tail) << text.out;
    Ran json = vantorctl({"ports", "--json"}, 30, {env});
    EXPECT_EQ(json.status, 0) << json.err;
    std::vector<std::string> lines = linesOf(json.out);
    ASSERT_GE(lines.size(), 2u) << json.out;
    auto last = nlohmann::json::parse(lines.back()), before = nlohmann::json::parse(lines[lines.size() - 2]);
    EXPECT_EQ(before, (nlohmann::json{{"path", address}, {"label", address}, {"description", "network (raw TCP)"}}));
    EXPECT_EQ(last["path"], "rfc2217://[::1]:2217");
    EXPECT_EQ(last["description"], "network (RFC 2217)");

    // A link in the store's place is named and not followed.
    ASSERT_EQ(unlink(state.file("vantor/addresses").c_str()), 0);
    ASSERT_EQ(symlink(state.write("elsewhere", "tcp://10.0.0.1:23\n").c_str(), state.file("vantor/addresses").c_str()), 0);
    Ran refused = vantorctl({"ports"}, 30, {env});
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.out.find("10.0.0.1"), std::string::npos) << refused.out;
    EXPECT_NE(refused.err.find("vantorctl: " + state.file("vantor/addresses") + ": a link, not the user's own file; not used\n"),
              std::string::npos)
        << refused.err;
}
