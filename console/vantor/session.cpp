#include "session.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Vantor_uir.h"
#include "addresses.hpp"
#include "layout.hpp"
#include "portchoice.hpp"
#include "rs232.h"
#include "settings.hpp"
#include "statusline.hpp"
#include "text.hpp"
#include "trafficlog.hpp"

namespace vantor::session {

namespace {

console::Core g_core;
std::string g_configPath;
settings::Settings g_saved;                       // as read at start and written since
std::optional<settings::Settings> g_popupShows;  // until the first commit: the saved settings
bool g_unshownCommit = false;                     // the commit of the command line's port
bool g_openedOnce = false;                        // the settings file may be written
bool g_replyPopups = true;
int g_messagesUp = 0;                             // messages of the console waiting for the operator
double g_arrivedEngine = -1, g_arrivedEpoch = -1;  // when the line being handled came
bool g_waiting = false;                           // the device went away: reopen it when it is back
bool g_closed = false;                            // closed by the console since it was last opened
std::string g_waitFailure;                        // the last failure of a reopening, logged once
std::string g_holder;  // the program the port goes through ("vantor, pid 4242"), when another holds it
std::string g_lastSent;                           // the last frame written
std::string g_logProblem;                         // the log file's failure on the status line
int g_droppedSeen = 0;                            // over-long lines the port dropped, told so far
std::string g_portAtStart;
int g_baudAtStart = 0;
bool g_waitingAtStart = false;  // the device to open at start is not there yet
int g_openAtStart = 0;          // the popup's "Open this port at start"

// Replies to this console's frames: the time by which each node that was
// sent a frame must answer (0: not waited for), the command it was sent,
// and the nodes that did not answer in time. A node stays missing until it
// replies, whatever is sent meanwhile.
constexpr double kNotWaiting = 0;
double g_deadline[kNodeCount];
double g_waitedFor[kNodeCount];  // the time limit each was given
int g_sentDigit[kNodeCount];     // the command digit of its latest frame
bool g_missing[kNodeCount];
int g_missingCount = 0;

// Text this program composed around parts from outside (paths, process and
// device names) that may hold control bytes.
std::string shown(const std::string &text) { return printable(text); }

std::string errorText(int code) {
    char reason[512] = "";
    GetRS232ErrorReason(reason, sizeof reason);
    return "error " + std::to_string(code) + ": " + shown(reason[0] ? reason : GetRS232ErrorString(code));
}

void log(const std::string &text) { trafficlog::line(text); }
// A line about what the port brought: stamped when it came.
void logArrived(const std::string &text) { trafficlog::line(text, g_arrivedEpoch); }

void missingChanged() {
    status::setMissing(g_missingCount);
    status::show();
}

// Node index i is missing or not; a missing node's picture is drawn so
// that it can be told apart without colour.
void setMissing(int i, bool missing) {
    if (g_missing[i] == missing) return;
    g_missing[i] = missing;
    g_missingCount += missing ? 1 : -1;
    SetCtrlAttribute(g_core.mainPanel, g_core.nodeControl(i + 1), ATTR_ATTENTION, missing ? 1 : 0);
}

void forgetReplies() {
    for (int i = 0; i < kNodeCount; ++i) {
        g_deadline[i] = kNotWaiting;
        g_sentDigit[i] = 0;
        setMissing(i, false);
    }
}

// Node index i gave no reply within its time limit: told once, and counted
// until its next reply.
void tellSilent(int i) {
    g_deadline[i] = kNotWaiting;
    char line[64];
    std::snprintf(line, sizeof line, "node %03d: no reply in %g s", i + 1, g_waitedFor[i]);
    log(line);
    setMissing(i, true);
}

// A reply from `node` came at `arrived` (the engine's clock): it is no
// longer waited for, nor missing. One that came after its time limit was
// too late, whenever it is handled: the node was silent within the limit.
void heardFrom(int node, double arrived) {
    if (!isNode(node)) return;
    int i = node - 1;
    if (g_deadline[i] != kNotWaiting && arrived > g_deadline[i]) tellSilent(i);
    g_deadline[i] = kNotWaiting;
    if (g_missing[i]) setMissing(i, false);
    missingChanged();
}

bool g_checkPosted = false;

// The nodes whose time is up become missing, each told once. Run once the
// loop has handled what is waiting, never while a message of the console is
// up: the lines that came meanwhile wait in the port's queue until it
// closes, and a reply among them that came in time is not missing.
void checkDeadlines(void *) {
    g_checkPosted = false;
    if (g_messagesUp > 0) return;
    double now = Timer();
    bool changed = false;
    for (int i = 0; i < kNodeCount; ++i) {
        if (g_deadline[i] == kNotWaiting || now < g_deadline[i]) continue;
        tellSilent(i);
        changed = true;
    }
    if (changed) missingChanged();
}
void showError(const std::string &text) {
    status::error(text);
    status::show();
}

void warn(const std::string &text) {
    std::fprintf(stderr, "vantor: %s\n", text.c_str());
    log(text);
}

std::string portSettings() {
    static const char parities[] = "NOEMS";
    console::PortView p = g_core.port();
    char text[96];
    std::snprintf(text, sizeof text, "port %d, %d %d%c%d", p.number, p.baud, p.dataBits,
                  p.parity >= 0 && p.parity <= 4 ? parities[p.parity] : '?', p.stopBits);
    return text;
}

std::string chosenShown() { return shown(portchoice::chosen()); }

void save(const settings::Settings &s) {
    std::string why;
    if (settings::save(g_configPath, s, why)) g_saved = s;
    else warn("settings not saved: " + shown(why));
}

// The close box and Escape of the port popup.
int popupClosed(int panel, int event, void *, int, int) {
    if (event != EVENT_CLOSE) return 0;
    // What it showed counts as read: the next popup shows it again.
    if (g_popupShows) {
        settings::fromPopup(panel, *g_popupShows);
        settings::fromPopupOpened(panel, *g_popupShows);
    }
    GetCtrlVal(panel, CFGPANEL_OPENATSTART, &g_openAtStart);
    g_core.popupCancelled(panel);
    log("port popup cancelled: no port opened");
    status::setPort("", "");
    status::show();
    return 0;
}

// The device of the open port went away (or the connection to its server
// was lost): the port closes and the console waits for it to come back.
// What the operator reads says so, and asks nothing of the operator: the
// port is closed already. The log and its pane keep the whole sentence; the
// status line, whole at 80 columns, a short form: the wait on its first row
// in place of "no port open", the loss as the last error.
bool onBroker(const std::string &path) {
    addresses::Kind kind = addresses::kindOf(path);
    return kind == addresses::Kind::Mqtt || kind == addresses::Kind::Mqtts;
}

std::string lossShort() {
    const std::string &path = portchoice::chosen();
    return onBroker(path) ? "gateway gone" : addresses::isAddress(path) ? "connection lost" : "device gone";
}

void deviceLost() {
    // A call on the gone port gives the reason it went: a gateway's bridge
    // says why.
    char reason[512] = "";
    if (onBroker(portchoice::chosen()) && FlushOutQ(g_core.port().number) < 0)
        GetRS232ErrorReason(reason, sizeof reason);
    g_core.portLost();
    g_waiting = true;
    g_waitFailure.clear();
    bool address = addresses::isAddress(portchoice::chosen());
    if (!g_holder.empty()) {
        log("The program that held the port " + chosenShown() + ", " + g_holder +
            ", let it go; the port is closed and the console waits to open it itself.");
        g_holder.clear();
        status::setPort("", "");
        status::setWaiting("holder gone; waiting for the port");
        showError("holder gone");
        return;
    }
    if (onBroker(portchoice::chosen())) {
        std::string why = shown(reason);
        if (std::string head = chosenShown() + ": "; why.rfind(head, 0) == 0) why.erase(0, head.size());
        log("The gateway " + chosenShown() + " is gone (" + why +
            "); the port is closed and the console waits for its bridge to announce it online.");
        status::setPort("", "");
        status::setWaiting("gateway gone; waiting for its bridge");
        showError(lossShort());
        return;
    }
    std::string text = address ? "The connection to the gateway's server " + chosenShown() +
                                     " is lost; the port is closed and the console waits for the server to take "
                                     "connections again."
                               : "The gateway's device " + chosenShown() +
                                     " is gone (unplugged or hung up); the port is closed and the console waits "
                                     "for the device to come back.";
    log(text);
    status::setPort("", "");
    status::setWaiting(address ? "connection lost; waiting for the server" : "device gone; waiting for it");
    showError(lossShort());
}

bool devicePresent(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Whether opening the port may be tried now: a device is there, or the
// serial layer's pause after a failed connect to an address has passed
// (it paces the tries so that a server that returns is reached within a
// second).
bool portReady(const std::string &path) {
    if (addresses::isAddress(path)) return ComPortReady(path.c_str()) == 1;
    return devicePresent(path);
}

// An address that opened is offered in the next popups and listings.
void rememberAddress(const std::string &port) {
    std::string why;
    if (!addresses::remember(addresses::defaultPath(), port, why)) warn("address not kept: " + shown(why));
}

// What the line holds when the port opens came before it: a reply to a
// frame of an earlier run would otherwise pass for news. It goes, counted.
void discardWaiting() {
    int number = g_core.port().number;
    if (int waiting = GetInQLen(number); waiting > 0) {
        FlushInQ(number);
        log(std::to_string(waiting) + (waiting == 1 ? " byte" : " bytes") + " waiting at the open discarded");
    }
}

// How a frame that went out is logged: "001 on (0012<CR>)".
std::string frameText(const std::string &frame) {
    int digit = frame[3] - '0';
    const char *command = digit == kCommandOn ? "on" : digit == kCommandOff ? "off" : "?";
    return frame.substr(0, 3) + " " + command + " (" + frame + "<CR>)";
}

// A line another program of the user sent through the port this console
// holds: logged as sent, with who sent it.
void sharedLineSent(int, const char *line, int count, const char *sender, void *) {
    std::string text(line, static_cast<size_t>(count > 0 ? count : 0));
    if (!text.empty() && text.back() == kLineEnd) text.pop_back();
    int node = 0, digit = 0;
    bool frame = text.size() == 4 && parseReply(text.c_str(), node, digit) && isNode(node);
    log("sent " + (frame ? frameText(text) : "\"" + visible(text) + "\"") + ", sent by " + printable(sender));
}

// The port is the console's own, served to the user's other programs, or
// it goes through another program that holds it: the log says which.
void noteSharing() {
    int number = g_core.port().number;
    char holder[256] = "";
    if (GetComHolder(number, holder, sizeof holder) == 1) {
        g_holder = printable(holder);
        log("the port is held by " + g_holder + "; the console shares it through that program");
    } else {
        g_holder.clear();
        InstallComShareCallback(number, sharedLineSent, nullptr);
    }
}

// The port has just opened: what waited on it goes, and the log says whose
// it is.
void portTaken() {
    g_closed = false;
    discardWaiting();
    noteSharing();
}

void tryReopen() {
    const std::string &path = portchoice::chosen();
    if (path.empty() || !portReady(path)) return;
    if (int code = g_core.reopen(path.c_str()); code != 0) {
        std::string failure = errorText(code);
        if (failure != g_waitFailure) {
            g_waitFailure = failure;
            log("reopening " + chosenShown() + " failed: " + failure);
            showError(failure);
        }
        return;
    }
    g_waiting = false;
    g_droppedSeen = 0;
    log("reopened " + chosenShown() + " (" + portSettings() + ")");
    // The loss and the failed tries are over; another error stays.
    if (const std::string &last = status::lastError(); last == g_waitFailure || last == lossShort() || last == "holder gone")
        status::error("");
    portTaken();
    status::setPort(chosenShown(), portSettings());
    status::show();
}

// Lines longer than the input queue are dropped by the port, whole: the
// operator hears of each.
void tellDroppedLines(const console::PortView &port) {
    int dropped = ComDroppedLines(port.number);
    if (dropped <= g_droppedSeen) return;
    int more = dropped - g_droppedSeen;
    g_droppedSeen = dropped;
    // A gateway on a broker sends its lines whole: they are dropped when
    // nobody reads the port and the link's room is full, not for length.
    if (onBroker(portchoice::chosen()))
        log(std::to_string(more) + (more == 1 ? " line" : " lines") +
            " discarded: the input queue and the broker link were full");
    else
        log(std::to_string(more) + (more == 1 ? " line" : " lines") + " longer than the input queue (" +
            std::to_string(port.inputQueue) + " bytes) discarded");
}

void logProblem(const std::string &text, bool failing) {
    if (failing) {
        g_logProblem = text;
        showError(text);
    } else if (!g_logProblem.empty()) {
        if (status::lastError() == g_logProblem) showError("");
        g_logProblem.clear();
    }
}

}  // namespace

bool start(const console::Core &core, const Options &o) {
    g_core = core;
    std::vector<int> nodes;
    for (int node = 1; node <= kNodeCount; ++node) nodes.push_back(core.nodeControl(node));
    layout::makeSizable(core.mainPanel, nodes);
    trafficlog::setPane(core.mainPanel, MAINPANEL_LOG);
    trafficlog::setProblemListener(logProblem);
    status::setPlace(core.mainPanel, MAINPANEL_STATUS, MAINPANEL_STATUS2);
    status::reset();
    // Every node is drawn as not heard from until its first reply.
    for (int node = 1; node <= kNodeCount; ++node)
        SetCtrlAttribute(core.mainPanel, core.nodeControl(node), ATTR_VALUE_UNKNOWN, 1);
    forgetReplies();
    missingChanged();
    g_openedOnce = g_waiting = g_unshownCommit = g_waitingAtStart = g_closed = false;
    g_waitFailure.clear();
    g_droppedSeen = 0;
    g_checkPosted = false;
    g_messagesUp = 0;
    g_arrivedEngine = g_arrivedEpoch = -1;
    g_lastSent.clear();
    g_logProblem.clear();
    g_popupShows.reset();
    g_portAtStart = o.port;
    g_baudAtStart = o.baud;
    g_configPath = o.config.empty() ? settings::defaultPath() : o.config;
    settings::Reading reading = settings::read(g_configPath);
    g_saved = reading.values;
    if (reading.file == settings::Reading::File::Read) g_popupShows = g_saved;
    g_replyPopups = g_saved.replyPopups != 0;
    g_openAtStart = g_saved.openAtStart;
    portchoice::setBroker(g_saved.mqttUrl, g_saved.topicPrefix);
    // The popup selects the port opened last, whatever its kind, until
    // another is chosen.
    portchoice::setChosen(g_saved.device);
    SetCtrlVal(core.mainPanel, MAINPANEL_REPLYPOPUPS, g_replyPopups ? 1 : 0);

    std::string logFile = o.log.empty() ? g_saved.logFile : o.log;
    std::string logFailure;
    if (!trafficlog::setFile(logFile, logFailure)) logFailure = "no log file: " + shown(logFailure);
    log("started" + (trafficlog::file().empty() ? std::string() : ", logging to " + shown(trafficlog::file())));
    std::string file = reading.file == settings::Reading::File::Read ? shown(g_configPath) + ": " : "";
    for (const std::string &problem : reading.problems) warn("settings: " + file + shown(problem));
    if (!logFailure.empty()) warn(logFailure);
    status::show();
    if (!o.port.empty()) return true;
    if (!g_saved.openAtStart || g_saved.device.empty()) return false;
    // The port opened last, as --port would open it; when it is not there
    // the console waits for it as for a device unplugged. Only a connect
    // tells whether a server is there: an address is waited for by trying
    // it, quietly, as the serial layer paces the tries.
    g_portAtStart = g_saved.device;
    if (!addresses::isAddress(g_portAtStart) && portReady(g_portAtStart)) return true;
    portchoice::setChosen(g_portAtStart);
    g_waitingAtStart = true;
    log("waiting for " + chosenShown() + " to open it");
    return false;
}

void end() {
    // The quit closes the port and says so; the window's close box leaves
    // it to the end.
    if (g_core.port && g_core.port().open && !g_closed) log("port closed at the end");
    std::string ignored;
    trafficlog::setFile("", ignored);
    trafficlog::setProblemListener(nullptr);
    portchoice::end();
}

void popupShown(int configPanel) {
    if (g_waiting) {
        // The popup chooses the port now: the console waits no more.
        status::setPort("", "");
        status::show();
    }
    g_waiting = g_waitingAtStart = false;
    if (g_popupShows) settings::toPopup(configPanel, *g_popupShows, true);
    else SetCtrlVal(configPanel, CFGPANEL_OPENATSTART, g_openAtStart);
    portchoice::popupShown(configPanel, popupClosed);
}

void fillUnshownPopup(int configPanel) {
    // As if chosen in the popup: the saved settings (or the defaults), the
    // device and the speed of the command line.
    settings::Settings s = g_popupShows.value_or(g_saved);
    s.device = g_portAtStart;
    if (g_baudAtStart > 0) s.baud = g_baudAtStart;
    // The first popup the operator sees shows them as well.
    g_popupShows = s;
    g_unshownCommit = true;
    portchoice::setChosen(g_portAtStart);
    settings::toPopup(configPanel, s, true);
    portchoice::popupShown(configPanel, popupClosed);
}

void closed(const char *why) {
    g_closed = true;
    log(std::string("port closed ") + why);
    status::setPort("", "");
    status::show();
}

const char *deviceToOpen(int portIndex, const char *label) {
    // A popup the operator committed has read what it showed.
    if (!g_unshownCommit) g_popupShows.reset();
    g_unshownCommit = false;
    return portchoice::committed(portIndex, label);
}

void opened(int configPanel) {
    g_waiting = false;
    g_droppedSeen = 0;
    g_openedOnce = true;
    log("opened " + chosenShown() + " (" + portSettings() + ")");
    portTaken();
    status::setPort(chosenShown(), portSettings());
    status::error("");
    status::show();
    settings::Settings s = g_saved;
    settings::fromPopup(configPanel, s);
    settings::fromPopupOpened(configPanel, s);
    g_openAtStart = s.openAtStart;
    s.device = portchoice::chosen();
    s.replyPopups = g_replyPopups ? 1 : 0;
    save(s);
    rememberAddress(portchoice::chosen());
}

void openFailed(int configPanel, int code) {
    GetCtrlVal(configPanel, CFGPANEL_OPENATSTART, &g_openAtStart);
    std::string failure = errorText(code);
    log("opening " + chosenShown() + " failed: " + failure);
    status::setPort("", "");
    showError(failure);
}

std::vector<RetryFrame> retryFrames() {
    std::vector<RetryFrame> frames;
    for (int digit : {kCommandOn, kCommandOff}) {
        std::string list;
        size_t count = 0;
        for (int i = 0; i < kNodeCount; ++i) {
            if (!g_missing[i] || g_sentDigit[i] != digit) continue;
            frames.push_back({i + 1, digit});
            list += (list.empty() ? "" : ",") + std::to_string(i + 1);
            ++count;
        }
        if (count > 0)
            log("retry " + std::string(digit == kCommandOn ? "on" : "off") + " to " + std::to_string(count) +
                (count == 1 ? " node: " : " nodes: ") + list);
    }
    if (frames.empty()) log("retry: no node is without a reply");
    // Node 1 first, whatever its command.
    std::sort(frames.begin(), frames.end(), [](const RetryFrame &a, const RetryFrame &b) { return a.node < b.node; });
    return frames;
}

bool replyAwaited(int number) {
    if (!isNode(number)) return false;
    int i = number - 1;
    return g_deadline[i] != kNotWaiting || g_missing[i];
}

void nodesMarked(const char *list, int count) {
    log("nodes " + visible(list) + ": " + std::to_string(count) + (count == 1 ? " node" : " nodes") + " marked");
}

void nodeListRejected(const char *text) {
    std::string why = "nodes " + visible(text) + ": not a node list (numbers and ranges of 1 to " +
                      std::to_string(kNodeCount) + ", such as 1-20,35)";
    log(why);
    showError(why);
}

void nodesNeedControlMode() {
    std::string why = "nodes are marked in Control mode only";
    log(why);
    showError(why);
}

void frameWritten(const char *frame, int result) {
    std::string text(frame, 4);
    if (result == kFrameLength) {
        g_lastSent = frame;
        int node = 0, sentDigit = 0;
        if (parseReply(text.c_str(), node, sentDigit) && isNode(node)) {
            g_sentDigit[node - 1] = sentDigit;
            double limit = g_core.port().timeLimit;
            g_waitedFor[node - 1] = limit;
            g_deadline[node - 1] = Timer() + (limit > 0 ? limit : 0.001);
        }
        log("sent " + frameText(text));
        return;
    }
    // Only frames that went out stay shown as sent.
    SetCtrlVal(g_core.mainPanel, MAINPANEL_SENT, g_lastSent.c_str());
    std::string failure = errorText(result);
    log("not sent " + text + ": " + failure);
    showError(failure);
}

void replied(console::Source source, const char *line, int number, console::Effect effect) {
    using console::Effect;
    const char *what = "nothing";
    switch (effect) {
    case Effect::NoSuchNode: what = "nothing (no such node)"; break;
    case Effect::On: what = "on"; break;
    case Effect::Off: what = "off"; break;
    case Effect::Third: what = "third state"; break;
    case Effect::Unmarked: what = "unmarked"; break;
    case Effect::Nothing: break;
    }
    bool received = source == console::Source::Received;
    heardFrom(number, received && g_arrivedEngine >= 0 ? g_arrivedEngine : Timer());
    // One line a reply: built in place, a busy line gives thousands a second.
    static std::string text;
    text.assign(received ? "received " : "typed ");
    std::string_view l(line);
    if (std::all_of(l.begin(), l.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '\\' && c != '"'; }))
        text += l;  // as visible would give it
    else
        text += visible(l);
    text += ": node ";
    char digits[16];
    text.append(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits));
    text += ' ';
    text += what;
    if (received) logArrived(text);
    else log(text);
    if (effect == Effect::On || effect == Effect::Off || effect == Effect::Third) {
        status::nodeState(number, console::pictureAfter(effect, console::kPictureOff));
        // Heard from now: drawn by its state alone. (A reply handled before
        // the session started has no panel to draw on.)
        if (g_core.nodeControl) SetCtrlAttribute(g_core.mainPanel, g_core.nodeControl(number), ATTR_VALUE_UNKNOWN, 0);
    }
    if (received) status::replyReceived(g_arrivedEpoch);
    status::show();
}

