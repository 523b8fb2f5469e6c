// Console tests over the serial line: the console runs its own loop
// (vantor_main) while a script acts as the operator and a pseudo-terminal
// stands for the gateway. Shared by the console's serial test programs.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Vantor.h"
#include "ptypeer.hpp"
#include "rs232.h"
#include "rte_test.h"
#include "statusline.hpp"
#include "testutil.hpp"

extern "C" int vantor_main(int argc, char *argv[]);

namespace vqtest {

inline int picture(int node) { return 202 - node; }

inline int value(int node) {
    int v = -1;
    GetCtrlVal(main_panel, picture(node), &v);
    return v;
}

inline void setValue(int node, int v) { SetCtrlVal(main_panel, picture(node), v); }

inline int attr(int panel, int control, int attribute) {
    int v = -1;
    GetCtrlAttribute(panel, control, attribute, &v);
    return v;
}

inline std::string text(int panel, int control) {
    int len = attr(panel, control, ATTR_STRING_TEXT_LENGTH);
    std::string s(static_cast<size_t>(len > 0 ? len : 0) + 1, '\0');
    GetCtrlVal(panel, control, s.data());
    s.resize(static_cast<size_t>(len > 0 ? len : 0));
    return s;
}

// The status line, its two rows as one: the second follows the first as
// one more part.
inline std::string statusLine() {
    return text(main_panel, MAINPANEL_STATUS) + " | " + text(main_panel, MAINPANEL_STATUS2);
}

// A port path as the status line shows it.
inline std::string shownPath(const std::string &path) {
    return vantor::status::cutInMiddle(path, vantor::status::kLongestPath);
}

inline int itemIndex(int panel, int control, const std::string &label) {
    int n = 0;
    GetNumListItems(panel, control, &n);
    for (int i = 0; i < n; ++i) {
        char buf[512] = "";
        GetLabelFromIndex(panel, control, i, buf);
        if (label == buf) return i;
    }
    return -1;
}

inline std::vector<std::string> popupTexts() {
    std::vector<std::string> out;
    for (auto &p : vqtest::popups()) out.push_back(p.text);
    return out;
}

inline std::string receptionTitle() {
    char t[64];
    RTE_Utf8ToCp949("PicRing의 값", t, sizeof t);
    return t;
}

inline int configPanel() { return HL_FindPanel(CFGPANEL); }

// This user's private link folder, where the port list finds simulators.
inline std::string linkFolder() {
    char folder[4096] = "";
    EXPECT_EQ(GetRS232LinkFolder(folder, sizeof folder), 0);
    return folder;
}

// The gateway simulator, started as its own program; with `record` its
// account of the traffic (--verbose) goes to that file.
class Simulator {
public:
    explicit Simulator(const std::string &link, const std::string &record = "") {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            if (!record.empty()) {
                int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(fd, 2);
            }
            std::string bin = std::string(VQ_BIN_DIR) + "/gatewaysim";
            execl(bin.c_str(), bin.c_str(), "--link", link.c_str(), "--seed", "7", "--third", "7",
                  record.empty() ? nullptr : "--verbose", nullptr);
            _exit(127);
        }
        close(out[1]);
        // The simulator prints its link once it is ready.
        char buf[256];
        ssize_t n = read(out[0], buf, sizeof buf - 1);
        close(out[0]);
        if (n > 0) printed_.assign(buf, static_cast<size_t>(n));
    }
    ~Simulator() { stop(); }
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;
    const std::string &printed() const { return printed_; }
    void stop() {
        if (pid_ <= 0) return;
        vqtest::signalProcess(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string printed_;
};

class ConsoleFixture : public ::testing::Test {
protected:
    // The traffic pane, a line of text each.
    static std::string logPane() {
        int lines = 0;
        GetNumTextBoxLines(main_panel, MAINPANEL_LOG, &lines);
        std::string all;
        for (int i = 0; i < lines; ++i) {
            int length = 0;
            GetTextBoxLineLength(main_panel, MAINPANEL_LOG, i, &length);
            std::string line(static_cast<size_t>(length) + 1, '\0');
            GetTextBoxLine(main_panel, MAINPANEL_LOG, i, line.data());
            line.resize(static_cast<size_t>(length));
            all += line + "\n";
        }
        return all;
    }
    void SetUp() override {
        ASSERT_TRUE(peer.ok());
        HL_Reset();
        resetConsole();
        static int serial = 0;
        link = linkFolder() + "/vqgw-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        unlink(link.c_str());
        ASSERT_EQ(symlink(peer.path().c_str(), link.c_str()), 0);
    }
    void TearDown() override {
        unlink(link.c_str());
        for (int port = 1; port <= 8; ++port) CloseCom(port);
        HL_Reset();
    }

    static void resetConsole() {
        state_controlflag = comport = portindex = baudrate = parity = databits = stopbits = 0;
        inputq = outputq = ctsmode = xmode = port_open = config_flag = RS232Error = config_panel = 0;
        timeout = 0;
        std::memset(devicename, 0, sizeof devicename);
        std::memset(Serial_Write, 0, sizeof Serial_Write);
        std::memset(Serial_Read, 0, sizeof Serial_Read);
    }

    // The operator opens the popup, picks the test's device, may change
    // more (`more` gets the popup's handle) and commits.
    void openPort(Script &s, std::function<void(int)> more = nullptr, bool expectOpen = true) {
        s.then("open the popup", [] { HL_PostClick(main_panel, MAINPANEL_CONFIG); })
            .then("the popup is up", [] { return configPanel() >= 0; },
                  [this, more] {
                      int cfg = configPanel();
                      int index = itemIndex(cfg, CFGPANEL_PORT, label());
                      ASSERT_GE(index, 0) << "the port selector does not offer " << link;
                      HL_PostSetIndex(cfg, CFGPANEL_PORT, index);
                      if (more) more(cfg);
                      HL_PostClick(cfg, CFGPANEL_OPEN);
                  })
            .then("the popup is gone", [] { return configPanel() < 0; },
                  [expectOpen] { EXPECT_EQ(port_open, expectOpen ? 1 : 0); });
    }
    void controlMode(Script &s) {
        s.then("control mode", [] { HL_PostSetIndex(main_panel, MAINPANEL_MODE, 1); })
            .then("in control mode", [] { return state_controlflag == 1; }, [] {});
    }
    // The console sends On to `nodes` (in Control mode), so that the replies
    // the peer gives next answer the console's own frames; the pictures are
    // left as they were and the frames are taken off the line.
    void sendOwnFrames(Script &s, std::vector<int> nodes) {
        controlMode(s);
        auto before = std::make_shared<std::vector<int>>();
        s.then("On to the nodes that reply next",
               [this, nodes, before] {
                   peer.forget();
                   before->clear();
                   for (int n = 1; n <= 200; ++n) {
                       before->push_back(value(n));
                       bool listed = std::find(nodes.begin(), nodes.end(), n) != nodes.end();
                       setValue(n, value(n) % 3 + (listed ? 3 : 0));
                   }
                   HL_PostClick(main_panel, MAINPANEL_ON);
               })
            .then("their frames went out", [this, nodes] { return peer.received().size() == 5 * nodes.size(); },
                  [this, before] {
                      for (int n = 1; n <= 200; ++n) setValue(n, (*before)[static_cast<size_t>(n - 1)]);
                      peer.forget();
                  });
    }
    int run(Script &s, std::vector<std::string> args = {}) {
        s.start(60);
        args.insert(args.begin(), "vantor");
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = vantor_main(static_cast<int>(args.size()), argv.data());
        EXPECT_TRUE(s.finished());
        return rc;
    }

    // The port selector's label of the test's link: the link when it fits a
    // device name, else the terminal's name.
    std::string label() const { return labelOf(link); }
    static std::string labelOf(const std::string &path) {
        if (path.size() < sizeof devicename) return path;
        char real[4096] = "";
        return realpath(path.c_str(), real) ? real : path;
    }

    PtyPeer peer;
    std::string link;
    // Settings of every run, the network addresses used, and the links the
    // port list offers go to folders of the test's own (tests run side by
    // side).
    TempDir config, runtime, state;
    EnvVar configHome{"XDG_CONFIG_HOME", config.path().c_str()};
    EnvVar runtimeDir{"XDG_RUNTIME_DIR", runtime.path().c_str()};
    EnvVar stateHome{"XDG_STATE_HOME", state.path().c_str()};
};

}  // namespace vqtest
