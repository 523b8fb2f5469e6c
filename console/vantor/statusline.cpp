/*
 * Keeps the text of the main panel's two status rows and of the window title, and writes them out
 * on request. The setters only store values in file-wide variables; nothing reaches the screen
 * until show posts a deferred draw or showNow draws directly. Drawing builds the three texts
 * afresh and compares them with those last written, so unchanged ones cost no panel call. setPlace
 * must name the panel first, as drawing does nothing while it is negative.
 */
#include "statusline.hpp"

#include <cstdio>

#include "protocol.hpp"
#include "rte.h"
#include "trafficlog.hpp"

namespace vantor::status {

namespace {

int g_panel = -1, g_control = -1, g_second = -1;
int g_missing = 0;
std::string g_port, g_portSettings, g_lastReply, g_error, g_waiting;
bool g_replyArrived = false;  // since the last drawing: its time is formatted then
double g_replyAt = -1;        // when it came, seconds since the epoch
// -1 means not heard from. Static storage starts at 0, which is a real state, so reset must run
// before the first nodeState or g_count[0] would drop to -1.
signed char g_state[kNodeCount];
int g_count[3];  // nodes heard from, by state
std::string g_shown, g_shown2, g_title;
bool g_drawPosted = false;

void draw(void *) {
    // Cleared before anything else, so that a later show can post again even when there is no
    // panel.
    g_drawPosted = false;
    if (g_panel < 0) return;
    if (g_replyArrived) {
        // The time of day of the log's stamp: when the reply came.
        std::string stamp = trafficlog::timestamp(g_replyAt);
        // Without a space in the stamp, find gives npos, and npos + 1 wraps to 0: the whole stamp
        // is kept.
        g_lastReply = stamp.substr(stamp.find(' ') + 1);
        g_replyArrived = false;
    }
    int heard = g_count[0] + g_count[1] + g_count[2];
    char nodes[128];
    std::snprintf(nodes, sizeof nodes, "on %d, off %d, third %d, not heard from %d, no reply %d", g_count[1],
                  g_count[0], g_count[2], kNodeCount - heard, g_missing);
    std::string first = (g_port.empty() ? (g_waiting.empty() ? std::string("no port open") : g_waiting)
                                        : cutInMiddle(g_port, kLongestPath) + " " + g_portSettings) +
                        " | last reply " + (g_lastReply.empty() ? std::string("none") : g_lastReply);
    std::string second = nodes;
    if (!g_error.empty()) second += " | last error: " + g_error;
    if (first != g_shown) {
        g_shown = first;
        SetCtrlVal(g_panel, g_control, first.c_str());
    }
    if (second != g_shown2 && g_second >= 0) {
        g_shown2 = second;
        SetCtrlVal(g_panel, g_second, second.c_str());
    }
    std::string title = g_port.empty() ? std::string("Vantor") : "Vantor - " + g_port;
    if (title != g_title) {
        g_title = title;
        SetPanelAttribute(g_panel, ATTR_TITLE, title.c_str());
    }
}

}  // namespace

void setPlace(int panel, int statusControl, int secondRow) {
    g_panel = panel;
    g_control = statusControl;
    g_second = secondRow;
    g_drawPosted = false;
    // Forgetting the texts last written makes the next draw fill the new controls.
    g_shown.clear();
    g_shown2.clear();
    g_title.clear();
}

void reset() {
    g_port.clear();
    g_portSettings.clear();
    g_waiting.clear();
    g_lastReply.clear();
    g_error.clear();
    g_replyArrived = false;
    for (signed char &s : g_state) s = -1;
    g_count[0] = g_count[1] = g_count[2] = 0;
    g_missing = 0;
}

void setMissing(int count) { g_missing = count; }

std::string cutInMiddle(const std::string &path, size_t longest) {
    static const std::string kCut = "...";
    // A limit of 3 or less leaves no room beside the dots, so the path is returned whole. With 28,
    // 25 characters are kept: 12 from the head, 13 from the tail.
    if (path.size() <= longest || longest <= kCut.size()) return path;
    size_t kept = longest - kCut.size();
    // The end names the device; it keeps the larger half.
    size_t head = kept / 2, tail = kept - head;
    return path.substr(0, head) + kCut + path.substr(path.size() - tail);
}

void setPort(const std::string &path, const std::string &settings) {
    g_port = path;
    g_portSettings = settings;
    // Also happens for an empty path, so setWaiting has to come after the setPort that reports a
    // closed port.
    g_waiting.clear();
}

void setWaiting(const std::string &what) { g_waiting = what; }

void nodeState(int number, int state) {
    if (!isNode(number) || state < 0 || state > 2) return;
    signed char &s = g_state[number - 1];
    // The node leaves its former count first, so a repeated reply does not count it twice.
    if (s >= 0) --g_count[s];
    s = static_cast<signed char>(state);
    ++g_count[state];
}

void replyReceived(double epochSeconds) {
    g_replyArrived = true;
    g_replyAt = epochSeconds;
}

void error(const std::string &text) { g_error = text; }

const std::string &lastError() { return g_error; }

void show() {
    if (g_panel < 0 || g_drawPosted) return;
    // If posting fails the flag stays false, and the next show tries again.
    g_drawPosted = PostDeferredCall(draw, nullptr) == 0;
}

void showNow() { draw(nullptr); }

}  // namespace vantor::status
