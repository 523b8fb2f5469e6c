// The console's settings file, read and written as an operator would leave
// it: a few keys written by hand, keys of other tools, a bad value among good
// ones, a file that cannot be read; and the popup filled from the settings
// and read back at the steps the console takes.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Vantor_uir.h"
#include "inifile.h"
#include "rte_test.h"
#include "settings.hpp"
#include "testutil.hpp"

using vantor::settings::Reading;
using vantor::settings::Settings;
using vqtest::readFile;
using vqtest::TempDir;

namespace {

// A file the landed console wrote with every setting changed.
const char kFull[] =
    "[console]\n"
    "log_file = /var/log/vantor/traffic.log\n"
    "reply_popups = 0\n"
    "\n"
    "[port]\n"
    "baud = 19200\n"
    "cts_mode = 1\n"
    "data_bits = 7\n"
    "device = /dev/ttyUSB1\n"
    "input_queue = 300\n"
    "number = 2\n"
    "output_queue = 400\n"
    "parity = 2\n"
    "stop_bits = 2\n"
    "timeout = 2.5\n"
    "x_mode = 1\n";

Settings full() {
    Settings s;
    s.device = "/dev/ttyUSB1";
    s.number = 2;
    s.baud = 19200;
    s.parity = 2;
    s.dataBits = 7;
    s.stopBits = 2;
    s.inputQueue = 300;
    s.outputQueue = 400;
    s.ctsMode = 1;
    s.xMode = 1;
    s.timeout = 2.5;
    s.replyPopups = 0;
    s.logFile = "/var/log/vantor/traffic.log";
    return s;
}

std::string iniString(const std::string &path, const char *section, const char *key) {
    IniText ini = Ini_New(0);
    char *v = nullptr;
    std::string out = "(missing)";
    if (Ini_ReadFromFile(ini, path.c_str()) == 0 && Ini_GetStringCopy(ini, section, key, &v) == 1) out = v;
    std::free(v);
    Ini_Dispose(ini);
    return out;
}

std::string save(const std::string &path, const Settings &s) {
    std::string why;
    return vantor::settings::save(path, s, why) ? "" : why;
}

}  // namespace

// The layout the landed console wrote: defaults and a full record give the
// same bytes, and its files read back whole and are written back unchanged.
TEST(ConsoleSettings, TheLandedLayoutReadsAndWritesBackTheSame) {
    TempDir dir;
    std::string path = dir.file("new/vantor.ini");
    ASSERT_EQ(save(path, Settings{}), "");
    EXPECT_EQ(readFile(path),
              "[console]\nlog_file =\nreply_popups = 1\n\n[port]\nbaud = 9600\ncts_mode = 0\ndata_bits = 8\n"
              "device =\ninput_queue = 512\nnumber = 1\nopen_at_start = 0\noutput_queue = 512\nparity = 0\n"
              "stop_bits = 1\ntimeout = 5\nx_mode = 0\n");
    Reading r = vantor::settings::read(path);
    EXPECT_EQ(r.file, Reading::File::Read);
    EXPECT_TRUE(r.values == Settings{});

    std::string landed = dir.write("landed.ini", kFull);
    r = vantor::settings::read(landed);
    EXPECT_EQ(r.file, Reading::File::Read);
    EXPECT_TRUE(r.problems.empty()) << r.problems[0];
    EXPECT_TRUE(r.values == full());
    ASSERT_EQ(save(landed, r.values), "");
    // Written back unchanged but for the key added since, at its default.
    std::string back = kFull;
    back.insert(back.find("output_queue"), "open_at_start = 0\n");
    EXPECT_EQ(readFile(landed), back);
}