void lineArrived(double engineSeconds, double epochSeconds) {
    g_arrivedEngine = engineSeconds;
    g_arrivedEpoch = epochSeconds;
}

void notReply(const char *line) { logArrived("received " + visible(line) + ": not a reply"); }

void readFailed(int code) {
    std::string failure = errorText(code);
    log("reading failed: " + failure);
    showError(failure);
}

bool diagnosticMessage(const char *title, const char *text, bool ofReceivedLine) {
    if (g_replyPopups) return true;
    // "Read: id = 49, PicRing = 1", "ID+3 : 0073": the title in UTF-8, as
    // the log keeps its text.
    char utf8[256] = "";
    if (RTE_Cp949ToUtf8(title, utf8, sizeof utf8) < 0) std::snprintf(utf8, sizeof utf8, "%s", title);
    std::string line = utf8;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    line += line.empty() || line.back() == ':' ? " " : ": ";
    line += text;
    if (ofReceivedLine) logArrived(line);
    else log(line);
    return false;
}

void messageOpens() { ++g_messagesUp; }

void messageCloses() {
    if (g_messagesUp > 0) --g_messagesUp;
}

void errorMessageOpens(int code) {
    std::string failure = errorText(code);
    if (status::lastError() != failure) {
        log(failure);
        status::error(failure);
    }
    trafficlog::flush();
    status::showNow();
}

}  // namespace vantor::session

