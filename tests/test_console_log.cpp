// The traffic log: one line per event in the pane and the file whatever the
// text holds, the pane's bound, one write per burst, and a file that can
// never stop the console: FIFOs with and without a reader, links planted in
// shared folders, a full file, a removed folder. Real files and FIFOs in a
// temporary folder; the console itself run where its start is what counts.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "child.hpp"
#include "ptypeer.hpp"
#include "rte.h"
#include "rte_test.h"
#include "testutil.hpp"
#include "trafficlog.hpp"

namespace {

namespace tl = vantor::trafficlog;
using vqtest::readFile;

constexpr uid_t kNobody = 65534;
const size_t kStamp = std::string("2024-05-01 13:04:05.123 ").size();

std::vector<std::string> split(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Each line as written after its stamp, which must be there.
std::vector<std::string> bodies(const std::vector<std::string> &lines) {
    static const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )");
    std::vector<std::string> out;
    for (const std::string &l : lines) {
        EXPECT_TRUE(std::regex_search(l, stamp)) << "a line without its stamp: " << l;
        out.push_back(l.size() >= kStamp ? l.substr(kStamp) : l);
    }
    return out;
}

bool contains(const std::vector<std::string> &lines, const std::string &part) {
    for (const std::string &l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

class TrafficLog : public ::testing::Test {
protected:
    void SetUp() override {
        HL_Reset();
        panel = NewPanel(0, "log", 0, 0, 300, 600);
        box = NewCtrl(panel, CTRL_TEXT_BOX, "", 0, 0);
        tl::setPane(panel, box);
        tl::setProblemListener([this](const std::string &text, bool failing) { told.push_back({text, failing}); });
    }
    void TearDown() override {
        std::string ignored;
        tl::setFile("", ignored);
        tl::setProblemListener(nullptr);
        tl::setPane(-1, -1);
        HL_Reset();
    }
    std::vector<std::string> pane() const {
        int n = 0;
        GetNumTextBoxLines(panel, box, &n);
        std::vector<std::string> lines;
        for (int i = 0; i < n; ++i) {
            int length = 0;
            GetTextBoxLineLength(panel, box, i, &length);
            std::string l(static_cast<size_t>(length) + 1, '\0');
            GetTextBoxLine(panel, box, i, l.data());
            l.resize(static_cast<size_t>(length));
            lines.push_back(l);
        }
        return lines;
    }
    // Lines logged and flushed until the pane shows `part`, within a deadline.
    bool logUntilPaneShows(const std::string &part, int &logged) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            tl::line("wait " + std::to_string(logged++));
            tl::flush();
            if (contains(pane(), part)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    struct Told {
        std::string text;
        bool failing;
    };
    vqtest::TempDir dir;
    int panel = -1, box = -1;
    std::vector<Told> told;
};

std::string cp949(const char *utf8) {
    char out[64];
    int n = RTE_Utf8ToCp949(utf8, out, sizeof out);
    return n > 0 ? std::string(out, static_cast<size_t>(n)) : "(none)";
}

// Whatever a line holds (a hostile gateway's escape sequences, a forged line
// break, NUL, C1 controls, bytes that are not UTF-8) it stays one line in
// the pane and the file, with plain text as it was; UTF-8 stays in the
// file and is shown in the system's code page in the pane.
TEST_F(TrafficLog, EveryLineStaysOneLineWithControlsEscaped) {
    struct Case {
        std::string given, logged, shown;
    };
    const Case cases[] = {
        {R"(sent 001 on (0012<CR>) "quoted" C:\path)", R"(sent 001 on (0012<CR>) "quoted" C:\path)"},
        {"received \x1b]0;owned\x07: not a reply", "received \\x1b]0;owned\\x07: not a reply"},
        {"received \x1b" "c", "received \\x1bc"},
        {"received 0012\r\n2026-01-01 00:00:00.000 forged", "received 0012\\r\\n2026-01-01 00:00:00.000 forged"},
        {std::string("cut\0rest", 8), "cut\\x00rest"},
        {"c1 \xc2\x9b" "31m", "c1 \\xc2\\x9b31m"},
        {"bad \xff\xfe\x80 bytes\x7f", "bad \\xff\\xfe\\x80 bytes\\x7f"},
        {"tab\tand UTF-8 노드 \xf0\x9f\x98\x80", "tab\\tand UTF-8 노드 \xf0\x9f\x98\x80",
         "tab\\tand UTF-8 " + cp949("노드") + " ?"},
    };
    std::string path = dir.file("traffic.log");
    std::string why;
    ASSERT_TRUE(tl::setFile(path, why)) << why;
    for (const Case &c : cases) tl::line(c.given);
    tl::flush();
    std::string file = readFile(path);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.back(), '\n');
    std::vector<std::string> written = bodies(split(file)), shown = bodies(pane());
    ASSERT_EQ(written.size(), std::size(cases)) << file;
    ASSERT_EQ(shown.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(written[i], cases[i].logged);
        EXPECT_EQ(shown[i], cases[i].shown.empty() ? cases[i].logged : cases[i].shown);
    }
    for (unsigned char c : file) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7f)) << "byte " << int(c);
}

// Lines logged while the loop handles a burst reach the file and the pane
// together once it has handled everything waiting; the pane keeps exactly
// the last kPaneLines, the file every line.
TEST_F(TrafficLog, BurstsReachFileAndPaneAndThePaneKeepsItsBound) {
    std::string path = dir.file("traffic.log");
    std::string why;
    ASSERT_TRUE(tl::setFile(path, why)) << why;
    int logged = 0;
    for (int burst : {1, 7, 300, 1, 999, 2, 1500}) {
        for (int i = 0; i < burst; ++i) tl::line("line " + std::to_string(logged++));
        EXPECT_EQ(split(readFile(path)).size(), static_cast<size_t>(logged - burst)) << "written before the burst ended";
        ProcessSystemEvents();
        EXPECT_EQ(split(readFile(path)).size(), static_cast<size_t>(logged));
        std::vector<std::string> shown = bodies(pane());
        ASSERT_EQ(shown.size(), static_cast<size_t>(std::min(logged, tl::kPaneLines)));
        EXPECT_EQ(shown.front(), "line " + std::to_string(logged - static_cast<int>(shown.size())));
        EXPECT_EQ(shown.back(), "line " + std::to_string(logged - 1));
    }
    std::vector<std::string> all = bodies(split(readFile(path)));
    for (int i = 0; i < logged; ++i) ASSERT_EQ(all[i], "line " + std::to_string(i));
}

// A popup waits in a loop of its own: a line logged just before it is in
// the file while the popup is up, before that loop reads anything.
TEST_F(TrafficLog, LinesLoggedBeforeAPopupAreWrittenWhileItWaits) {
    static std::string path, whileUp;
    path = dir.file("traffic.log");
    whileUp = "(never looked)";
    std::string why;
    ASSERT_TRUE(tl::setFile(path, why)) << why;
    HL_HoldPopups(1);
    HL_WhenIdle(
        [](void *) {
            tl::line("received 0012: node 1 on");
            HL_WhenIdle(
                [](void *) {
                    whileUp = readFile(path);
                    HL_AnswerPopup(1);
                },
                nullptr);
            MessagePopup("reply", "node 1 on");
            QuitUserInterface(0);
        },
        nullptr);
    RunUserInterface();
    HL_HoldPopups(0);
    EXPECT_EQ(bodies(split(whileUp)), std::vector<std::string>{"received 0012: node 1 on"});
}

// Files the log must not open are refused at once, with the reason; the
// log goes on without a file.
TEST_F(TrafficLog, RefusedFilesSayWhyAndNeverWait) {
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path, reason;
    };
    const Case cases[] = {
        {fifo, "a FIFO that no process reads"},
        {"/dev/full", "not a regular file or a FIFO"},
        {dir.path(), "not a regular file or a FIFO"},
        {dir.file("no/such/folder"), "No such file or directory"},
    };
    alarm(30);  // a wait in open() ends the test
    for (const Case &c : cases) {
        std::string why;
        EXPECT_FALSE(tl::setFile(c.path, why)) << c.path;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_EQ(tl::file(), "");
    }
    alarm(0);
    tl::line("still logging");
    tl::flush();
    EXPECT_TRUE(contains(pane(), "still logging"));
}

