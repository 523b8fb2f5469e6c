/*
 * rs232.h - serial ports, numbered 1 to 8, over POSIX terminals.
 *
 * A port is opened on a device path (a terminal, a pseudo-terminal, a link
 * to one); "COMn" names the n-th /dev/ttyS device. A port may also be a
 * serial line behind a network server, named by its address:
 * tcp://HOST:PORT, a raw byte stream (most Ethernet-serial converters, a
 * raw accepter of a serial server), or rfc2217://HOST:PORT, telnet with
 * the remote port's speed, parity, data and stop bits set on the server
 * (RFC 2217). HOST is a name, an IPv4 address or an IPv6 address in
 * brackets ([::1]:4000). The same calls work on both; a connection that
 * is lost is a device gone (RS232_DeviceGone, ComDeviceGone 1), and
 * ComPortReady tells when to try the address again.
 *
 * A port may also be a gateway that a bridge (vantorctl bridge) serves
 * through an MQTT broker: mqtt://[USER@]HOST[:PORT]/NAME, with the topic
 * prefix "vantor", or mqtt://[USER@]HOST[:PORT]/PREFIX/NAME (PREFIX one or
 * more topic levels), and mqtts://... for TLS (the broker's certificate
 * verified). NAME is the gateway's, of letters, digits, '-', '_' and '.'.
 * The port is a client of the broker of its own: each frame written (up to
 * its carriage return) is one message on PREFIX/NAME/tx, and each line the
 * bridge publishes on PREFIX/NAME/rx is read with its carriage return, by
 * every program that has the gateway open, one line a message (a carriage
 * return inside it reads as the text \r). The gateway is there while its
 * bridge's retained status is "online"; an open fails (RS232_CannotOpen)
 * when no bridge announces it or its status is another, with the reason
 * "NAME: the gateway's bridge is offline" or "NAME: the bridge reports the
 * gateway's port lost", and the same change while the port is open, or the
 * broker lost, makes the device gone with that reason. ComPortReady looks
 * at the status (a connection to the broker of at most 2 s, paced after a
 * failure as an address is). The user name comes from the URL or
 * VANTOR_MQTT_USERNAME, the password from the file VANTOR_MQTT_PASSWORD_FILE
 * names (readable by its owner alone), TLS files from VANTOR_MQTT_TLS_CA,
 * VANTOR_MQTT_TLS_CERT and VANTOR_MQTT_TLS_KEY; a broker that refuses them
 * gives RS232_NoPermission, one that does not answer RS232_Timeout, each
 * with the broker client's reason. Such a port runs its broker client's
 * network loop on a thread of its own; its callbacks still run on the
 * engine's loop, and it is not served to other programs (each opens it). Functions return 0 (or
 * a count) on success and a negative code below on failure; the code of
 * the latest call is kept for ReturnRS232Err, and the system's reason of the
 * latest failure for GetRS232ErrorReason, each for the thread that made the
 * call. Reception and transmission run on the engine's loop.
 * GetRS232Gateways, which touches no port, may also be called from another
 * thread, so that a broker slow to answer does not hold the loop.
 *
 * Nothing here writes to stderr: a failure is told only through its code
 * and its reason, a line dropped by the loop only through ComDroppedLines.
 * For debugging, the environment variable VQ_SERIAL_DEBUG (set, neither
 * empty nor "0") makes every reason noted and every line dropped also a
 * line "serial: ..." on stderr.
 *
 * Text the system gives about a device (the path a caller named, a link's
 * name, a process's name, a USB adapter's strings) reaches a reason, a
 * label or a description escaped, so each is one line of printable text
 * to show as it is: a backslash as \\, TAB, LF and CR as \t, \n and \r,
 * other control bytes (C0, DEL, the C1 controls U+0080 to U+009F) and bytes
 * that are not valid UTF-8 as \xhh; valid UTF-8 stays as it is.
 */
#ifndef VQ_RS232_H
#define VQ_RS232_H

