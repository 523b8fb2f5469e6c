#include "session.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "Vantor.h"
#include "layout.hpp"
#include "portchoice.hpp"
#include "rs232.h"
#include "settings.hpp"
#include "statusline.hpp"
#include "trafficlog.hpp"

namespace vantor::session {

namespace {

std::string g_configPath;
settings::Settings g_saved;        // as read at start and written since
bool g_settingsLoaded = false;     // the popup shows them at its first opening
bool g_openedOnce = false;         // the settings file may be written
bool g_replyPopups = true;
bool g_waiting = false;            // the device went away: reopen it when it is back
std::string g_waitFailure;         // the last failure of a reopening, logged once
std::string g_lastSent;            // the last frame written

std::string reason() {
    char text[512] = "";
    GetRS232ErrorReason(text, sizeof text);
    return text;
}

std::string errorText(int code) { return "error " + std::to_string(code) + ": " + reason(); }

void log(const std::string &text) { trafficlog::line(text); }

void showError(const std::string &text) {
    status::error(text);
    status::show();
}

std::string portSettings() {
    static const char parities[] = "NOEMS";
    char text[96];
    std::snprintf(text, sizeof text, "port %d, %d %d%c%d", comport, baudrate, databits,
                  parity >= 0 && parity <= 4 ? parities[parity] : '?', stopbits);
    return text;
}

settings::Settings current() {
    settings::Settings s = g_saved;
    s.device = portchoice::chosen();
    s.number = comport;
    s.baud = baudrate;
    s.parity = parity;
    s.dataBits = databits;
    s.stopBits = stopbits;
    s.inputQueue = inputq;
    s.outputQueue = outputq;
    s.ctsMode = ctsmode ? 1 : 0;
    s.xMode = xmode ? 1 : 0;
    s.timeout = timeout;
    s.replyPopups = g_replyPopups ? 1 : 0;
    return s;
}

void save() {
    settings::Settings s = current();
    std::string why;
    if (settings::save(g_configPath, s, why)) {
        g_saved = s;
    } else {
        std::fprintf(stderr, "vantor: settings not saved: %s\n", why.c_str());
        log("settings not saved: " + why);
    }
}

void useSettings(const settings::Settings &s) {
    comport = s.number;
    baudrate = s.baud;
    parity = s.parity;
    databits = s.dataBits;
    stopbits = s.stopBits;
    inputq = s.inputQueue;
    outputq = s.outputQueue;
    ctsmode = s.ctsMode;
    xmode = s.xMode;
    timeout = s.timeout;
    std::snprintf(devicename, sizeof devicename, "%s", portchoice::labelFor(s.device).c_str());
    portchoice::setChosen(s.device);
    g_replyPopups = s.replyPopups != 0;
}

// The open sequence of the popup's commit, for a device chosen without
// the popup: 0 or the error, which is left in RS232Error.
int openChosen() {
    RS232Error = OpenComConfig(comport, portchoice::chosen().c_str(), baudrate, parity, databits, stopbits, inputq,
                               outputq);
    if (RS232Error != 0) return RS232Error;
    port_open = 1;
    InstallComCallback(comport, LWRS_RXFLAG, 0, 13, ComPort_CallbackFunction, 0);
    SetXMode(comport, xmode);
    SetCTSMode(comport, ctsmode);
    SetComTime(comport, timeout);
    EnablePanelControls(0);
    State_Control(main_panel, MAINPANEL_MODE, EVENT_COMMIT, 0, 0, 0);
    return 0;
}

// The device of the open port went away: the port closes and the console
// waits for the device to come back.
void deviceLost(const std::string &why) {
    CloseCom(comport);
    port_open = 0;
    EnablePanelControls(1);
    g_waiting = true;
    g_waitFailure.clear();
    log("port closed: " + why + "; waiting for " + portchoice::chosen() + " to come back");
    status::setPort("", "");
    showError(why);
}

bool devicePresent(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

void tryReopen() {
    const std::string &path = portchoice::chosen();
    if (path.empty() || !devicePresent(path)) return;
    if (openChosen() == 0) {
        g_waiting = false;
        log("reopened " + path + " (" + portSettings() + ")");
        status::setPort(path, portSettings());
        status::show();
        return;
    }
    std::string failure = errorText(RS232Error);
    if (failure != g_waitFailure) {
        g_waitFailure = failure;
        log("reopening " + path + " failed: " + failure);
        showError(failure);
    }
}

}  // namespace

void start(const Options &o) {
    layout::makeSizable(main_panel);
    trafficlog::setPane(main_panel, MAINPANEL_LOG);
    status::setPlace(main_panel, MAINPANEL_STATUS);
    status::reset();
    g_settingsLoaded = g_openedOnce = g_waiting = false;
    g_lastSent.clear();
    g_configPath = o.config.empty() ? settings::defaultPath() : o.config;
    g_saved = settings::Settings{};
    std::string why;
    std::string damaged;
    switch (settings::load(g_configPath, g_saved, why)) {
    case settings::Loaded::Yes:
        useSettings(g_saved);
        g_settingsLoaded = true;
        config_flag = 1;
        break;
    case settings::Loaded::Damaged:
        damaged = "settings not used: " + why + "; the defaults are used until a port opens";
        std::fprintf(stderr, "vantor: %s\n", damaged.c_str());
        g_replyPopups = true;
        break;
    case settings::Loaded::Missing:
        g_replyPopups = true;
        break;
    }
    SetCtrlVal(main_panel, MAINPANEL_REPLYPOPUPS, g_replyPopups ? 1 : 0);
    std::string logFile = o.log.empty() ? g_saved.logFile : o.log;
    std::string logFailure;
    if (!trafficlog::setFile(logFile, logFailure)) {
        logFailure = "no log file: " + logFailure;
        std::fprintf(stderr, "vantor: %s\n", logFailure.c_str());
    }
    log("started" + (trafficlog::file().empty() ? std::string() : ", logging to " + trafficlog::file()));
    if (!damaged.empty()) log(damaged);
    if (!logFailure.empty()) log(logFailure);
    status::show();
    if (o.port.empty()) return;

    // As if chosen in the popup: its values where nothing was saved.
    if (!g_settingsLoaded) useSettings(settings::Settings{});
    portchoice::setChosen(o.port);
    std::snprintf(devicename, sizeof devicename, "%s", portchoice::labelFor(o.port).c_str());
    if (o.baud > 0) baudrate = o.baud;
    config_flag = 1;
    if (openChosen() == 0) {
        opened();
    } else {
        DisplayRS232Error();
        EnablePanelControls(1);
        openFailed();
    }
}

void end() {
    if (port_open == 1) log("port closed at the end");
    std::string ignored;
    trafficlog::setFile("", ignored);
}

void popupShown(int configPanel) {
    g_waiting = false;
    portchoice::popupShown(configPanel, [](int panel, int event, void *, int, int) {
        if (event != EVENT_CLOSE) return 0;
        // What the popup showed counts as read, as after a commit: the next
        // opening shows it again, never the zeros of settings not yet read.
        GetConfigParms();
        DiscardPanel(panel);
        EnablePanelControls(1);
        log("port popup cancelled: no port opened");
        status::setPort("", "");
        status::show();
        return 0;
    });
    if (g_settingsLoaded) {
        // The saved time limit, once: later openings show the resource's.
        SetCtrlVal(configPanel, CFGPANEL_TIMEOUT, timeout);
        g_settingsLoaded = false;
    }
}

void closed(const char *why) {
    log(std::string("port closed ") + why);
    status::setPort("", "");
    status::show();
}

const char *deviceToOpen(int portIndex, const char *label) { return portchoice::committed(portIndex, label); }

void opened() {
    g_waiting = false;
    g_openedOnce = true;
    log("opened " + portchoice::chosen() + " (" + portSettings() + ")");
    status::setPort(portchoice::chosen(), portSettings());
    status::error("");
    status::show();
    save();
}

void openFailed() {
    std::string failure = errorText(RS232Error);
    log("opening " + portchoice::chosen() + " failed: " + failure);
    status::setPort("", "");
    showError(failure);
}

void frameWritten(const char *frame, int result) {
    std::string text(frame, 4);
    if (result == 5) {
        g_lastSent = frame;
        static const char *const commands[] = {"", "", "on", "off"};
        int digit = frame[3] - '0';
        log("sent " + text.substr(0, 3) + " " + (digit == 2 || digit == 3 ? commands[digit] : "?") + " (" + text +
            "<CR>)");
        return;
    }
    // Only frames that went out stay shown as sent.
    SetCtrlVal(main_panel, MAINPANEL_SENT, g_lastSent.c_str());
    std::string failure = errorText(result);
    log("not sent " + text + ": " + failure);
    showError(failure);
}

namespace {
// What a reply's state digit did to node `number`, as the log says it; the
// status line's counts follow the node's new state.
std::string applied(int number, int digit) {
    static const char *const effect[] = {"nothing", "nothing", "on", "off", "third state", "unmarked"};
    std::string what = digit >= 0 && digit <= 5 ? effect[digit] : "nothing";
    if (number < 1 || number > 200) what = "nothing (no such node)";
    static const int states[] = {-1, -1, 1, 0, 2, -1};
    if (digit >= 0 && digit <= 5 && states[digit] >= 0) status::nodeState(number, states[digit]);
    return "node " + std::to_string(number) + " " + what;
}
}  // namespace

void reply(const char *line, int number, int digit) {
    log(std::string("received ") + line + ": " + applied(number, digit));
    status::replyReceived();
    status::show();
}

void typedReply(const char *line, int number, int digit) {
    log(std::string("typed ") + line + ": " + applied(number, digit));
    status::show();
}

void notReply(const char *line) { log(std::string("received ") + line + ": not a reply"); }

void readFailed(int code) {
    std::string failure = errorText(code);
    log("reading failed: " + failure);
    showError(failure);
}

bool replyPopups() { return g_replyPopups; }

}  // namespace vantor::session

using namespace vantor::session;

// The watch timer: closes the port whose device is gone (found so by a read,
// a write or the loop; the command under way finishes first, with the
// messages it gives for the error), and reopens the device when its path
// is back.
extern "C" int PortWatch(int panel, int control, int event, void *callbackData, int eventData1, int eventData2) {
    (void)panel; (void)control; (void)callbackData; (void)eventData1; (void)eventData2;
    if (event != EVENT_TIMER_TICK) return 0;
    if (port_open == 1 && ComDeviceGone(comport) == 1) {
        char why[512] = "";
        // The reason the loop noted for the port: a call that finds the
        // device gone gives it (writing nothing takes nothing from the queues).
        ComWrt(comport, "", 0);
        GetRS232ErrorReason(why, sizeof why);
        deviceLost(why);
    } else if (g_waiting && port_open == 0) {
        tryReopen();
    }
    return 0;
}

// The check box "Message for every reply".
extern "C" int ReplyPopupsChanged(int panel, int control, int event, void *callbackData, int eventData1,
                                  int eventData2) {
    (void)callbackData; (void)eventData1; (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    int on = 1;
    GetCtrlVal(panel, control, &on);
    g_replyPopups = on != 0;
    log(std::string("message for every reply: ") + (g_replyPopups ? "on" : "off"));
    if (g_openedOnce) save();
    return 0;
}