// A file that is only partly ours or only partly good: what it holds is
// used, the rest takes its default, each bad value is reported once, and a
// save keeps every key it does not own.
TEST(ConsoleSettings, PartialFilesAreReadAsTheySayAndSurviveASave) {
    struct Case {
        const char *name, *text;
        Settings want;
        std::vector<std::string> problems;
        struct Kept {
            const char *section, *key, *value;
        };
        std::vector<Kept> kept;  // values of others
    };
    Settings popupsOff, baudAndParity, twoBad = full();
    popupsOff.replyPopups = 0;
    baudAndParity.baud = 19200;
    baudAndParity.parity = 2;
    twoBad.baud = 9600;
    twoBad.timeout = 5;
    const Case cases[] = {
        {"one key written by hand", "[console]\nreply_popups = 0\n", popupsOff, {}, {}},
        {"sections and keys of others, and a comment",
         "; written by hand\nwho = operator\n[Port]\nBaud = 19200\nflow = rts\nparity = 2 ; even\n"
         "[mqtt]\nhost = broker.local\ntopic = field/#\n",
         baudAndParity,
         {},
         {{"", "who", "operator"}, {"port", "flow", "rts"}, {"mqtt", "host", "broker.local"},
          {"mqtt", "topic", "field/#"}}},
        {"two bad values among good ones",
         "[port]\nbaud = fast\nnumber = 2\nparity = 2\ndata_bits = 7\nstop_bits = 2\ninput_queue = 300\n"
         "output_queue = 400\ncts_mode = 1\nx_mode = 1\ntimeout = soon\ntimeout = never\n"
         "device = /dev/ttyUSB1\n[console]\nreply_popups = no\nlog_file = /var/log/vantor/traffic.log\n",
         twoBad,
         {"[port] baud is not a number from 1 to 4000000; the default 9600 is used",
          "[port] timeout is not a number of seconds from 0 to 3600; the default 5 is used"},
         {}},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.write("settings.ini", c.text);
        Reading r = vantor::settings::read(path);
        EXPECT_EQ(r.file, Reading::File::Read);
        EXPECT_TRUE(r.values == c.want);
        EXPECT_EQ(r.problems, c.problems);

        ASSERT_EQ(save(path, r.values), "");
        for (const auto &k : c.kept) EXPECT_EQ(iniString(path, k.section, k.key), k.value) << k.key;
        Reading again = vantor::settings::read(path);
        EXPECT_TRUE(again.values == c.want);
        EXPECT_TRUE(again.problems.empty()) << "the bad values were replaced by the ones in use";
    }
}

