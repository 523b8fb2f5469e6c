/*
 * rs232.h - serial ports, numbered 1 to 8, over POSIX terminals.
 *
 * A port is opened on a device path (a terminal, a pseudo-terminal, a link
 * to one); "COMn" names the n-th /dev/ttyS device. Functions return 0 (or
 * a count) on success and a negative code below on failure; the code of
 * the latest call is kept for ReturnRS232Err, and the system's reason of the
 * latest failure for GetRS232ErrorReason. Reception and transmission run on
 * the engine's loop: nothing here starts a thread.
 */
#ifndef VQ_RS232_H
#define VQ_RS232_H

#include "rte.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Codes of the serial functions. Besides the code, a failure keeps its
 * reason (GetRS232ErrorReason), which is also written to stderr: the
 * device's path, the call and the system's reason; for RS232_NoPermission
 * the group that owns the device (usually dialout), for RS232_InUse who
 * holds the device when that can be found. */
enum {
    RS232_NoError = 0,
    RS232_CannotOpen = -1,     /* no such device, or not a terminal */
    RS232_InvalidPort = -2,    /* port number outside 1 to 8 */
    RS232_PortNotOpen = -3,
    RS232_InUse = -4,          /* another program, or another port of this one, holds it */
    RS232_NoPermission = -5,   /* the device's group is named on stderr */
    RS232_InvalidParameter = -6, /* speed, parity (0-4), data bits (5-8), stop bits (1-2), counts */
    RS232_IOError = -7,        /* the system refused a setting or an operation */
    RS232_DeviceGone = -8,     /* hung up or unplugged: only CloseCom is left to do */
    RS232_QueueFull = -9,
    RS232_Timeout = -99        /* the port's time limit (SetComTime) passed */
};

#define LWRS_RXCHAR 1
#define LWRS_RXFLAG 2
#define LWRS_TXEMPTY 4
#define LWRS_RECEIVE 8

typedef void (*ComCallbackPtr)(int portNumber, int eventMask, void *callbackData);

RTE_API int OpenComConfig(int port, const char *deviceName, long baudRate, int parity,
                          int dataBits, int stopBits, int inputQueueSize, int outputQueueSize) RTE_NOEXCEPT;
RTE_API int CloseCom(int port) RTE_NOEXCEPT;
RTE_API int SetXMode(int port, int mode) RTE_NOEXCEPT;
RTE_API int SetCTSMode(int port, int mode) RTE_NOEXCEPT;
/* Time limit of ComRdTerm, and of ComWrt while the output queue is full;
 * 0 means no waiting. 10 seconds until set. */
RTE_API int SetComTime(int port, double seconds) RTE_NOEXCEPT;
/* Queues count bytes for sending (the loop sends them as the line takes
 * them); returns count, or RS232_Timeout when the queue stayed full for the
 * time limit (what fitted stays queued). */
RTE_API int ComWrt(int port, const char *buffer, int count) RTE_NOEXCEPT;
/* Reads up to count bytes, stopping after the terminator byte (consumed,
 * not stored); waits at most the port's time limit, watching only this
 * port (no callback runs meanwhile). Returns the count stored, or
 * RS232_Timeout with nothing taken from the queue. */
RTE_API int ComRdTerm(int port, char *buffer, int count, int terminator) RTE_NOEXCEPT;
/* Discards the output queue: bytes the driver has not taken yet. What the
 * driver took counts as sent (a command flushes before each of its frames,
 * and must not lose the frame before). */
RTE_API int FlushOutQ(int port) RTE_NOEXCEPT;
RTE_API int FlushInQ(int port) RTE_NOEXCEPT;
RTE_API int GetInQLen(int port) RTE_NOEXCEPT;
RTE_API int GetOutQLen(int port) RTE_NOEXCEPT;
RTE_API int ReturnRS232Err(void) RTE_NOEXCEPT;
/* 1 when the device of the open port is gone (hung up or unplugged: the
 * loop noticed, or a call found it so), 0 while it is there; RS232_InvalidPort
 * or RS232_PortNotOpen otherwise. Changes neither the code nor the reason of
 * the latest call, so a watcher may ask at any time. */
RTE_API int ComDeviceGone(int port) RTE_NOEXCEPT;
/* The reason of the latest failed call of this interface, as one line of
 * text: the device's path, what failed and the system's reason, for example
 * "/dev/ttyUSB0: cannot open: Permission denied (the device belongs to group
 * dialout: ask to be added to it)". It stays until another call fails; ""
 * before any failure. Copies at most size - 1 bytes and a zero into buffer
 * (a longer reason is cut); returns the reason's full length in bytes. */
RTE_API int GetRS232ErrorReason(char *buffer, size_t size) RTE_NOEXCEPT;

/* One serial device present on the system. */
typedef struct {
    char path[256];        /* what to open: a device node, or a link to one */
    char label[30];        /* short name for a port selector: the path when it
                              fits, else the kernel's name of the device */
    char description[256]; /* "gateway simulator", "built-in serial port", or
                              a USB adapter's maker, product, vendor:product
                              ids and serial number; plus the path when the
                              label is not the path */
} RS232Device;
/* The devices present right now, in the order a port selector offers them:
 * pseudo-terminal links in this user's link folder (GetRS232LinkFolder),
 * adapters under /dev/serial/by-id, the other /dev/ttyUSB* and /dev/ttyACM*,
 * then the /dev/ttyS* with a port behind them; each device once. Fills at
 * most capacity records and returns how many devices there are (which may
 * be more than capacity). */
RTE_API int GetRS232Devices(RS232Device *devices, int capacity) RTE_NOEXCEPT;
/* The folder, private to this user, where programs publish links to the
 * simulated devices they make: $XDG_RUNTIME_DIR/vantor, else
 * $TMPDIR/vantor-UID (TMPDIR defaulting to /tmp), made with mode 0700 when
 * missing. Writes its path into buffer (size bytes); returns 0, or
 * RS232_CannotOpen when it cannot be made or is not a folder of this user's
 * alone, RS232_InvalidParameter when the path does not fit. */
RTE_API int GetRS232LinkFolder(char *buffer, size_t size) RTE_NOEXCEPT;
/* With LWRS_RXFLAG the callback runs on the loop once for every eventChar
 * that arrives, in order, and is not re-entered for the port while it runs:
 * characters that arrive meanwhile (while it shows a popup, say) are called
 * back after it returns. Other event bits are not supported; a zero mask or
 * a null callback removes it. */
RTE_API int InstallComCallback(int port, int eventMask, int notifyCount, int eventChar,
                               ComCallbackPtr callback, void *callbackData) RTE_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
