// The C functions of the serial ports: argument checks, the code and the
// reason of the latest call, and the queues of port.cpp.
#include "rs232.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/ioctl.h>
#include <termios.h>

#include "core/engine.hpp"
#include "serial/port.hpp"
#include "serial/share.hpp"

using namespace rte::serial;

namespace {

// The latest call's code and failure's reason, for the thread that made it.
thread_local int g_lastError = 0;
// Outlives a later success, since result replaces it on failure and leaves it alone otherwise: a
// failed call followed by a good one gives code 0 beside the old text.
thread_local std::string g_lastReason;

}  // namespace

// Also the fallback text of result when nothing more exact was noted. A code without a case here
// comes out as "unknown error code".
const char *GetRS232ErrorString(int code) noexcept {
    switch (code) {
    case RS232_NoError: return "no error";
    case RS232_CannotOpen: return "cannot open: no such device or server, or not a terminal";
    case RS232_InvalidPort: return "invalid port number (must be 1 to 8)";
    case RS232_PortNotOpen: return "the port is not open";
    case RS232_InUse: return "in use by another program or another port";
    case RS232_NoPermission: return "no permission to use the device";
    case RS232_InvalidParameter:
        return "invalid parameter (speed, parity, data bits, stop bits, a count or a time limit)";
    case RS232_IOError: return "input/output error: the system refused a setting or an operation";
    case RS232_DeviceGone: return "the device is gone (hung up, unplugged or its connection lost)";
    case RS232_QueueFull: return "the queue is full";
    case RS232_Timeout: return "the time limit passed";
    default: return "unknown error code";
    }
}

namespace {

// The C functions that record their outcome return through here. Counts and other values from 0 up
// are stored as 0, so a write of 20 bytes returns 20 and leaves 0 as the latest code. The noted
// reason is taken even on success, so that it can't be blamed on a later failure.
int result(int code) {
    g_lastError = code < 0 ? code : 0;
    std::string noted = takeReason();
    if (code < 0) g_lastReason = noted.empty() ? GetRS232ErrorString(code) : noted;
    return code;
}

// The open port, or the code to give back for this number. A call starts
// here: a reason noted before it (by the loop) is not its own, except that
// of a device found gone earlier.
Port *openPort(int number, int &code) {
    takeReason();
    if (number < kFirstPort || number > kLastPort) {
        code = RS232_InvalidPort;
        setReason("port " + std::to_string(number) + ": invalid port number (must be 1 to 8)", false);
        return nullptr;
    }
    Port *p = find(number);
    code = p ? 0 : RS232_PortNotOpen;
    if (!p) setReason("port " + std::to_string(number) + " is not open", false);
    else if (p->gone) setReason(p->goneReason, false);
    // A port whose device is gone still comes back, with code 0, because some calls work on it:
    // each caller tests gone where it matters. Its reason is noted already, so a following
    // result(RS232_DeviceGone) keeps that text, while a success drops it.
    return p;
}

// Where the terminator lies within the first `limit` bytes, or -1.
long terminatorAt(const ByteQueue &q, size_t limit, int terminator) {
    // The limit counts from the queue's front: with "abcdef\n" and a limit of 5 the answer is -1,
    // although the terminator waits at offset 6.
    size_t n = std::min(q.size(), limit);
    const void *hit = std::memchr(q.front(), terminator, n);
    return hit ? static_cast<const char *>(hit) - q.front() : -1;
}

}  // namespace