// The console started with its log on a FIFO nobody reads shows itself,
// says why there is no log file, and ends on SIGTERM.
TEST_F(TrafficLog, ConsoleWithItsLogOnAFifoStartsAndEnds) {
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto r = vqtest::runProgram({std::string(VQ_BIN_DIR) + "/vantor", "--log", fifo, "--config", dir.file("v.ini")},
                                {"VQ_HEADLESS=1", "XDG_CONFIG_HOME=" + dir.path()}, 20, SIGTERM);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("a FIFO that no process reads"), std::string::npos) << r.err;
}

// The console logs to a FIFO whose reader has stopped reading while the
// gateway keeps replying: it goes on, says that lines are lost, and ends on
// SIGTERM.
TEST_F(TrafficLog, ConsoleLoggingToAStalledFifoEndsOnSigterm) {
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    vqtest::PtyPeer gateway;
    ASSERT_TRUE(gateway.ok());
    vqtest::Child console;
    ASSERT_TRUE(console.start({std::string(VQ_BIN_DIR) + "/vantor", "--port", gateway.path(), "--log", fifo, "--config",
                               dir.file("v.ini")},
                              {"VQ_HEADLESS=1", "XDG_CONFIG_HOME=" + dir.path()}, false, true));
    // Replies until the console says lines are lost (the pipe is full and
    // what it holds is at its bound), then more.
    std::string batch;
    for (int i = 0; i < 200; ++i) {
        char reply[8];
        std::snprintf(reply, sizeof reply, "%03d%d\r", i + 1, 2 + i % 2);
        batch += reply;
    }
    auto send = [&] {
        for (size_t done = 0; done < batch.size();) {
            pollfd p{gateway.fd(), POLLOUT, 0};
            if (poll(&p, 1, 5000) <= 0) return false;
            ssize_t n = write(gateway.fd(), batch.data() + done, batch.size() - done);
            if (n < 0 && errno != EAGAIN) return false;
            if (n > 0) done += static_cast<size_t>(n);
        }
        return true;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool lost = false;
    while (!lost && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(send());
        for (std::string l; !(l = console.readErrLine(0.01)).empty();) lost = lost || l.find("does not keep up") != std::string::npos;
    }
    ASSERT_TRUE(lost) << "the console never said lines were lost";
    ASSERT_TRUE(send());
    int inPipe = 0;
    ioctl(reader, FIONREAD, &inPipe);
    EXPECT_GT(inPipe, 32768) << "the console has filled the pipe";
    vqtest::signalProcess(console.pid(), SIGTERM);
    EXPECT_EQ(console.waitExit(10), 0);
    close(reader);
}

// Links in a sticky folder anyone may write are followed only where the
// kernel's protected-symlinks rule would: made by this user or the
// folder's owner. Another user's file there is not appended to either.
TEST_F(TrafficLog, PlantedLinksAndForeignFilesInSharedFoldersAreRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
    std::string victim = dir.write("victim", "");
    struct Case {
        const char *what;
        mode_t folderMode;
        uid_t folderOwner, entryOwner;
        bool link, followed;
    };
    const Case cases[] = {
        {"another user's link in a shared folder", 01777, 0, kNobody, true, false},
        {"this user's link in a shared folder", 01777, 0, 0, true, true},
        {"the folder owner's link in a shared folder", 01777, kNobody, kNobody, true, true},
        {"another user's link in a private folder", 0755, 0, kNobody, true, true},
        {"another user's link in a shared folder without the sticky bit", 0777, 0, kNobody, true, true},
        {"another user's file in a shared folder", 01777, 0, kNobody, false, false},
        {"the folder owner's file in a shared folder", 01777, kNobody, kNobody, false, true},
        {"a hard link to this user's file in a shared folder", 01777, 0, 0, false, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vqtest::TempDir shared;
        ASSERT_EQ(chmod(shared.path().c_str(), c.folderMode), 0);
        ASSERT_EQ(chown(shared.path().c_str(), c.folderOwner, c.folderOwner), 0);
        std::string entry = shared.file("traffic.log");
        std::string written = c.link ? victim : entry;
        if (c.link) {
            ASSERT_EQ(symlink(victim.c_str(), entry.c_str()), 0);
            ASSERT_EQ(lchown(entry.c_str(), c.entryOwner, c.entryOwner), 0);
        } else if (!c.followed && c.entryOwner == 0) {
            ASSERT_EQ(link(victim.c_str(), entry.c_str()), 0) << strerror(errno);
            written = victim;
        } else {
            shared.write("traffic.log", "");
            ASSERT_EQ(chown(entry.c_str(), c.entryOwner, c.entryOwner), 0);
        }
        std::string before = readFile(written), why;
        bool opened = tl::setFile(entry, why);
        EXPECT_EQ(opened, c.followed) << why;
        std::string mark = "case " + std::to_string(n++);
        tl::line(mark);
        tl::setFile("", why);
        if (c.followed) {
            EXPECT_NE(readFile(written).find(mark), std::string::npos);
        } else {
            EXPECT_EQ(readFile(written), before);
            EXPECT_NE(why.find(c.link ? "it is not followed" : c.entryOwner ? "another user's file" : "other names"),
                      std::string::npos)
                << why;
        }
    }
}

// A FIFO whose reader stops: the console goes on, lines past what is held
// are counted; when the reader reads again the writing resumes and says how
// many were lost. Every line the reader gets is whole.
TEST_F(TrafficLog, AStalledFifoReaderNeverBlocksAndLossIsCounted) {
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string why;
    ASSERT_TRUE(tl::setFile(fifo, why)) << why;
    alarm(60);  // a write that waits ends the test
    const std::string filler(100, 'x');
    int logged = 0;
    bool shown = false;
    for (; logged < 8000; ++logged) {
        tl::line("line " + std::to_string(logged) + " " + filler);
        if (logged % 10 == 9) tl::flush();
        if (!shown && !told.empty()) {
            tl::flush();
            shown = true;
            EXPECT_TRUE(contains(pane(), "does not keep up")) << "the loss in the pane";
        }
    }
    tl::flush();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].failing);
    EXPECT_NE(told[0].text.find("does not keep up"), std::string::npos) << told[0].text;

    std::string got;
    auto drain = [&] {
        char buf[65536];
        for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    };
    for (int round = 0; round < 50 && !contains(pane(), "writable again"); ++round) {
        drain();
        tl::line("line " + std::to_string(logged++) + " " + filler);
        tl::flush();
    }
    drain();
    alarm(0);
    ASSERT_TRUE(contains(pane(), "writable again"));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), '\n');
    std::smatch m;
    long lost = -1, received = 0;
    for (const std::string &l : bodies(split(got))) {
        if (std::regex_search(l, m, std::regex(R"(^log file writable again, (\d+) lines? lost$)")))
            lost = std::stol(m[1]);
        else if (std::regex_match(l, std::regex("line \\d+ " + filler)))
            ++received;
        else
            ADD_FAILURE() << "not a whole line: " << l;
    }
    EXPECT_GT(lost, 0);
    EXPECT_EQ(received + lost, logged);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_FALSE(told[1].failing);
    close(reader);
}

