#include "statusline.hpp"

#include <cstdio>

#include "rte.h"
#include "trafficlog.hpp"

namespace vantor::status {

namespace {

int g_panel = -1, g_control = -1;
std::string g_port, g_portSettings, g_lastReply, g_error;
signed char g_state[200];
int g_count[3];  // nodes heard from, by state
std::string g_shown, g_title;

}  // namespace

void setPlace(int panel, int statusControl) {
    g_panel = panel;
    g_control = statusControl;
    g_shown.clear();
    g_title.clear();
}

void reset() {
    g_port.clear();
    g_portSettings.clear();
    g_lastReply.clear();
    g_error.clear();
    for (signed char &s : g_state) s = -1;
    g_count[0] = g_count[1] = g_count[2] = 0;
}

void setPort(const std::string &path, const std::string &settings) {
    g_port = path;
    g_portSettings = settings;
}

void nodeState(int number, int state) {
    if (number < 1 || number > 200 || state < 0 || state > 2) return;
    signed char &s = g_state[number - 1];
    if (s >= 0) --g_count[s];
    s = static_cast<signed char>(state);
    ++g_count[state];
}

void replyReceived() {
    // The time of day of the log's stamp.
    std::string stamp = trafficlog::timestamp();
    g_lastReply = stamp.substr(stamp.find(' ') + 1);
}

void error(const std::string &text) { g_error = text; }

void show() {
    if (g_panel < 0) return;
    int heard = g_count[0] + g_count[1] + g_count[2];
    char nodes[96];
    std::snprintf(nodes, sizeof nodes, "on %d, off %d, third %d, not heard from %d", g_count[1], g_count[0],
                  g_count[2], 200 - heard);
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

}  // namespace vantor::status