// Each bad value, in a file whose other values are good, is reported and
// replaced by its default alone; a few unusual good values are taken.
TEST(ConsoleSettings, EachBadValueIsDefaultedAlone) {
    const std::string longPath = "/" + std::string(4094, 'd'),
                      utf8AndCp949 = "/dev/serial/by-id/usb-Ma\xc3\xaftre_\xb0\xa1-if00";
    const std::string number = "[port] number is not a number from 1 to 8; the default 1 is used",
                      baud = "[port] baud is not a number from 1 to 4000000; the default 9600 is used",
                      queue = "[port] input_queue is not a number from 1 to 16777216; the default 512 is used",
                      seconds = "[port] timeout is not a number of seconds from 0 to 3600; the default 5 is used",
                      popups = "[console] reply_popups is not 0 or 1; the default 1 is used",
                      path = " is not an absolute path of printable characters (at most 4095 bytes); the default "
                             "(none) is used",
                      device = "[port] device is not an absolute path of printable characters (at most 4095 "
                               "bytes) or a network address (tcp://HOST:PORT, rfc2217://HOST:PORT or mqtt://HOST[:PORT]/NAME); the default "
                               "(none) is used",
                      logFile = "[console] log_file" + path;
    // The member back at its default, or set to a value.
    auto reset = [](auto member) {
        return std::function<void(Settings &)>([member](Settings &s) { s.*member = Settings{}.*member; });
    };
    auto set = [](auto member, auto value) {
        return std::function<void(Settings &)>([member, value](Settings &s) { s.*member = value; });
    };
    struct Case {
        const char *key;
        std::string value, problem;
        std::function<void(Settings &)> change;  // from full()
    } cases[] = {
        {"number", "0", number, reset(&Settings::number)},
        {"number", "9", number, reset(&Settings::number)},
        {"number", "one", number, reset(&Settings::number)},
        {"baud", "-9600", baud, reset(&Settings::baud)},
        {"baud", "99999999999", baud, reset(&Settings::baud)},
        {"baud", "9600.5", baud, reset(&Settings::baud)},
        {"baud", "", baud, reset(&Settings::baud)},
        {"baud", "0x4b00 ; hex", "", set(&Settings::baud, 19200)},
        {"parity", "5", "[port] parity is not a number from 0 to 4; the default 0 is used", reset(&Settings::parity)},
        {"data_bits", "4", "[port] data_bits is not a number from 5 to 8; the default 8 is used",
         reset(&Settings::dataBits)},
        {"stop_bits", "3", "[port] stop_bits is not a number from 1 to 2; the default 1 is used",
         reset(&Settings::stopBits)},
        {"input_queue", "0", queue, reset(&Settings::inputQueue)},
        {"input_queue", "16777217", queue, reset(&Settings::inputQueue)},
        {"cts_mode", "2", "[port] cts_mode is not a number from 0 to 1; the default 0 is used",
         reset(&Settings::ctsMode)},
        {"timeout", "-1", seconds, reset(&Settings::timeout)},
        {"timeout", "3600.5", seconds, reset(&Settings::timeout)},
        {"timeout", "nan", seconds, reset(&Settings::timeout)},
        {"timeout", "inf", seconds, reset(&Settings::timeout)},
        {"timeout", "0", "", set(&Settings::timeout, 0.0)},
        {"device", "ttyUSB0", device, reset(&Settings::device)},
        {"device", "\"/dev/tty\\x1b]0;owned\\x07\"", device, reset(&Settings::device)},
        {"device", "\"/dev/tty\\nUSB0\"", device, reset(&Settings::device)},
        {"device", longPath + "d", device, reset(&Settings::device)},
        {"device", longPath, "", set(&Settings::device, longPath)},
        {"device", "", "", set(&Settings::device, std::string())},
        {"device", utf8AndCp949, "", set(&Settings::device, utf8AndCp949)},
        // A serial server's address: a name, IPv4, IPv6 in brackets.
        {"device", "tcp://gw-7.example:4001", "", set(&Settings::device, std::string("tcp://gw-7.example:4001"))},
        {"device", "rfc2217://[::1]:2217", "", set(&Settings::device, std::string("rfc2217://[::1]:2217"))},
        {"device", "tcp://127.0.0.1", device, reset(&Settings::device)},
        {"device", "tcp://127.0.0.1:65536", device, reset(&Settings::device)},
        {"device", "tcp://::1:4001", device, reset(&Settings::device)},
        {"device", "tcp://:4001", device, reset(&Settings::device)},
        {"device", "udp://127.0.0.1:4001", device, reset(&Settings::device)},
        {"device", "\"tcp://gw\x1b]0;x\x07:4001\"", device, reset(&Settings::device)},
        {"log_file", "traffic.log", logFile, reset(&Settings::logFile)},
        {"log_file", "~/traffic.log", logFile, reset(&Settings::logFile)},
        {"reply_popups", "2", popups, reset(&Settings::replyPopups)},
        {"reply_popups", "maybe", popups, reset(&Settings::replyPopups)},
        {"reply_popups", "yes", "", set(&Settings::replyPopups, 1)},
        {"reply_popups", "Off", "", set(&Settings::replyPopups, 0)},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        std::string text = kFull, line = std::string("\n") + c.key + " =";
        size_t at = text.find(line) + line.size();
        text.replace(at, text.find('\n', at) - at, " " + c.value);
        Reading r = vantor::settings::read(dir.write("settings.ini", text));
        Settings want = full();
        c.change(want);
        EXPECT_EQ(r.problems, c.problem.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.problem});
        EXPECT_TRUE(r.values == want);
    }
}

