#include "trafficlog.hpp"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>

#include "rte.h"

namespace vantor::trafficlog {

namespace {

int g_fd = -1;
std::string g_file;
int g_panel = -1, g_control = -1;
// The pane's lines; it is rebuilt from these when it has grown a good deal
// past its bound, so that trimming costs little per line.
std::deque<std::string> g_lines;
int g_paneCount = 0;
constexpr int kSlack = 200;

void toPane(const std::string &line) {
    g_lines.push_back(line);
    while (g_lines.size() > static_cast<size_t>(kPaneLines)) g_lines.pop_front();
    if (g_panel < 0) return;
    if (g_paneCount + 1 > kPaneLines + kSlack) {
        std::string all;
        for (const std::string &l : g_lines) all += l + "\n";
        ResetTextBox(g_panel, g_control, all.c_str());
        g_paneCount = static_cast<int>(g_lines.size());
    } else {
        SetCtrlVal(g_panel, g_control, (line + "\n").c_str());
        ++g_paneCount;
    }
}

void toFile(const std::string &line) {
    if (g_fd < 0) return;
    std::string out = line + "\n";
    // One write per line, appended: what was logged is in the file even if
    // the program is killed the next moment.
    ssize_t n;
    do n = ::write(g_fd, out.data(), out.size());
    while (n < 0 && errno == EINTR);
}

}  // namespace

bool setFile(const std::string &path, std::string &why) {
    if (g_fd >= 0) ::close(g_fd);
    g_fd = -1;
    g_file.clear();
    if (path.empty()) return true;
    g_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (g_fd < 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    g_file = path;
    return true;
}

const std::string &file() { return g_file; }

void setPane(int panel, int control) {
    g_panel = panel;
    g_control = control;
    g_paneCount = 0;
    g_lines.clear();
    if (panel >= 0) ResetTextBox(panel, control, "");
}

std::string timestamp() {
    // The date and time of day are formatted once a second: a busy line
    // logs thousands of lines in one.
    static time_t second = -1;
    static std::string formatted;
    timeval tv{};
    gettimeofday(&tv, nullptr);
    if (tv.tv_sec != second) {
        tm local{};
        localtime_r(&tv.tv_sec, &local);
        char text[32];
        formatted.assign(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local));
        second = tv.tv_sec;
    }
    int ms = static_cast<int>(tv.tv_usec / 1000);
    char frac[5] = {'.', static_cast<char>('0' + ms / 100), static_cast<char>('0' + ms / 10 % 10),
                    static_cast<char>('0' + ms % 10), 0};
    return formatted + frac;
}

void line(const std::string &text) {
    std::string l = timestamp() + " " + text;
    toPane(l);
    toFile(l);
}

}  // namespace vantor::trafficlog
