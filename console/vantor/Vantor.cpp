// Vantor: the operator console of a field of 200 wireless nodes reached
// through a gateway on a serial line.
//
// Every node is a picture ring on the main panel whose value is the node's
// last reported state (0 off, 1 on, 2 third state), plus 3 while the
// operator has marked it for the next command. Node n (1 to 200) is entry
// n - 1 of the node table caPicRing and picture control 202 - n.
#include "Vantor.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "console.hpp"
#include "layout.hpp"
#include "protocol.hpp"
#include "rs232.h"
#include "rte.h"
#include "session.hpp"
#include "text.hpp"

extern "C" {

int main_panel;
VQIntObj caPicRing;
int state_controlflag;
char Serial_Write[6];
char Serial_Read[6];
char ID[4];
char order[2];
char temp[50];

int comport;
int portindex;
char devicename[30];
int baudrate;
int parity;
int databits;
int stopbits;
int inputq;
int outputq;
int ctsmode;
int xmode;
double timeout;
int port_open;
int config_flag;
int RS232Error;
int config_panel;

}  // extern "C"

using vantor::kNodeCount;
using namespace vantor::console;

static const char kResourceFile[] = "Vantor.uir";

static void OpenAtStart(void);

// A message of the console, waiting for the operator.
static void ShowMessage(const char *title, const char *text) {
    vantor::session::messageOpens();
    MessagePopup(title, text);
    vantor::session::messageCloses();
}

// A diagnostic message of the node console (a reply's, Read's, Reset's): a
// popup while the operator wants a message for every reply, else a line of
// the traffic pane.
static void DiagnosticMessage(const char *title, const char *text, bool ofReceivedLine) {
    if (vantor::session::diagnosticMessage(title, text, ofReceivedLine)) ShowMessage(title, text);
}

// ---------------------------------------------------------------------------
// Start-up, main panel and node table

// The start-up of main (main.cpp), which is all it does: the tests run the
// console in their own process through this name.
extern "C" int vantor_main(int argc, char *argv[]) {
    vantor::Options options;
    if (int status = vantor::parseCommandLine(argc, argv, options); status >= 0) return status;
    if (InitCVIRTE(0, argv, 0) == 0) return -1;
    if ((main_panel = LoadPanel(0, kResourceFile, MAINPANEL)) < 0) return -1;
    Radio_ConvertFromTree(main_panel, MAINPANEL_RULE);
    PicRingArrayInitial();
    DisplayPanel(main_panel);
    SetCtrlIndex(main_panel, MAINPANEL_RULE, 1);
    EnablePanelControls(1);
    port_open = 0;
    if (vantor::session::start(VantorCore(), options)) OpenAtStart();
    RunUserInterface();
    vantor::session::end();
    PicRingArrayFinish();
    DiscardPanel(main_panel);
    return 0;
}

// Node n is picture control 202 - n: node 1 is MAINPANEL_NODE_1, and each
// next node the identifier below.
static int NodeControl(int node) { return MAINPANEL_NODE_1 + 1 - node; }

void PicRingArrayInitial(void) {
    VQIntObj_Initialize2(&caPicRing, kNodeCount);
    for (int node = 1; node <= kNodeCount; ++node) caPicRing.AddItem(&caPicRing, NodeControl(node));
}

void PicRingArrayFinish(void) { VQIntObj_Finish(&caPicRing); }

int PanelVT(int panel, int event, void *callbackData, int eventData1, int eventData2) {
    (void)callbackData; (void)eventData1; (void)eventData2;
    if (event == EVENT_CLOSE) QuitUserInterface(0);
    if (event == EVENT_PANEL_SIZE) vantor::layout::panelSized(panel);
    return 0;
}