// A file that cannot be read is reported whole, at once (a FIFO with no
// writer would block an open), and a save leaves it alone. So is a file
// another user may have put in a folder anyone may write, or a link there
// (as root: a planted file would choose where root's console writes).
TEST(ConsoleSettings, AFileThatCannotBeReadIsReportedWholeAndKept) {
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    const std::string shared = dir.file("shared"), target = dir.file("root-only.ini"),
                      planted = "[console]\nlog_file = /etc/passwd\n";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    chmod(shared.c_str(), 01777);
    chmod(dir.write("root-only.ini", planted).c_str(), 0600);
    struct Case {
        const char *name;
        std::string path, why;
        bool needsRoot;
    } cases[] = {
        {"a folder", dir.file("folder.ini"), "not a regular file", false},
        {"a FIFO", dir.file("fifo.ini"), "not a regular file", false},
        {"another user's file in /tmp", shared + "/file.ini", "another user's file in a folder anyone may write",
         true},
        {"another user's link in /tmp", shared + "/link.ini", "another user's file in a folder anyone may write",
         true},
    };
    ASSERT_EQ(mkdir(cases[0].path.c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(cases[1].path.c_str(), 0600), 0);
    bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(dir.write("shared/file.ini", planted).c_str(), 65534, 65534), 0);
        ASSERT_EQ(symlink(target.c_str(), cases[3].path.c_str()), 0);
        ASSERT_EQ(lchown(cases[3].path.c_str(), 65534, 65534), 0);
    }
    for (const Case &c : cases) {
        if (c.needsRoot && !root) continue;
        SCOPED_TRACE(c.name);
        struct stat before {}, after {};
        ASSERT_EQ(lstat(c.path.c_str(), &before), 0);
        Reading r = vantor::settings::read(c.path);
        EXPECT_EQ(r.file, Reading::File::Unreadable);
        EXPECT_EQ(r.problems,
                  std::vector<std::string>{c.path + ": cannot be read: " + c.why + "; the defaults are used"});
        EXPECT_TRUE(r.values == Settings{});
        EXPECT_EQ(save(c.path, full()), c.path + ": cannot be read: " + c.why + ", so it is not overwritten");
        ASSERT_EQ(lstat(c.path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    if (root) {
        EXPECT_EQ(readFile(cases[2].path), planted);
        EXPECT_EQ(readFile(target), planted);
    }
    Reading missing = vantor::settings::read(dir.file("none/vantor.ini"));
    EXPECT_EQ(missing.file, Reading::File::Missing);
    EXPECT_TRUE(missing.problems.empty());
}

// The popup at the console's steps: each opening shows the record but for
// the time limit, unless asked; the commit reads the port number to the
// output queue; the handshake modes and the time limit are read once the
// port is open.
TEST(ConsoleSettings, ThePopupIsFilledAndReadAtEachStep) {
    HL_Reset();
    int panel = LoadPanel(0, "Vantor.uir", CFGPANEL);
    ASSERT_GT(panel, 0);
    ClearListCtrl(panel, CFGPANEL_PORT);
    for (int n = 1; n <= 3; ++n) InsertListItem(panel, CFGPANEL_PORT, -1, ("/dev/ttyS" + std::to_string(n)).c_str(), n);
    struct Control {
        int id;
        double shown;  // the value of full() it shows
    } const controls[] = {{CFGPANEL_PORT, 2},     {CFGPANEL_BAUDRATE, 19200}, {CFGPANEL_PARITY, 2},
                          {CFGPANEL_DATABITS, 7}, {CFGPANEL_STOPBITS, 2},     {CFGPANEL_INPUTQ, 300},
                          {CFGPANEL_OUTPUTQ, 400}, {CFGPANEL_CTSMODE, 1},     {CFGPANEL_XMODE, 1}};
    auto value = [panel](int id) {
        if (id == CFGPANEL_TIMEOUT) {
            double d = 0;
            GetCtrlVal(panel, id, &d);
            return d;
        }
        int i = 0;
        GetCtrlVal(panel, id, &i);
        return double(i);
    };
    const double resourceLimit = value(CFGPANEL_TIMEOUT);
    ASSERT_NE(resourceLimit, full().timeout);

    vantor::settings::toPopup(panel, full());
    for (const Control &c : controls) EXPECT_EQ(value(c.id), c.shown) << "control " << c.id;
    EXPECT_EQ(value(CFGPANEL_TIMEOUT), resourceLimit);
    vantor::settings::toPopup(panel, full(), true);
    EXPECT_EQ(value(CFGPANEL_TIMEOUT), 2.5);

    // The operator changes everything; the record holds the last values used.
    const int chosen[] = {3, 9600, 1, 8, 1, 700, 800, 0, 0};
    for (size_t i = 0; i < std::size(chosen); ++i) SetCtrlVal(panel, controls[i].id, chosen[i]);
    SetCtrlVal(panel, CFGPANEL_TIMEOUT, 1.25);
    Settings s = full();
    vantor::settings::fromPopup(panel, s);
    Settings want = full();
    want.number = 3;
    want.baud = 9600;
    want.parity = 1;
    want.dataBits = 8;
    want.stopBits = 1;
    want.inputQueue = 700;
    want.outputQueue = 800;
    EXPECT_TRUE(s == want) << "the handshake modes and the time limit wait for the open";
    vantor::settings::fromPopupOpened(panel, s);
    want.ctsMode = want.xMode = 0;
    want.timeout = 1.25;
    EXPECT_TRUE(s == want);
    DiscardPanel(panel);
    HL_Reset();
}