#include "rte.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Codes of the serial functions (GetRS232ErrorString gives each one's
 * meaning). Besides the code, a failure keeps its reason
 * (GetRS232ErrorReason): the device's path, the call and the system's
 * reason; for RS232_NoPermission the group that owns the device (usually
 * dialout), for RS232_InUse who holds the device when that can be found
 * ("in use by PID 4242 (vantor)", the name escaped). The group is named
 * only when joining it would let the user open the device (the group may
 * read and write it); otherwise the reason says who can ("only root can
 * open it"). */
enum {
    RS232_NoError = 0,
    RS232_CannotOpen = -1,     /* no such device, or not a terminal */
    RS232_InvalidPort = -2,    /* port number outside 1 to 8 */
    RS232_PortNotOpen = -3,
    RS232_InUse = -4,          /* another program, or another port of this one, holds it */
    RS232_NoPermission = -5,   /* the reason says who may open it */
    RS232_InvalidParameter = -6, /* speed, parity (0-4), data bits (5-8), stop bits (1-2), counts */
    RS232_IOError = -7,        /* the system refused a setting or an operation */
    RS232_DeviceGone = -8,     /* hung up, unplugged or connection lost: only CloseCom is left to do */
    RS232_QueueFull = -9,
    RS232_Timeout = -99        /* the port's time limit (SetComTime) passed */
};

#define LWRS_RXCHAR 1
#define LWRS_RXFLAG 2
#define LWRS_TXEMPTY 4
#define LWRS_RECEIVE 8

typedef void (*ComCallbackPtr)(int portNumber, int eventMask, void *callbackData);

/* Opens the device for this program alone (locked, and exclusive to the
 * terminal), raw, with these settings. An address is connected within the port's time limit
 * as it stands at the open (10 s); its server decides who else may
 * connect, nothing is locked. A connect that fails gives RS232_CannotOpen
 * with the reason "ADDRESS: connection refused", "ADDRESS: no route to
 * host (...)" or "ADDRESS: name not resolved (...)", RS232_Timeout when
 * nothing answered in time; with rfc2217:// a server that refuses the port
 * option gives RS232_CannotOpen (a server without modem lines is fine).
 * Looking up a host name waits as long as the system's resolver does. Parity 0 none, 1 odd, 2 even, 3 mark, 4 space; a
 * queue size of 0 or less means 512. Another port of this program that has
 * the device makes RS232_InUse. An open port with the same number is closed
 * first. Input the device held before the open is kept: GetInQLen counts
 * it and FlushInQ drops it. */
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
/* Discards the input waiting: the input queue, a line being dropped, the
 * event characters not yet called back, and the bytes the driver holds
 * beyond the queue. With GetInQLen before it, a caller counts and drops
 * what arrived before its first frame (a late reply to an earlier run). */
RTE_API int FlushInQ(int port) RTE_NOEXCEPT;
/* The bytes of input waiting: those in the input queue and those the
 * driver holds beyond it (the queue full, or not yet taken by the loop). */
RTE_API int GetInQLen(int port) RTE_NOEXCEPT;
RTE_API int GetOutQLen(int port) RTE_NOEXCEPT;
RTE_API int ReturnRS232Err(void) RTE_NOEXCEPT;
/* 1 when the device of the open port is gone (hung up or unplugged: the
 * loop noticed, or a call found it so), 0 while it is there; RS232_InvalidPort
 * or RS232_PortNotOpen otherwise. Changes neither the code nor the reason of
 * the latest call, so a watcher may ask at any time. */
RTE_API int ComDeviceGone(int port) RTE_NOEXCEPT;
/* Whether opening a port on this device name may work now, for a watcher
 * that waits for a device gone to come back: 1 when something is at the
 * path (a link that leads nowhere counts as nothing), 0 when not; for an
 * address, 1 unless the latest connect to it failed a short while ago: the
 * next try waits 0.1 s at first and twice as long after each failure, up
 * to 1 s while the server's host refuses the connection (so a server that
 * returns is reached within a second) and up to 4 s while the host does
 * not answer or its name is not resolved. RS232_InvalidParameter for a
 * null name. Changes neither the code nor the reason of the latest call. */
RTE_API int ComPortReady(const char *deviceName) RTE_NOEXCEPT;
/* How many lines the loop has dropped on this port since it was opened:
 * with an LWRS_RXFLAG callback, a line longer than the input queue (no
 * event character in a full queue) cannot be called back, so it is dropped
 * whole, up to its event character, and reception goes on. RS232_InvalidPort
 * or RS232_PortNotOpen otherwise. Like ComDeviceGone it changes neither the
 * code nor the reason of the latest call: a caller may compare it with the
 * count it saw before and tell the operator. An mqtt:// port also drops
 * (and counts) a line that arrives while the port is not read and 1 MiB of
 * lines already wait in its link to the broker, beyond the input queue. */
RTE_API int ComDroppedLines(int port) RTE_NOEXCEPT;
/* When the line the latest ComRdTerm on this port took arrived: the time
 * the loop (or a read waiting for it) took its last byte from the device,
 * in seconds on the engine's clock (Timer) into *engineSeconds and since
 * the epoch (the wall clock, with its fraction) into *epochSeconds; either
 * may be null. A line read long after it came, because a popup was up or
 * the program was busy, keeps the time it came. Returns 1 with the times,
 * 0 while no read has taken a byte since the port opened (the times are
 * left alone), RS232_InvalidPort or RS232_PortNotOpen. Like ComDeviceGone it
 * changes neither the code nor the reason of the latest call. */
RTE_API int ComLineArrival(int port, double *engineSeconds, double *epochSeconds) RTE_NOEXCEPT;
/* The reason of the latest failed call of this interface, as one line of
 * text: the device's path, what failed and the system's reason, for example
 * "/dev/ttyUSB0: cannot open: Permission denied (the device belongs to group
 * dialout: ask to be added to it)"; where no more is known, the code's
 * meaning (GetRS232ErrorString). Text from outside in it is escaped (see
 * the top). It stays until another call fails; "" before any failure.
 * Copies at most size - 1 bytes and a zero into buffer (a longer reason is
 * cut); returns the reason's full length in bytes. */
RTE_API int GetRS232ErrorReason(char *buffer, size_t size) RTE_NOEXCEPT;
/* What a code of this interface means, as a short fixed English text in
 * lower case without a final stop ("no permission to use the device", "the
 * time limit passed"); "no error" for 0, "unknown error code" for a code
 * this interface does not give. The one table of these texts: callers show
 * it beside the reason. Never null, never to be freed. */
RTE_API const char *GetRS232ErrorString(int code) RTE_NOEXCEPT;

/* One serial device present on the system. Label and description are
 * escaped (see the top: no TAB, LF or other control byte, valid UTF-8), so
 * a listing of one device a line stays so; the path is the real one. */
typedef struct {
    char path[256];        /* what to open, as it is: a device node, or a link
                              to one */
    char label[30];        /* short name for a port selector: the path
                              (escaped) when it fits, else the kernel's name
                              of the device */
    char description[256]; /* "gateway simulator", "built-in serial port", or
                              a USB adapter's maker, product, vendor:product
                              ids and serial number; plus the path (escaped)
                              when the label is not the path; cut to fit
                              before an escape or a character, never inside */
} RS232Device;
/* The devices present right now, in the order a port selector offers them:
 * pseudo-terminal links in this user's link folder (GetRS232LinkFolder),
 * adapters under /dev/serial/by-id, the other /dev/ttyUSB* and /dev/ttyACM*,
 * then the /dev/ttyS* with a port behind them; each device once. Fills at
 * most capacity records and returns how many devices there are (which may
 * be more than capacity). A link folder that is there but not private (not
 * a folder, another user's, or open to others) is passed over: its links
 * could lead anywhere. The call then leaves, as the reason GetRS232ErrorReason
 * gives, one line saying which folder and why ("/run/user/1000/vantor: not
 * a private folder of this user (mode 0755; ...); its links are not
 * offered"), and otherwise an empty reason; ReturnRS232Err is left alone. */
RTE_API int GetRS232Devices(RS232Device *devices, int capacity) RTE_NOEXCEPT;
/* The folder, private to this user, where programs publish links to the
 * simulated devices they make: $XDG_RUNTIME_DIR/vantor, else
 * $TMPDIR/vantor-UID (TMPDIR defaulting to /tmp), made with mode 0700 when
 * missing. Writes its path into buffer (size bytes); returns 0, or
 * RS232_CannotOpen when it cannot be made or is not a folder of this user's
 * alone, RS232_InvalidParameter when the path does not fit. */
RTE_API int GetRS232LinkFolder(char *buffer, size_t size) RTE_NOEXCEPT;
/* The gateways the MQTT broker at brokerUrl (mqtt://[USER@]HOST[:PORT] or
 * mqtts://..., credentials and TLS files as for a port) announces under
 * topicPrefix (null or "" for "vantor"): every gateway whose bridge keeps a
 * status there, found within 3 s, sorted by name. Each record's path is
 * the port to open (brokerUrl and /NAME, or /PREFIX/NAME for another
 * prefix), its label the path (cut in front to fit), its description
 * "MQTT gateway NAME (online)", "(port lost)" or "(offline)". Fills at most
 * capacity records and returns how many gateways there are; a negative code
 * with its reason when the broker cannot be asked (RS232_InvalidParameter
 * for a URL or a prefix that is none). At most 10000 gateways are listed. */
RTE_API int GetRS232Gateways(const char *brokerUrl, const char *topicPrefix, RS232Device *devices,
                             int capacity) RTE_NOEXCEPT;
/* With LWRS_RXFLAG the callback runs on the loop once for every eventChar
 * that arrives, in order, and is not re-entered for the port while it runs:
 * characters that arrive meanwhile (while it shows a popup, say) are called
 * back after it returns. Nor does it run while another callback of the
 * program (a control's, a panel's, a timer's, another port's) shows a popup:
 * the loop of that popup goes on reading every open port into its input
 * queue (which meanwhile takes up to 256 KB, whatever its size), each line
 * stamped when it arrives (ComLineArrival), and the lines are called back
 * in order once the outermost callback has returned. Other
 * event bits are not supported; a zero mask or a null callback removes it. */
RTE_API int InstallComCallback(int port, int eventMask, int notifyCount, int eventChar,
                               ComCallbackPtr callback, void *callbackData) RTE_NOEXCEPT;

/* Sharing. While this program has a port open on a device or an address,
 * it serves the port to the same user's other programs, through a socket
 * in the user's private link folder (GetRS232LinkFolder; mode 0600, the
 * peer's user checked by its credentials). Another program of the user
 * that opens the same device (held: it would get RS232_InUse) or the same
 * address then reaches it through this one: every byte the port receives
 * goes to it as to this program, and each line it writes (up to its
 * carriage return) goes out whole between this program's own writes,
 * never inside one. Its settings are the holder's (SetXMode and the like
 * change nothing there). When the holder closes the port, or the device
 * goes, the sharer's port is gone (ComDeviceGone) with the reason "PATH:
 * the program that held the port (vantor, pid 4242) let it go". Another
 * user's program gets RS232_InUse as before. */
typedef void (*ComShareCallbackPtr)(int portNumber, const char *line, int count, const char *sender,
                                    void *callbackData);
/* Calls back, on the loop and never inside another callback of the program,
 * once for each line a sharer wrote on the open port: the line with its
 * carriage return (count bytes), and who sent it, "vantorctl, pid 4242"
 * (the program's name escaped). A null callback removes it. 0 or a
 * negative code. */
RTE_API int InstallComShareCallback(int port, ComShareCallbackPtr callback, void *callbackData) RTE_NOEXCEPT;
/* 1 when the open port goes through another program of this user that
 * holds it, its name and pid ("vantor, pid 4242") copied into buffer (at
 * most size - 1 bytes and a zero); 0 when this program holds it itself; or
 * a negative code. */
RTE_API int GetComHolder(int port, char *buffer, size_t size) RTE_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
