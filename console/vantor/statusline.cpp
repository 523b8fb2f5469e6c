#include "statusline.hpp"

#include <cstdio>

#include "protocol.hpp"
#include "rte.h"
#include "trafficlog.hpp"

namespace vantor::status {

namespace {

int g_panel = -1, g_control = -1;
std::string g_port, g_portSettings, g_lastReply, g_error;
bool g_replyArrived = false;  // since the last drawing: its time is taken then
signed char g_state[kNodeCount];
int g_count[3];  // nodes heard from, by state
std::string g_shown, g_title;
bool g_drawPosted = false;

void draw(void *) {
    g_drawPosted = false;
    if (g_panel < 0) return;
    if (g_replyArrived) {
        // The time of day of the log's stamp.
        std::string stamp = trafficlog::timestamp();
        g_lastReply = stamp.substr(stamp.find(' ') + 1);
        g_replyArrived = false;
    }
    int heard = g_count[0] + g_count[1] + g_count[2];
    char nodes[96];
    std::snprintf(nodes, sizeof nodes, "on %d, off %d, third %d, not heard from %d", g_count[1], g_count[0],
                  g_count[2], kNodeCount - heard);
    std::string line = (g_port.empty() ? std::string("no port open") : g_port + " " + g_portSettings) + " | " + nodes +
                       " | last reply " + (g_lastReply.empty() ? std::string("none") : g_lastReply);
    if (!g_error.empty()) line += " | last error: " + g_error;
    if (line != g_shown) {
        g_shown = line;
        SetCtrlVal(g_panel, g_control, line.c_str());
    }
    std::string title = g_port.empty() ? std::string("Vantor") : "Vantor - " + g_port;
    if (title != g_title) {
        g_title = title;
        SetPanelAttribute(g_panel, ATTR_TITLE, title.c_str());
    }
}

}  // namespace

void setPlace(int panel, int statusControl) {
    g_panel = panel;
    g_control = statusControl;
    g_drawPosted = false;
    g_shown.clear();
    g_title.clear();
}

void reset() {
    g_port.clear();
    g_portSettings.clear();
    g_lastReply.clear();
    g_error.clear();
    g_replyArrived = false;
    for (signed char &s : g_state) s = -1;
    g_count[0] = g_count[1] = g_count[2] = 0;
}

void setPort(const std::string &path, const std::string &settings) {
    g_port = path;
    g_portSettings = settings;
}

void nodeState(int number, int state) {
    if (!isNode(number) || state < 0 || state > 2) return;
    signed char &s = g_state[number - 1];
    if (s >= 0) --g_count[s];
    s = static_cast<signed char>(state);
    ++g_count[state];
}

void replyReceived() { g_replyArrived = true; }

void error(const std::string &text) { g_error = text; }

const std::string &lastError() { return g_error; }

void show() {
    if (g_panel < 0 || g_drawPosted) return;
    g_drawPosted = PostDeferredCall(draw, nullptr) == 0;
}

}  // namespace vantor::status