// The reader of a FIFO goes away: the write fails, is reported once, and
// the console goes on (no SIGPIPE ends it).
TEST_F(TrafficLog, AFifoReaderGoneIsReportedNotFatal) {
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string why;
    ASSERT_TRUE(tl::setFile(fifo, why)) << why;
    tl::line("read");
    tl::flush();
    close(reader);
    for (int i = 0; i < 3; ++i) {
        tl::line("nobody reads this");
        tl::flush();
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].text.find("no process reads it"), std::string::npos) << told[0].text;
    EXPECT_TRUE(contains(pane(), "no process reads it"));
}

// The file reaches its size limit: no line is left cut, the first failure
// is said (pane, listener, stderr), lines are held and those past the bound
// counted; with room again every held line is written, then the note.
TEST_F(TrafficLog, AFullFileKeepsWholeLinesAndResumesWithANote) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    std::string path = dir.file("traffic.log");
    std::string why;
    rlimit small = saved;
    small.rlim_cur = 4000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool opened = tl::setFile(path, why);
    testing::internal::CaptureStderr();
    const std::string filler(60, 'y');
    int logged = 0;
    bool shown = false;
    for (; logged < 6000; ++logged) {
        tl::line("line " + std::to_string(logged) + " " + filler);
        if (logged % 10 == 9) tl::flush();
        if (!shown && !told.empty()) {
            tl::flush();
            shown = true;
            EXPECT_TRUE(contains(pane(), told[0].text)) << "the failure in the pane";
        }
    }
    tl::flush();
    std::string full = readFile(path);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    tl::line("line " + std::to_string(logged++) + " " + filler);
    tl::flush();
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened) << why;

    ASSERT_FALSE(full.empty());
    EXPECT_LE(full.size(), 4000u);
    EXPECT_EQ(full.back(), '\n') << "a cut line was left";
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(told[0].failing);
    EXPECT_NE(told[0].text.find("File too large"), std::string::npos) << told[0].text;
    EXPECT_FALSE(told[1].failing);
    EXPECT_NE(err.find(told[0].text), std::string::npos) << err;
    EXPECT_NE(err.find(told[1].text), std::string::npos) << err;
    EXPECT_TRUE(contains(pane(), told[1].text));

    // Lines in order and whole; where lines were dropped the numbers jump,
    // by as many as the note says.
    std::smatch m;
    long lost = -1, skipped = 0;
    int next = 0;
    for (const std::string &l : bodies(split(readFile(path)))) {
        if (std::regex_match(l, m, std::regex(R"(log file writable again, (\d+) lines? lost)"))) {
            EXPECT_EQ(lost, -1) << "one note";
            lost = std::stol(m[1]);
            continue;
        }
        ASSERT_TRUE(std::regex_match(l, m, std::regex("line (\\d+) " + filler))) << "not a whole line: " << l;
        int number = std::stoi(m[1]);
        ASSERT_GE(number, next);
        skipped += number - next;
        next = number + 1;
    }
    EXPECT_GT(lost, 0);
    EXPECT_EQ(skipped, lost);
    EXPECT_EQ(next, logged) << "the line logged once there was room again is kept";
}

