// Vantor: the operator console of a field of 200 wireless nodes reached
// through a gateway on a serial line.
//
// Every node is a picture ring on the main panel whose value is the node's
// last reported state (0 off, 1 on, 2 third state), plus 3 while the
// operator has marked it for the next command. Node n (1 to 200) is entry
// n - 1 of the node table caPicRing and picture control 202 - n.
#include "Vantor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rs232.h"
#include "rte.h"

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

static const char kResourceFile[] = "Vantor.uir";

// ---------------------------------------------------------------------------
// Start-up, main panel and node table

extern "C" int main(int argc, char *argv[]) {
    (void)argc;
    if (InitCVIRTE(0, argv, 0) == 0) return -1;
    if ((main_panel = LoadPanel(0, kResourceFile, MAINPANEL)) < 0) return -1;
    Radio_ConvertFromTree(main_panel, MAINPANEL_RULE);
    PicRingArrayInitial();
    DisplayPanel(main_panel);
    SetCtrlIndex(main_panel, MAINPANEL_RULE, 1);
    EnablePanelControls(1);
    port_open = 0;
    RunUserInterface();
    PicRingArrayFinish();
    DiscardPanel(main_panel);
    return 0;
}

void PicRingArrayInitial(void) {
    VQIntObj_Initialize2(&caPicRing, 200);
    for (int control = 201; control >= 2; --control) caPicRing.AddItem(&caPicRing, control);
}

void PicRingArrayFinish(void) { VQIntObj_Finish(&caPicRing); }

int PanelVT(int panel, int event, void *callbackData, int eventData1, int eventData2) {
    (void)panel; (void)callbackData; (void)eventData1; (void)eventData2;
    if (event == EVENT_CLOSE) QuitUserInterface(0);
    return 0;
}

int quit(int panel, int control, int event, void *callbackData, int eventData1, int eventData2) {
    (void)panel; (void)control; (void)callbackData; (void)eventData1; (void)eventData2;
    if (event == EVENT_COMMIT) {
        if (port_open == 1) CloseCom(comport);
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
    MessagePopup("RS232 Message", message);
}

void EnablePanelControls(int dimmed) {
    static const int portControls[] = {MAINPANEL_MODE, MAINPANEL_SELECT, MAINPANEL_OFF, MAINPANEL_ON,
                                       MAINPANEL_RULE, MAINPANEL_REPLY};
    for (int control : portControls) SetCtrlAttribute(main_panel, control, ATTR_DIMMED, dimmed);
    for (int i = 0; i < 200; ++i) SetCtrlAttribute(main_panel, caPicRing.items[i], ATTR_DIMMED, dimmed);
}

// ---------------------------------------------------------------------------
// Callbacks of the node commands, selection, reception and port settings.
// The serial link and the commands that use it are still to come: these are
// bound by the resource file and do nothing yet.

int On(int, int, int, void *, int, int) { return 0; }
int Off(int, int, int, void *, int, int) { return 0; }
int Reset(int, int, int, void *, int, int) { return 0; }
int State_Control(int, int, int, void *, int, int) { return 0; }
int PicRingCallBack(int, int, int, void *, int, int) { return 0; }
int Select(int, int, int, void *, int, int) { return 0; }
int Read(int, int, int, void *, int, int) { return 0; }
int Config(int, int, int, void *, int, int) { return 0; }
int CloseConfigCallback(int, int, int, void *, int, int) { return 0; }
int Timer_Proc(int, int, int, void *, int, int) { return 0; }
int InputQCallBack(int, int, int, void *, int, int) { return 0; }
void SetConfigParms(void) {}
void GetConfigParms(void) {}
void ComPort_CallbackFunction(int, int, void *) {}
