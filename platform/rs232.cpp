// Serial ports. This first cut knows the port numbers and reports every
// port as closed; the terminal layer follows.
#include "rs232.h"

namespace {
// One value for all ports: the latest call that went through result() decides it, whichever port
// it named.
int g_lastError = 0;
// Hands the code back unchanged; zero or a positive code clears the error an earlier call left.
int result(int code) {
    g_lastError = code < 0 ? code : 0;
    return code;
}
int checkPort(int port) { return port < 1 || port > 8 ? RS232_InvalidPort : RS232_PortNotOpen; }
}  // namespace

extern "C" {
int OpenComConfig(int port, const char *, long, int, int, int, int, int) {
    // Not checkPort(): for ports 1 to 8 that would answer RS232_PortNotOpen, while a failed open
    // reports RS232_CannotOpen.
    return result(port < 1 || port > 8 ? RS232_InvalidPort : RS232_CannotOpen);
}
int CloseCom(int port) { return result(checkPort(port)); }
int SetXMode(int port, int) { return result(checkPort(port)); }
int SetCTSMode(int port, int) { return result(checkPort(port)); }
int SetComTime(int port, double) { return result(checkPort(port)); }
int ComWrt(int port, const char *, int) { return result(checkPort(port)); }
int ComRdTerm(int port, char *, int, int) { return result(checkPort(port)); }
int FlushOutQ(int port) { return result(checkPort(port)); }
int FlushInQ(int port) { return result(checkPort(port)); }
int GetInQLen(int port) { return result(checkPort(port)); }
int GetOutQLen(int port) { return result(checkPort(port)); }
// Bypasses result(), so reading the error does not clear it.
int ReturnRS232Err(void) { return g_lastError; }
int InstallComCallback(int port, int, int, int, ComCallbackPtr, void *) { return result(checkPort(port)); }
}