int quit(int panel, int control, int event, void *callbackData, int eventData1, int eventData2) {
    (void)panel; (void)control; (void)callbackData; (void)eventData1; (void)eventData2;
    if (event == EVENT_COMMIT) {
        if (port_open == 1) {
            CloseCom(comport);
            vantor::session::closed("at quit");
        }
        QuitUserInterface(0);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// RS-232 error reporting and control enabling

void DisplayRS232Error(void) {
    char message[200];
    switch (RS232Error) {
    case -2:
        std::strcpy(message, "Invalid port number (must be in the range 1 to 8).");
        break;
    case -3:
        std::strcpy(message, "No port is open.\nCheck COM Port setting in Configure.");
        break;
    case -99:
        std::strcpy(message,
                    "Timeout error.\n\nEither increase timeout value,\n       check COM Port setting, "
                    "or\n       check device.");
        break;
    default:
        Fmt(message, "%s<RS232 error number %i", RS232Error);
        break;
    }
    // What failed, and why, is in the log and on the status line first.
    vantor::session::errorMessageOpens(RS232Error);
    ShowMessage("RS232 Message", message);
}

void EnablePanelControls(int dimmed) {
    static const int portControls[] = {MAINPANEL_MODE, MAINPANEL_SELECT, MAINPANEL_OFF, MAINPANEL_ON,
                                       MAINPANEL_RULE, MAINPANEL_REPLY};
    for (int control : portControls) SetCtrlAttribute(main_panel, control, ATTR_DIMMED, dimmed);
    for (int i = 0; i < kNodeCount; ++i) SetCtrlAttribute(main_panel, caPicRing.items[i], ATTR_DIMMED, dimmed);
}

// ---------------------------------------------------------------------------
// Node command protocol and command buttons

// Writes the frame "NNNd\r" to node `node`, an error left by the serial
// layer's last call shown first.
static void SendFrame(int node, int digit) {
    vantor::formatFrame(Serial_Write, sizeof Serial_Write, node, digit);
    RS232Error = ReturnRS232Err();
    if (RS232Error != 0) DisplayRS232Error();
    SetCtrlVal(main_panel, MAINPANEL_SENT, Serial_Write);
    FlushOutQ(comport);
    vantor::session::frameWritten(Serial_Write, ComWrt(comport, Serial_Write, vantor::kFrameLength));
}

// Sends the frame to every marked node, node 1 first.
static void SendToMarkedNodes(int panel, int digit) {
    for (int i = 0; i < kNodeCount; ++i) {
        int value = 0;
        GetCtrlVal(panel, caPicRing.items[i], &value);
        if (!isMarked(value)) continue;
        if (port_open != 1) continue;
        SendFrame(i + 1, digit);
    }
}

// The command each node that did not answer in time was sent, again, to
// exactly those nodes, marked or not.
int Retry(int panel, int control, int event, void *callbackData, int eventData1, int eventData2) {
    (void)panel; (void)control; (void)callbackData; (void)eventData1; (void)eventData2;
    if (event != EVENT_COMMIT || port_open != 1) return 0;
    for (const vantor::session::RetryFrame &f : vantor::session::retryFrames())
        if (port_open == 1) SendFrame(f.node, f.digit);
    return 0;
}

int On(int panel, int control, int event, void *callbackData, int eventData1, int eventData2) {
    (void)control; (void)callbackData; (void)eventData1; (void)eventData2;
    if (event == EVENT_COMMIT) SendToMarkedNodes(panel, vantor::kCommandOn);
    return 0;
}

int Off(int panel, int control, int event, void *callbackData, int eventData1, int eventData2) {
    (void)control; (void)callbackData; (void)eventData1; (void)eventData2;
    if (event == EVENT_COMMIT) SendToMarkedNodes(panel, vantor::kCommandOff);
    return 0;
}

int Reset(int panel, int control, int event, void *callbackData, int eventData1, int eventData2) {
    (void)control; (void)callbackData; (void)eventData1; (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    for (int i = 0; i < kNodeCount; ++i) {
        int value = 0;
        GetCtrlVal(panel, caPicRing.items[i], &value);
        if (!isMarked(value)) continue;
        std::snprintf(Serial_Write, sizeof Serial_Write, "%.3d", i + 1);
        std::strcat(Serial_Write, "3");
        DiagnosticMessage("ID+3 : ", Serial_Write, false);
    }
    return 0;
}

int State_Control(int panel, int control, int event, void *callbackData, int eventData1, int eventData2) {
    (void)panel; (void)callbackData; (void)eventData1; (void)eventData2;
    static const int modeControls[] = {MAINPANEL_RULE, MAINPANEL_RESET, MAINPANEL_SELECT, MAINPANEL_OFF,
                                       MAINPANEL_ON};
    if (event != EVENT_COMMIT) return 0;
    int index = -1;
    GetCtrlIndex(main_panel, control, &index);
    if (index == 0) {
        state_controlflag = 0;
        for (int c : modeControls) SetCtrlAttribute(main_panel, c, ATTR_VISIBLE, 0);
        SetCtrlAttribute(main_panel, MAINPANEL_RETRY, ATTR_VISIBLE, 0);
        for (int i = 0; i < kNodeCount; ++i) {
            std::snprintf(Serial_Write, sizeof Serial_Write, "%.3d", i + 1);
            std::strcat(Serial_Write, "1");
            SetCtrlVal(main_panel, MAINPANEL_SENT, Serial_Write);
        }
    } else if (index == 1) {
        state_controlflag = 1;
        for (int c : modeControls) SetCtrlAttribute(main_panel, c, ATTR_VISIBLE, 1);
        SetCtrlAttribute(main_panel, MAINPANEL_RETRY, ATTR_VISIBLE, 1);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Node selection and display

// The one reply path, for a line received and a line typed: the digit's
// effect on node `number` (effectOf), the node's picture set by it, and the
// session told what the reply did. A number outside 1 to kNodeCount names no
// picture: nothing is set, and the reply is still logged.
static void ApplyReply(int panel, Source source, const char *line, int number, int digit) {
    Effect effect = effectOf(number, digit);
    if (vantor::isNode(number)) {
        int picture = caPicRing.items[number - 1];
        switch (effect) {
        case Effect::On:
        case Effect::Off:
        case Effect::Third:
            SetCtrlAttribute(panel, picture, ATTR_CTRL_VAL, pictureAfter(effect, 0));
            break;
        case Effect::Unmarked: {
            int value = 0;
            GetCtrlVal(panel, picture, &value);
            if (isMarked(value)) SetCtrlAttribute(panel, picture, ATTR_CTRL_VAL, pictureAfter(effect, value));
            break;
        }
        default: break;
        }
    }
    vantor::session::replied(source, line, number, effect);
}

int PicRingCallBack(int panel, int control, int event, void *callbackData, int eventData1, int eventData2) {
    (void)callbackData; (void)eventData1; (void)eventData2;
    if (event != EVENT_LEFT_CLICK) return 0;
    int index = caPicRing.FindIndex(&caPicRing, control);
    if (state_controlflag == 0 || index < 0) return 0;
    int value = -1;
    GetCtrlVal(panel, control, &value);
    if (isPicture(value)) SetCtrlVal(panel, control, (value + kMarked) % kPictureValues);
    return 0;
}

int Select(int panel, int control, int event, void *callbackData, int eventData1, int eventData2) {
    (void)control; (void)callbackData; (void)eventData1; (void)eventData2;
    // New picture value by option (mark all, unmark all, mark the third
    // state only) and old value.
    constexpr int off = kPictureOff, on = kPictureOn, third = kPictureThird, m = kMarked;
    static const int rules[3][kPictureValues] = {{off + m, on + m, third + m, off + m, on + m, third + m},
                                                 {off, on, third, off, on, third},
                                                 {off, on, third + m, off, on, third + m}};
    if (event != EVENT_COMMIT) return 0;
    int option = -1;
    Radio_GetMarkedOption(panel, MAINPANEL_RULE, &option);
    if (option < 0 || option > 2) return 0;
    for (int i = 0; i < kNodeCount; ++i) {
        int value = -1;
        GetCtrlVal(panel, caPicRing.items[i], &value);
        if (!isPicture(value) || rules[option][value] == value) continue;
        SetCtrlVal(panel, caPicRing.items[i], rules[option][value]);
    }
    return 0;
}

// Set while the entry's own commit has read what it held: the back ends
// also commit an entry when the focus leaves it after a change, so a click
// on Read right after typing reaches Read with the entry already read and
// empty. That second Read is the same one, and is not run again.
static bool g_readByEntry = false;

static int TypedLength(int panel) {
    int length = 0;
    GetCtrlAttribute(panel, MAINPANEL_REPLY, ATTR_STRING_TEXT_LENGTH, &length);
    return length;
}

// Reads a typed reply: its first five characters count, the rest is left.
// A node number outside 1 to kNodeCount is shown and changes nothing.
int Read(int panel, int control, int event, void *callbackData, int eventData1, int eventData2) {
    (void)callbackData; (void)eventData1; (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    bool alreadyRead = g_readByEntry && control != MAINPANEL_REPLY && TypedLength(panel) <= 0;
    g_readByEntry = control == MAINPANEL_REPLY;
    if (alreadyRead) return 0;
    std::memset(ID, 0, sizeof ID);
    std::memset(order, 0, sizeof order);
    std::memset(Serial_Read, 0, sizeof Serial_Read);
    int length = TypedLength(panel);
    char *typed = static_cast<char *>(std::calloc(static_cast<size_t>(length > 0 ? length : 0) + 1, 1));
    if (typed) {
        GetCtrlVal(panel, MAINPANEL_REPLY, typed);
        std::strncpy(Serial_Read, typed, sizeof Serial_Read - 1);
        std::free(typed);
    }
    std::memcpy(ID, Serial_Read, 3);
    order[0] = Serial_Read[3];
    char shown[16];
    std::snprintf(shown, sizeof shown, "Read : %s", Serial_Read);
    SetCtrlVal(panel, MAINPANEL_RECEIVED, shown);
    SetCtrlVal(panel, MAINPANEL_REPLY, "");
    int index = std::atoi(ID) - 1;
    int digit = order[0] >= '0' && order[0] <= '9' ? order[0] - '0' : -1;
    if (!vantor::isNode(index + 1)) {
        ApplyReply(panel, Source::Typed, Serial_Read, index + 1, digit);
        return 0;
    }
    int value = 0;
    GetCtrlVal(panel, caPicRing.items[index], &value);
    std::snprintf(temp, sizeof temp, "id = %d, PicRing = %d", index, value);
    DiagnosticMessage("Read", temp, false);
    ApplyReply(panel, Source::Typed, Serial_Read, index + 1, digit);
    return 0;
}

// Enter in the Nodes entry: in Control mode the nodes of the list (as
// "1-20,35") are marked and every other node is unmarked.
int NodesEntered(int panel, int control, int event, void *callbackData, int eventData1, int eventData2) {
    (void)callbackData; (void)eventData1; (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    int length = 0;
    GetCtrlAttribute(panel, control, ATTR_STRING_TEXT_LENGTH, &length);
    std::string list(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    GetCtrlVal(panel, control, list.data());
    list.resize(std::strlen(list.c_str()));
    if (list.empty()) return 0;
    std::set<int> nodes;
    if (!vantor::parseNodeList(list, nodes)) {
        vantor::session::nodeListRejected(list.c_str());
        return 0;
    }
    if (state_controlflag != 1) {
        vantor::session::nodesNeedControlMode();
        return 0;
    }
    for (int i = 0; i < kNodeCount; ++i) {
        int value = -1;
        GetCtrlVal(panel, caPicRing.items[i], &value);
        if (!isPicture(value)) continue;
        int state = value % kMarked;
        int wanted = nodes.count(i + 1) ? state + kMarked : state;
        if (wanted != value) SetCtrlVal(panel, caPicRing.items[i], wanted);
    }
    vantor::session::nodesMarked(list.c_str(), static_cast<int>(nodes.size()));
    return 0;
}

// Enter in the typed-reply entry: what Read does, for the text typed. An
// entry left empty commits nothing.
int ReplyEntered(int panel, int control, int event, void *callbackData, int eventData1, int eventData2) {
    (void)control;
    if (event != EVENT_COMMIT || TypedLength(panel) <= 0) return 0;
    return Read(panel, MAINPANEL_REPLY, event, callbackData, eventData1, eventData2);
}

// ---------------------------------------------------------------------------
// Serial port settings and configuration popup

int Config(int panel, int control, int event, void *callbackData, int eventData1, int eventData2) {
    (void)panel; (void)control; (void)callbackData; (void)eventData1; (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    config_panel = LoadPanel(0, kResourceFile, CFGPANEL);
    // Without its popup the port stays as it is.
    if (config_panel < 0) return 0;
    InstallPopup(config_panel);
    if (config_flag) SetConfigParms();
    else config_flag = 1;
    vantor::session::popupShown(config_panel);
    if (port_open == 1) {
        CloseCom(comport);
        port_open = 0;
        vantor::session::closed("for the port popup");
    }
    return 0;
}

// The port-open sequence (steps 3 to 6 of the popup's commit), the one way
// the console opens its port: for the popup, for the port of the command
// line (a popup the operator does not see) and for a device that came back.
// `popup` is the popup whose controls give the handshake and the time limit,
// or -1 to apply those in use again. A failure is shown and dims the
// controls when `report` is set. Returns RS232Error.
static int OpenPort(const char *device, int popup, bool report) {
    RS232Error = OpenComConfig(comport, device, baudrate, parity, databits, stopbits, inputq, outputq);
    if (RS232Error != 0 && report) {
        vantor::session::openFailed(popup, RS232Error);
        DisplayRS232Error();
    }
    if (RS232Error == 0) {
        port_open = 1;
        InstallComCallback(comport, LWRS_RXFLAG, 0, vantor::kLineEnd, ComPort_CallbackFunction, 0);
        if (popup >= 0) GetCtrlVal(popup, CFGPANEL_XMODE, &xmode);
        SetXMode(comport, xmode);
        if (popup >= 0) GetCtrlVal(popup, CFGPANEL_CTSMODE, &ctsmode);
        SetCTSMode(comport, ctsmode);
        if (popup >= 0) GetCtrlVal(popup, CFGPANEL_TIMEOUT, &timeout);
        SetComTime(comport, timeout);
        EnablePanelControls(0);
        State_Control(main_panel, MAINPANEL_MODE, EVENT_COMMIT, 0, 0, 0);
    } else if (report) {
        EnablePanelControls(1);
    }
    return RS232Error;
}

int CloseConfigCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2) {
    (void)panel; (void)control; (void)callbackData; (void)eventData1; (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    port_open = 0;
    GetConfigParms();
    const char *device = vantor::session::deviceToOpen(portindex, devicename);
    if (OpenPort(device, config_panel, true) == 0) vantor::session::opened(config_panel);
    DiscardPanel(config_panel);
    return 0;
}

// The port of the command line: the popup's commit on a popup that is not
// shown, filled by the session as the operator would have filled it. The
// next popup shows what this one held.
static void OpenAtStart(void) {
    config_panel = LoadPanel(0, kResourceFile, CFGPANEL);
    if (config_panel < 0) return;
    config_flag = 1;
    vantor::session::fillUnshownPopup(config_panel);
    CloseConfigCallback(config_panel, CFGPANEL_OPEN, EVENT_COMMIT, 0, 0, 0);
}

void SetConfigParms(void) {
    SetCtrlVal(config_panel, CFGPANEL_PORT, comport);
    SetCtrlVal(config_panel, CFGPANEL_BAUDRATE, baudrate);
    SetCtrlVal(config_panel, CFGPANEL_PARITY, parity);
    SetCtrlVal(config_panel, CFGPANEL_DATABITS, databits);
    SetCtrlVal(config_panel, CFGPANEL_STOPBITS, stopbits);
    SetCtrlVal(config_panel, CFGPANEL_INPUTQ, inputq);
    SetCtrlVal(config_panel, CFGPANEL_OUTPUTQ, outputq);
    SetCtrlVal(config_panel, CFGPANEL_CTSMODE, ctsmode);
    SetCtrlVal(config_panel, CFGPANEL_XMODE, xmode);
    SetCtrlIndex(config_panel, CFGPANEL_PORT, portindex);
}

void GetConfigParms(void) {
    GetCtrlVal(config_panel, CFGPANEL_PORT, &comport);
    GetCtrlVal(config_panel, CFGPANEL_BAUDRATE, &baudrate);
    GetCtrlVal(config_panel, CFGPANEL_PARITY, &parity);
    GetCtrlVal(config_panel, CFGPANEL_DATABITS, &databits);
    GetCtrlVal(config_panel, CFGPANEL_STOPBITS, &stopbits);
    GetCtrlVal(config_panel, CFGPANEL_INPUTQ, &inputq);
    GetCtrlVal(config_panel, CFGPANEL_OUTPUTQ, &outputq);
    GetCtrlIndex(config_panel, CFGPANEL_PORT, &portindex);
    // A label longer than the device name buffer is cut there (and then
    // names no device) rather than written past it.
    char label[512] = "";
    GetLabelFromIndex(config_panel, CFGPANEL_PORT, portindex, label);
    std::snprintf(devicename, sizeof devicename, "%s", label);
}

// ---------------------------------------------------------------------------
// Reply reception

// Title of the reception popup, "PicRing의 값" in the code page of the
// system's text, converted at its first use.
static const char *kReceptionTitle(void) {
    static char title[32];
    if (!title[0]) RTE_Utf8ToCp949("PicRing의 값", title, sizeof title);
    return title;
}

// "i = %d val = %d" into temp, with the node index and the state digit, as
// snprintf writes it, without its cost on a busy line.
static void FormatReceptionText(int index, int digit) {
    char *at = temp, *end = temp + sizeof temp - 1;
    auto put = [&](const char *text) {
        while (*text && at < end) *at++ = *text++;
    };
    put("i = ");
    at = std::to_chars(at, end, index).ptr;
    put(" val = ");
    at = std::to_chars(at, end, digit).ptr;
    *at = 0;
}

// The reply text as display 213 shows it: the gateway's bytes, with control
// bytes and bytes that are no text escaped.
static void ShowReceived(void) {
    bool plain = true;
    for (const char *c = Serial_Read; *c && plain; ++c) plain = *c >= 0x20 && *c < 0x7f && *c != '\\' && *c != '"';
    SetCtrlAttribute(main_panel, MAINPANEL_RECEIVED, ATTR_CTRL_VAL,
                     plain ? Serial_Read : vantor::visible(Serial_Read).c_str());
}

// Runs once for every carriage return that arrives, in order: reads the
// reply line "NNNS", shows it, and sets the picture of node NNN by the state
// digit S. A failed read changes nothing; a line longer than a reply is read
// to its end, so that the next call reads the next line.
void ComPort_CallbackFunction(int portNumber, int eventMask, void *callbackData) {
    (void)eventMask; (void)callbackData;
    std::memset(Serial_Read, 0, sizeof Serial_Read);
    FlushOutQ(comport);
    int count = ComRdTerm(portNumber, Serial_Read, 5, vantor::kLineEnd);
    if (count < 0) {
        vantor::session::readFailed(count);
        return;
    }
    Serial_Read[count] = 0;
    if (count == 5) {
        char rest[64];
        int more;
        do more = ComRdTerm(portNumber, rest, sizeof rest, vantor::kLineEnd);
        while (more == static_cast<int>(sizeof rest));
    }
    // The line keeps the time it came, however late it is handled (after a
    // message, say): its log lines, the last reply's time and the time limit
    // of its node are judged by it.
    double engineTime = -1, epochTime = -1;
    if (ComLineArrival(portNumber, &engineTime, &epochTime) != 1) engineTime = epochTime = -1;
    vantor::session::lineArrived(engineTime, epochTime);
    int number = 0, digit = 0;
    if (!vantor::parseReply(Serial_Read, number, digit)) {
        vantor::session::notReply(Serial_Read);
        ShowReceived();
        return;
    }
    int index = number - 1;
    // The message is for a reply to this console's own frame; a reply to
    // another program's is a line of the pane and the log alone.
    if (vantor::session::replyAwaited(number)) {
        FormatReceptionText(index, digit);
        DiagnosticMessage(kReceptionTitle(), temp, true);
    }
    ApplyReply(main_panel, Source::Received, Serial_Read, number, digit);
    if (index < 0) return;
    ShowReceived();
}

int Timer_Proc(int panel, int control, int event, void *callbackData, int eventData1, int eventData2) {
    (void)panel; (void)control; (void)event; (void)callbackData; (void)eventData1; (void)eventData2;
    return 0;
}

int InputQCallBack(int panel, int control, int event, void *callbackData, int eventData1, int eventData2) {
    (void)panel; (void)control; (void)event; (void)callbackData; (void)eventData1; (void)eventData2;
    return 0;
}

// ---------------------------------------------------------------------------
// What the session may do with the core

static PortView PortInUse(void) {
    PortView v;
    v.open = port_open == 1;
    v.number = comport;
    v.baud = baudrate;
    v.parity = parity;
    v.dataBits = databits;
    v.stopBits = stopbits;
    v.inputQueue = inputq;
    v.timeLimit = timeout;
    return v;
}

static int Reopen(const char *device) { return OpenPort(device, -1, false); }

// The port of the command line's popup, opened without its messages: for a
// saved address whose server the console waits for at start. 0, or the
// serial layer's code.
static int OpenUnshownQuietly(void) {
    config_panel = LoadPanel(0, kResourceFile, CFGPANEL);
    if (config_panel < 0) return RS232_CannotOpen;
    config_flag = 1;
    vantor::session::fillUnshownPopup(config_panel);
    port_open = 0;
    GetConfigParms();
    const char *device = vantor::session::deviceToOpen(portindex, devicename);
    if (OpenPort(device, config_panel, false) == 0) vantor::session::opened(config_panel);
    DiscardPanel(config_panel);
    return RS232Error;
}

static void PortLost(void) {
    CloseCom(comport);
    port_open = 0;
    EnablePanelControls(1);
}

static void PopupCancelled(int panel) {
    config_panel = panel;
    GetConfigParms();
    DiscardPanel(panel);
    EnablePanelControls(1);
}

const Core &VantorCore() {
    static Core core;
    core.mainPanel = main_panel;
    core.nodeControl = NodeControl;
    core.port = PortInUse;
    core.reopen = Reopen;
    core.portLost = PortLost;
    core.popupCancelled = PopupCancelled;
    core.openUnshown = OpenAtStart;
    core.openUnshownQuietly = OpenUnshownQuietly;
    return core;
}
