// The telnet side of a serial port reached through a network server that
// sets the remote port (RFC 854 with the COM-PORT-OPTION of RFC 2217), as
// bytes in and bytes out: no sockets and no clock here. The port feeds what
// the server sent to decode(), which gives the data for the input queue and
// the answers the server is owed; encode() makes the port's data safe to
// send; the other calls make the requests.
//
// Options are agreed as RFC 1143 has it, without its queues: an answer is
// sent only when the option's state changes, so two sides never loop. We
// offer COM-PORT-OPTION and binary transmission both ways and ask the
// server to suppress go-ahead; any other option the server offers or asks
// for is refused.
#pragma once

#include <cstdint>
#include <string>

namespace rte::serial {

class TelnetCodec {
public:
    // Bytes of the protocol.
    enum : unsigned char {
        kSe = 240, kNop = 241, kSb = 250, kWill = 251, kWont = 252, kDo = 253, kDont = 254, kIac = 255,
    };
    enum : unsigned char { kBinary = 0, kSuppressGoAhead = 3, kComPort = 44 };
    // COM-PORT-OPTION commands, client to server; the server answers each
    // with its number plus 100.
    enum : unsigned char {
        kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4, kSetControl = 5,
        kPurgeData = 12, kServerOffset = 100,
    };
    // SET-CONTROL values.
    enum : unsigned char { kNoFlowControl = 1, kXonXoff = 2, kHardwareFlow = 3 };

    // What the server said of COM-PORT-OPTION so far.
    enum class ComPort { Unknown, Agreed, Refused };

    // Our offers, sent once the connection is up.
    std::string start();
    // Takes `n` bytes from the server: data (IAC IAC as one 255; a NUL
    // after CR dropped while the server does not send binary) is appended
    // to `data`, answers owed to the server to `reply`. A command cut
    // between two calls is kept until the rest comes.
    void decode(const char *bytes, size_t n, std::string &data, std::string &reply);
    // `n` bytes of data as they go on the wire: 255 doubled, and CR
    // followed by NUL while the server has not agreed to take binary.
    void encode(const char *bytes, size_t n, std::string &wire) const;

    // The requests setting the remote port: speed in bit/s, data bits 5 to
    // 8, parity 0 none, 1 odd, 2 even, 3 mark, 4 space, stop bits 1 or 2.
    static std::string setLine(long baud, int dataBits, int parity, int stopBits);
    // SET-CONTROL with one of its values (flow control: kNoFlowControl...).
    static std::string setControl(unsigned char value);
    // Asks the server to drop what it holds from the device for us.
    static std::string purgeReceived();

    ComPort comPort() const { return comPort_; }
    // The speed the server last said the port has, 0 before it said.
    long serverBaud() const { return serverBaud_; }
    // Whether the server has told that it stopped taking data (FLOWCONTROL-
    // SUSPEND) and not yet that it takes it again.
    bool suspended() const { return suspended_; }

private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    enum class Side : unsigned char { No, Yes, WantYes };
    static bool weAccept(unsigned char option);   // we do it when asked
    static bool theyMay(unsigned char option);    // the server may do it
    void option(unsigned char verb, unsigned char opt, std::string &reply);
    void subnegotiation();

    State state_ = State::Data;
    unsigned char verb_ = 0;
    bool afterCr_ = false;
    std::string sub_;
    Side us_[256] = {};    // options we do
    Side him_[256] = {};   // options the server does
    ComPort comPort_ = ComPort::Unknown;
    long serverBaud_ = 0;
    bool suspended_ = false;
};

}  // namespace rte::serial