extern "C" {

int OpenComConfig(int port, const char *deviceName, long baudRate, int parity, int dataBits, int stopBits,
                  int inputQueueSize, int outputQueueSize) noexcept {
    return rte::guarded([&]() -> int {
        // The port need not be open yet, so openPort can't be used here and the older reason is
        // emptied by hand. The inner guarded sits inside result, so the code it gives back is
        // recorded as the latest one; the outer one's value goes straight to the caller.
        takeReason();
        return result(rte::guarded(
            [&] {
                // A std::string can't be made from a null pointer, hence the empty name in its
                // place.
                return rte::serial::open(port, deviceName ? deviceName : "", baudRate, parity, dataBits, stopBits, inputQueueSize,
                            outputQueueSize);
            },
            static_cast<int>(RS232_IOError)));
    }, static_cast<int>(RS232_IOError));
}

int CloseCom(int port) noexcept {
    return rte::guarded([&]() -> int {
        int code;
        // No test of gone: closing is the one thing left to do with such a port.
        if (!openPort(port, code)) return result(code);
        return result(rte::guarded([&] { return rte::serial::close(port); }, static_cast<int>(RS232_IOError)));
    }, static_cast<int>(RS232_IOError));
}

int SetXMode(int port, int mode) noexcept {
    return rte::guarded([&]() -> int {
        int code;
        Port *p = openPort(port, code);
        if (!p) return result(code);
        // Stored before it is applied, because applyHandshake reads it from the port. When that
        // fails, nothing here puts the former mode back.
        p->xmode = mode != 0;
        return result(applyHandshake(*p));
    }, static_cast<int>(RS232_IOError));
}

int SetCTSMode(int port, int mode) noexcept {
    return rte::guarded([&]() -> int {
        int code;
        Port *p = openPort(port, code);
        if (!p) return result(code);
        p->ctsmode = mode != 0;
        return result(applyHandshake(*p));
    }, static_cast<int>(RS232_IOError));
}

int SetComTime(int port, double seconds) noexcept {
    return rte::guarded([&]() -> int {
        int code;
        Port *p = openPort(port, code);
        if (!p) return result(code);
        // Written as a negation so that NaN, which fails every comparison, is refused too. Zero is
        // allowed: waitFor asks ready before it waits, so a call that has what it needs still
        // succeeds.
        if (!(seconds >= 0)) return result(RS232_InvalidParameter);
        p->timeLimit = seconds;
        return result(0);
    }, static_cast<int>(RS232_IOError));
}

int ComWrt(int port, const char *buffer, int count) noexcept {
    return rte::guarded([&]() -> int {
        int code;
        Port *p = openPort(port, code);
        if (!p) return result(code);
        if (count < 0 || (count > 0 && !buffer)) return result(RS232_InvalidParameter);
        if (p->gone) return result(RS232_DeviceGone);
        return result(rte::guarded(
            [&] {
                // Long writes go in pieces. With an empty queue of 512 and a count of 1300, and a
                // device that takes all at once, the pieces are 512, 512 and 276. The call returns
                // once the last piece is queued and pushed, not when the queue has drained. On an
                // error the pieces already queued are not taken back, and the code doesn't tell
                // how many there were.
                size_t done = 0, total = static_cast<size_t>(count);
                while (done < total) {
                    // Sizes are unsigned, so a plain subtraction would wrap to a huge room if the
                    // queue ever held more than its capacity.
                    size_t room = p->outCap > p->out.size() ? p->outCap - p->out.size() : 0;
                    size_t take = std::min(room, total - done);
                    p->out.append(buffer + done, take);
                    done += take;
                    if (int r = pushOutput(*p); r < 0) return r;
                    if (done < total) {
                        // One free byte ends the wait, and each wait starts a new time limit: at
                        // 10 seconds, a write that waits three times may last nearly 30.
                        int r = waitFor(*p, true, [&] { return p->out.size() < p->outCap; });
                        if (r < 0) return r;
                    }
                }
                return count;
            },
            static_cast<int>(RS232_IOError)));
    }, static_cast<int>(RS232_IOError));
}

int ComRdTerm(int port, char *buffer, int count, int terminator) noexcept {
    return rte::guarded([&]() -> int {
        int code;
        Port *p = openPort(port, code);
        if (!p) return result(code);
        // memchr compares unsigned bytes, so a terminator above 127 must be passed as 128 to 255,
        // not as a negative char.
        if (count < 0 || (count > 0 && !buffer) || terminator < 0 || terminator > 255)
            return result(RS232_InvalidParameter);
        size_t want = static_cast<size_t>(count);
        // Either enough bytes or a terminator among them will do. On a timeout neither holds, and
        // the bytes that did come stay queued for the next read. A count of 0 is ready at once.
        auto ready = [&] { return p->in.size() >= want || terminatorAt(p->in, want, terminator) >= 0; };
        if (!ready()) {
            // The return value isn't needed: a failure marks the port gone, and ready then decides
            // whether the queue can still serve this read.
            pullInput(*p);
            if (!ready()) {
                if (p->gone) return result(RS232_DeviceGone);
                // What came before the device went is still read.
                if (int r = waitFor(*p, false, ready); r < 0 && !ready()) return result(r);
            }
        }
        // With "42\n17" and a count of 10 the caller gets "42" and 2, and "17" stays. With
        // "1234\n" and a count of 4 the terminator lies outside the search: the call gives 4, and
        // the next one finds it at the front and returns 0.
        long at = terminatorAt(p->in, want, terminator);
        size_t n = at >= 0 ? static_cast<size_t>(at) : want;
        // Copied before takeInput drops the bytes. No zero is added at the end, and the test of n
        // keeps a null buffer, legal with a count of 0, away from memcpy.
        if (n) std::memcpy(buffer, p->in.front(), n);
        // The terminator goes too, though it is neither copied nor counted; as the last byte
        // taken, its arrival is the one ComLineArrival reports.
        takeInput(*p, at >= 0 ? n + 1 : n);
        // Room again: let the loop read what the device holds back.
        if (!p->reading && !p->gone) pullInput(*p);
        return result(static_cast<int>(n));
    }, static_cast<int>(RS232_IOError));
}

int FlushOutQ(int port) noexcept {
    return rte::guarded([&]() -> int {
        int code;
        Port *p = openPort(port, code);
        if (!p) return result(code);
        // Done before the test of gone, so the queue is emptied even when the call fails. Bytes
        // already encoded in wire stay, and GetOutQLen goes on counting them.
        p->out.clear();
        if (p->gone) return result(RS232_DeviceGone);
        if (p->wantOutput) {
            p->wantOutput = false;
            rearm(*p);
        }
        return result(0);
    }, static_cast<int>(RS232_IOError));
}

int FlushInQ(int port) noexcept {
    return rte::guarded([&]() -> int {
        int code;
        Port *p = openPort(port, code);
        if (!p) return result(code);
        clearInput(*p);
        // The counted event characters belonged to the bytes just dropped; keeping the count would
        // call back for lines that can't be read any more.
        p->pendingEvents = 0;
        // What arrives after the flush counts as the start of a new line, even if an overlong one
        // was being dropped.
        p->skippingLine = false;
        if (p->gone) return result(RS232_DeviceGone);
        discardReceived(*p);
        if (!p->reading) {
            // Reading stops while the queue is full. Now there is room, and the flag must be set
            // before rearm, which goes by it.
            p->reading = true;
            rearm(*p);
        }
        return result(0);
    }, static_cast<int>(RS232_IOError));
}

int GetInQLen(int port) noexcept {
    return rte::guarded([&]() -> int {
        int code;
        Port *p = openPort(port, code);
        if (!p) return result(code);
        // Brings the count up to date without waiting for the loop. If the device fails here, the
        // call still returns what the queue holds, not an error.
        if (!p->gone) pullInput(*p);
        // What the driver holds beyond the queue's room counts too.
        int held = 0;
        // A socket's bytes may be the server's protocol, not the line's: a
        // network port counts what the read above took.
        if (p->gone || p->net != rte::serial::NetKind::None || ioctl(p->fd, FIONREAD, &held) != 0 || held < 0)
            held = 0;
        // With 512 bytes queued and 100 in the driver the answer is 612. The cap keeps a huge
        // total from turning negative, which would read as an error code.
        size_t total = p->in.size() + static_cast<size_t>(held);
        return result(static_cast<int>(std::min<size_t>(total, INT_MAX)));
    }, static_cast<int>(RS232_IOError));
}

int GetOutQLen(int port) noexcept {
    return rte::guarded([&]() -> int {
        int code;
        Port *p = openPort(port, code);
        if (!p) return result(code);
        // With RFC 2217 this can exceed what was written, as encoding may lengthen the data.
        return result(static_cast<int>(p->out.size() + p->wire.size()));
    }, static_cast<int>(RS232_IOError));
}

int ReturnRS232Err(void) noexcept { return g_lastError; }

// Goes round openPort and result, as do ComDeviceGone and ComLineArrival, so asking leaves the
// latest code and reason of an earlier failure as they were.
int ComDroppedLines(int port) noexcept {
    if (port < kFirstPort || port > kLastPort) return RS232_InvalidPort;
    Port *p = find(port);
    if (!p) return RS232_PortNotOpen;
    // A gateway on a broker drops lines too, in its link, when the port is
    // not read.
    long dropped = p->droppedLines + (p->mqtt ? p->mqtt->droppedLines() : 0);
    return static_cast<int>(std::min<long>(dropped, INT_MAX));
}

int ComDeviceGone(int port) noexcept {
    return rte::guarded([&]() -> int {
        if (port < kFirstPort || port > kLastPort) return RS232_InvalidPort;
        Port *p = find(port);
        if (!p) return RS232_PortNotOpen;
        return p->gone ? 1 : 0;
    }, static_cast<int>(RS232_IOError));
}

int ComLineArrival(int port, double *engineSeconds, double *epochSeconds) noexcept {
    return rte::guarded([&]() -> int {
        if (port < kFirstPort || port > kLastPort) return RS232_InvalidPort;
        Port *p = find(port);
        if (!p) return RS232_PortNotOpen;
        // Returns 0 with both outputs untouched until a read has taken a line. Either pointer may
        // be null when that clock isn't wanted.
        if (!p->haveLastLine) return 0;
        if (engineSeconds) *engineSeconds = p->lastLine.engine;
        if (epochSeconds) *epochSeconds = p->lastLine.epoch;
        return 1;
    }, static_cast<int>(RS232_IOError));
}

int InstallComShareCallback(int port, ComShareCallbackPtr callback, void *callbackData) noexcept {
    return rte::guarded([&]() -> int {
        int code;
        Port *p = openPort(port, code);
        if (!p) return result(code);
        SharedLineNote note;
        if (callback)
            note = [port, callback, callbackData](const std::string &line, const std::string &sender) {
                // The lambda holds the port's number, not its Port, so it keeps no pointer into a
                // port that may be closed. Both texts belong to the strings passed in: a callback
                // that needs them later must copy them, and callbackData must live as long as the
                // callback is installed.
                callback(port, line.data(), static_cast<int>(line.size()), sender.c_str(), callbackData);
            };
        onSharedLine(*p, std::move(note));
        return result(0);
    }, static_cast<int>(RS232_IOError));
}

int GetComHolder(int port, char *buffer, size_t size) noexcept {
    return rte::guarded([&]() -> int {
        int code;
        Port *p = openPort(port, code);
        if (!p) return result(code);
        if (p->net != rte::serial::NetKind::Shared) return result(0);
        // A name too long for the buffer is cut but still ends in a zero; the return value is 1
        // either way.
        if (buffer && size > 0) std::snprintf(buffer, size, "%s", p->holder.c_str());
        return result(1);
    }, static_cast<int>(RS232_IOError));
}

int GetRS232ErrorReason(char *buffer, size_t size) noexcept {
    return rte::guarded([&]() -> int {
        if (buffer && size > 0) std::snprintf(buffer, size, "%s", g_lastReason.c_str());
        // Gives the full length, not what fitted: for a reason of 25 characters and a size of 10,
        // 9 characters and a zero are written and 25 is returned. A null buffer asks for the
        // length alone.
        return static_cast<int>(g_lastReason.size());
    }, static_cast<int>(RS232_IOError));
}

int ComPortReady(const char *deviceName) noexcept {
    return rte::guarded([&]() -> int {
        if (!deviceName) return RS232_InvalidParameter;
        return portReady(deviceName);
    }, 0);
}

int GetRS232Devices(RS232Device *devices, int capacity) noexcept {
    // Without memory to list them, no device is found.
    return rte::guarded([&]() -> int {
        std::string note;
        std::vector<RS232Device> found = listDevices(note);
        // Set directly, since result would keep a reason with a negative code alone and this note
        // can go with a good list. An empty note clears the former reason; the latest code stays
        // as it was.
        g_lastReason = note;
        if (!note.empty()) debugNote(note);
        // The return value counts the devices found, not those copied: 5 found with a capacity of
        // 3 fills three entries and returns 5.
        for (size_t i = 0; devices && i < found.size() && static_cast<int>(i) < capacity; ++i) devices[i] = found[i];
        return static_cast<int>(found.size());
    }, 0);
}

int GetRS232Gateways(const char *brokerUrl, const char *topicPrefix, RS232Device *devices, int capacity) noexcept {
    return rte::guarded([&]() -> int {
        takeReason();
        // Unlike GetRS232Devices, a null array is refused unless the capacity is 0, which asks for
        // the count alone.
        if (!brokerUrl || capacity < 0 || (capacity > 0 && !devices)) return result(RS232_InvalidParameter);
        std::vector<RS232Device> found;
        int code = listMqttGateways(brokerUrl, topicPrefix && *topicPrefix ? topicPrefix : "vantor", found);
        if (code < 0) return result(code);
        for (size_t i = 0; i < found.size() && static_cast<int>(i) < capacity; ++i) devices[i] = found[i];
        return result(static_cast<int>(std::min<size_t>(found.size(), INT_MAX)));
    }, static_cast<int>(RS232_IOError));
}

int GetRS232LinkFolder(char *buffer, size_t size) noexcept {
    return rte::guarded([&]() -> int {
        takeReason();
        std::string dir;
        int code = linkFolder(dir, true);
        // The ending zero needs room too, so a path of 20 characters takes a size of 21. A cut
        // path would name another folder, hence a failure rather than a shortened text. The folder
        // may have been made by then.
        if (code == 0 && (!buffer || dir.size() >= size)) code = RS232_InvalidParameter;
        if (code == 0) std::snprintf(buffer, size, "%s", dir.c_str());
        return result(code);
    }, static_cast<int>(RS232_IOError));
}

int InstallComCallback(int port, int eventMask, int notifyCount, int eventChar, ComCallbackPtr callback,
                       void *callbackData) noexcept {
    return rte::guarded([&]() -> int {
        (void)notifyCount;
        int code;
        Port *p = openPort(port, code);
        if (!p) return result(code);
        // Removal comes before the checks below, so the event character doesn't matter for it.
        if (eventMask == 0 || !callback) {
            p->callback = nullptr;
            p->eventMask = 0;
            p->pendingEvents = 0;
            p->skippingLine = false;
            return result(0);
        }
        // A refusal leaves the callback installed earlier in force. Other bits beside LWRS_RXFLAG
        // pass this test but are not stored.
        if (!(eventMask & LWRS_RXFLAG) || eventChar < 0 || eventChar > 255) return result(RS232_InvalidParameter);
        p->callback = callback;
        p->callbackData = callbackData;
        p->eventMask = LWRS_RXFLAG;
        p->eventChar = eventChar;
        // Event characters counted for the former callback are not reported to the new one, and
        // this call doesn't search the bytes already queued.
        p->pendingEvents = 0;
        p->skippingLine = false;
        return result(0);
    }, static_cast<int>(RS232_IOError));
}

}  // extern "C"
