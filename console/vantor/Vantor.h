/*
 * Vantor.h - the console's module variables and functions, for its own
 * code and its tests. Callbacks bound from the resource file are declared
 * in the generated Vantor_uir.h.
 */
#ifndef VANTOR_H
#define VANTOR_H

#include "VQManip.h"
#include "Vantor_uir.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Main panel and node table. */
extern int main_panel;
extern VQIntObj caPicRing;
/* Operating mode: 0 monitor, 1 control. */
extern int state_controlflag;
/* Text of the frame being written, of the last reply, and its parts. */
extern char Serial_Write[6];
extern char Serial_Read[6];
extern char ID[4];
extern char order[2];
extern char temp[50];
/* Port settings and state. */
extern int comport;
extern int portindex;
extern char devicename[30];
extern int baudrate;
extern int parity;
extern int databits;
extern int stopbits;
extern int inputq;
extern int outputq;
extern int ctsmode;
extern int xmode;
extern double timeout;
extern int port_open;
extern int config_flag;
extern int RS232Error;
extern int config_panel;

/* The program's start-up and run (main calls it, and so do tests that run
 * the console in their own process): 0 after a normal end, -1 when the
 * engine cannot start or the main panel cannot be loaded. */
int vantor_main(int argc, char *argv[]);

void PicRingArrayInitial(void);
void PicRingArrayFinish(void);
void EnablePanelControls(int dimmed);
void DisplayRS232Error(void);
void SetConfigParms(void);
void GetConfigParms(void);
void ComPort_CallbackFunction(int portNumber, int eventMask, void *callbackData);

#ifdef __cplusplus
}

#include "console.hpp"

/* What the core lets the session do (console.hpp), as start-up hands it
 * down; for tests and benchmarks that start the console's parts by hand. */
const vantor::console::Core &VantorCore();
#endif

#endif