using namespace vantor::session;

// The watch timer: closes the port whose device is gone (found so by a read,
// a write or the loop; the command under way finishes first, with the
// messages it gives for the error), and reopens the device when its path
// is back.
extern "C" int PortWatch(int panel, int control, int event, void *callbackData, int eventData1, int eventData2) {
    (void)panel; (void)control; (void)callbackData; (void)eventData1; (void)eventData2;
    if (event != EVENT_TIMER_TICK || !g_core.port) return 0;
    if (!g_checkPosted) g_checkPosted = PostDeferredCall(checkDeadlines, nullptr) == 0;
    if (g_waitingAtStart && portReady(g_portAtStart)) {
        g_waitingAtStart = false;
        if (!vantor::addresses::isAddress(g_portAtStart)) {
            g_core.openUnshown();
            return 0;
        }
        if (int code = g_core.openUnshownQuietly(); code != 0) {
            g_waitingAtStart = true;
            std::string failure = errorText(code);
            if (failure != g_waitFailure) {
                g_waitFailure = failure;
                log("opening " + chosenShown() + " failed: " + failure);
                showError(failure);
            }
        }
        return 0;
    }
    vantor::console::PortView port = g_core.port();
    if (port.open) tellDroppedLines(port);
    if (port.open && ComDeviceGone(port.number) == 1) {
        deviceLost();
    } else if (g_waiting && !port.open) {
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
    if (g_openedOnce) {
        vantor::settings::Settings s = g_saved;
        s.replyPopups = on != 0 ? 1 : 0;
        save(s);
    }
    return 0;
}
