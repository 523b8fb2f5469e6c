// One open serial port: its device, the settings it had before we took it,
// the two queues and the event callback. The engine's loop moves bytes
// between the device and the queues; the C functions of rs232.h work on the
// queues. Everything here runs on the thread that runs the loop.
#pragma once

#include <termios.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "rs232.h"
#include "serial/mqttport.hpp"
#include "serial/net.hpp"
#include "serial/telnet.hpp"

namespace rte::serial {

constexpr int kFirstPort = 1;
constexpr int kLastPort = 8;
constexpr int kDefaultQueueSize = 512;
constexpr double kDefaultTimeLimit = 10.0;  // seconds, until SetComTime

// Bytes waiting in one direction, consumed from the front.
class ByteQueue {
public:
    size_t size() const { return data_.size() - head_; }
    bool empty() const { return size() == 0; }
    const char *front() const { return data_.data() + head_; }
    void append(const char *p, size_t n) { data_.append(p, n); }
    void drop(size_t n);
    void clear() { data_.clear(); head_ = 0; }

private:
    std::string data_;
    size_t head_ = 0;
};

// When bytes of the input queue were read from the device: the engine's
// clock and the wall clock (seconds since the epoch). One for each read,
// up to the byte `end` (counted from the open, not from the queue's front).
struct Arrival {
    uint64_t end = 0;
    double engine = 0, epoch = 0;
};

struct Port {
    int number = 0;
    unsigned generation = 0;   // tells a reopened port from the one a caller knew
    std::string path;          // as opened
    NetKind net = NetKind::None;  // a device, or the kind of network address
    int fd = -1;               // the terminal, or the socket
    std::unique_ptr<TelnetCodec> telnet;  // with RFC 2217
    std::unique_ptr<MqttLink> mqtt;       // a gateway on a broker: fd is its link's end
    std::string holder;        // Shared: the program that holds it, "vantor, pid 4242"
    ByteQueue wire;            // with RFC 2217: bytes encoded, not yet taken by the socket
                               // (bounded, owedBound: a server that asks and never reads)
    double openedAt = 0;       // monotonicNow() at the open
    int poller = -1;           // epoll set the loop watches for this port
    bool wantOutput = false;   // poller also waits for room to write
    bool reading = true;       // poller waits for input (off while the input queue is full)
    bool gone = false;         // the device hung up or failed: only CloseCom is left
    std::string goneReason;    // why, for the calls that find it gone
    termios saved{};
    bool haveSaved = false;

    ByteQueue in, out;
    uint64_t inTaken = 0;           // bytes taken from the front of `in` since the open
    std::deque<Arrival> arrivals;   // of the bytes in `in`, oldest first
    Arrival lastLine;               // of the line the latest read took
    bool haveLastLine = false;
    size_t inCap = kDefaultQueueSize, outCap = kDefaultQueueSize;
    double timeLimit = kDefaultTimeLimit;
    int xmode = 0, ctsmode = 0;

    // Event callback.
    ComCallbackPtr callback = nullptr;
    void *callbackData = nullptr;
    int eventMask = 0;
    int eventChar = -1;
    long pendingEvents = 0;    // event characters arrived and not yet called back
    bool skippingLine = false; // dropping a line longer than the input queue, up to its event character
    long droppedLines = 0;     // lines longer than the input queue dropped since the open
    bool inCallback = false;
    bool dispatchPosted = false;
};

// The open port with this number, or null.
Port *find(int number);
// Opens and configures; returns 0 or a negative RS232_ code. An open port
// with the same number is closed first.
int open(int number, const std::string &device, long baud, int parity, int dataBits, int stopBits,
         int inQueue, int outQueue);
int close(int number);
// The input queue's front goes (the arrival of its last byte is the line's),
// or all of it goes.
void takeInput(Port &p, size_t n);
void clearInput(Port &p);
// Applies xmode/ctsmode/settings that live in the terminal's flags.
int applyHandshake(Port &p);
// The name a process gives itself (its command), escaped: a process names
// itself as it likes (escape sequences, a line feed). "" when it is gone.
std::string processName(int pid);
// The device gave up (or the connection was lost, with the system's error
// when there was one, or dropped by us for the reason `why`): only
// CloseCom is left. A connection lost within kQuickLoss of its open counts
// as a failed try of its address.
void markGone(Port &p, int err = 0, const std::string &why = {});
// Drops what has arrived and not been read: the driver's, or what the
// socket holds at the call (a server that never pauses keeps sending).
void discardReceived(Port &p);
// With RFC 2217, what the port may owe its server: the encoded output
// queue (twice its size at most) and this much of answers and requests.
constexpr size_t kOwedRoom = 64 * 1024;
size_t owedBound(const Port &p);

// Opens a network address as ports do (net.cpp): connects within
// `seconds` and, for RFC 2217, agrees on the port option and sends the
// settings (`telnet` made then); the data that came meanwhile is in
// `early` (at most 64 KiB). Then it waits for a server that closes
// the connection at once: that is a failed open, counted as a refused one
// (mayTryNow), its reason "NAME: the server closed the connection at once,
// saying "WORDS"" with the server's words escaped. The socket, or a
// negative code with the reason noted.
int openAddress(const std::string &name, long baud, int parity, int dataBits, int stopBits, double seconds,
                std::unique_ptr<TelnetCodec> &telnet, std::string &early);
// 1 when a port named so may open now (a device there, or an address whose
// pause after a failure has passed), 0 otherwise.
int portReady(const std::string &name);
// Pumps: read what the device has into the input queue, write what the
// output queue holds. They mark the port gone when the device fails and
// return a negative code then.
int pullInput(Port &p);
int pushOutput(Port &p);
// Waits (polling this port's descriptor only) until `ready` or the port's
// time limit passes; returns 0, RS232_Timeout or an error of the device.
template <class F> int waitFor(Port &p, bool forOutput, F ready);
int waitOnce(Port &p, bool forOutput, double deadline);
double monotonicNow();

// Keeps a failure of the system as the reason of the failing call: the
// device's path (escaped), what failed and the system's reason; gives the
// code for it.
int reportSystemError(const std::string &path, const char *what, int err);
// The reason of the call under way; the C functions take it as the reason
// of their failure (GetRS232ErrorReason). Text from outside in it (paths,
// names) must be escaped already (escapeText). With `debug` it is also a
// debugging note.
void setReason(const std::string &text, bool debug = true);
// The reason noted since the last takeReason, emptied.
std::string takeReason();
// "serial: " and the text on stderr, when VQ_SERIAL_DEBUG asks for notes
// (set, neither empty nor "0"); nothing otherwise. Nothing else here writes
// to stderr.
void debugNote(const std::string &text);

// The serial devices present, in the order a port selector offers them;
// `note` says which place was passed over and why ("" when none was).
std::vector<RS232Device> listDevices(std::string &note);
// This user's private folder of links to simulated devices; with `create`
// made when missing. 0, or a negative code with the reason noted.
int linkFolder(std::string &dir, bool create);

// Non-standard and standard speeds through the kernel's own termios: 0 or
// the errno of the failure.
int setLineSpeed(int fd, long baud);

// Re-arms the port's poller for what it waits for now.
void rearm(Port &p);

template <class F>
int waitFor(Port &p, bool forOutput, F ready) {
    double deadline = monotonicNow() + p.timeLimit;
    while (!ready()) {
        int r = waitOnce(p, forOutput, deadline);
        if (r < 0) return r;
    }
    return 0;
}

}  // namespace rte::serial
