// The status line in an 80x24 terminal (tmux), the port behind a path of 60
// characters: the path is cut in its middle, and the port's settings, the
// time of the last reply, the counts and the last error all stay in sight
// on the line's two rows.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "ptypeer.hpp"
#include "testutil.hpp"
#include "tmux.hpp"

namespace {

const std::string kBin = VQ_BIN_DIR;

TEST(ConsoleStatusRows, WholeAt80ColumnsWithALongPortPath) {
    if (!vqtest::Tmux::available()) GTEST_SKIP() << "tmux is not installed";
    vqtest::TempDir dir;
    vqtest::PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    std::string link = dir.path() + "/";
    ASSERT_LT(link.size(), 50u);
    link += std::string(60 - link.size() - 4, 'p') + "-end";
    ASSERT_EQ(link.size(), 60u);
    ASSERT_EQ(symlink(peer.path().c_str(), link.c_str()), 0);
    // No message per reply: nothing covers the screen.
    ASSERT_EQ(mkdir(dir.file("vantor").c_str(), 0700), 0);
    dir.write("vantor/vantor.ini", "[console]\nreply_popups = 0\n");
    std::string d = dir.path();
    dir.write("run.sh", "env -u DISPLAY -u WAYLAND_DISPLAY -u VQ_HEADLESS -u VQ_BACKEND TMPDIR=" + d +
                            " XDG_RUNTIME_DIR=" + d + " XDG_CONFIG_HOME=" + d + " " + kBin + "/vantor --port " + link +
                            "\necho \"vantor ended: $?\"\nexec cat\n");
    vqtest::Tmux tmux;
    ASSERT_TRUE(tmux.start("sh " + dir.file("run.sh"), 80, 24));
    ASSERT_TRUE(tmux.waitForText("last reply none")) << tmux.screen();
    peer.send("0052\r");
    ASSERT_TRUE(tmux.waitFor([&](const std::string &) { return tmux.row(22).find("last reply none") == std::string::npos; }))
        << tmux.screen();
    std::string first = tmux.row(22);
    EXPECT_EQ(first.rfind("Status " + link.substr(0, 12), 0), 0u) << first;
    EXPECT_NE(first.find("...pppp"), std::string::npos) << first;
    EXPECT_NE(first.find("ppp-end port "), std::string::npos) << first;
    EXPECT_NE(first.find(", 9600 8N1 | last reply "), std::string::npos) << first;
    // The time of the reply, whole: hours to milliseconds.
    size_t at = first.find("last reply ");
    EXPECT_GE(first.size(), at + 11 + 12) << first;

    // The device goes: the wait is on the first row in place of the port,
    // the loss the last error on the second, both whole.
    peer.hangUp();
    ASSERT_TRUE(tmux.waitFor([&](const std::string &) { return tmux.row(23).find("last error: ") != std::string::npos; }))
        << tmux.screen();
    EXPECT_EQ(tmux.row(22).rfind("Status device gone; waiting for it | last reply ", 0), 0u) << tmux.screen();
    std::string second = tmux.row(23);
    second.erase(second.find_last_not_of(' ') + 1);
    EXPECT_EQ(second, "on 1, off 0, third 0, not heard from 199, no reply 0 | last error: device gone") << tmux.screen();
    tmux.key("q");
    EXPECT_TRUE(tmux.waitForText("vantor ended: 0")) << tmux.screen();
    unlink(link.c_str());
}

}  // namespace