// The log's folder is removed: that is said within a second or so, lines
// are held, and once the folder is back the file is made anew with them.
TEST_F(TrafficLog, ARemovedFileIsSaidAndMadeAgain) {
    std::string folder = dir.file("logs"), path = folder + "/traffic.log";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string why;
    ASSERT_TRUE(tl::setFile(path, why)) << why;
    tl::line("before");
    tl::flush();
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(rmdir(folder.c_str()), 0);
    int logged = 0;
    ASSERT_TRUE(logUntilPaneShows("removed", logged));
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(told[0].failing);
    EXPECT_NE(told[0].text.find("removed"), std::string::npos) << told[0].text;
    int firstHeld = logged - 1;  // its flush found the file gone
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_TRUE(logUntilPaneShows("writable again, 0 lines lost", logged));
    std::vector<std::string> again = bodies(split(readFile(path)));
    ASSERT_GE(again.size(), 2u);
    EXPECT_EQ(again.back(), "log file writable again, 0 lines lost");
    for (size_t i = 0; i + 1 < again.size(); ++i)
        EXPECT_EQ(again[i], "wait " + std::to_string(firstHeld + static_cast<int>(i))) << "the held lines, in order";
    EXPECT_EQ(again.size() - 1, static_cast<size_t>(logged - firstHeld));
}

}  // namespace
