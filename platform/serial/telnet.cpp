// Telnet with the COM-PORT-OPTION, as a codec of bytes (see telnet.hpp).
#include "telnet.hpp"

namespace rte::serial {

namespace {

// Turns a server's telnet stream into plain data plus the answers owed, and outgoing data and port
// settings into telnet bytes. decode() runs a state machine one byte at a time and hands finished
// commands to option() or subnegotiation(), which update the option tables, the speed and the
// suspend flag. encode() reads the same tables, so how it writes a CR depends on what decode() has
// seen. start() belongs before the first decode(), because it marks as pending the offers that the
// server's answers settle. The request builders are static and touch none of this state.
std::string command(unsigned char verb, unsigned char option) {
    return {static_cast<char>(TelnetCodec::kIac), static_cast<char>(verb), static_cast<char>(option)};
}

// IAC SB COM-PORT-OPTION cmd value... IAC SE, a 255 in the value doubled.
std::string comPortRequest(unsigned char cmd, const std::string &value) {
    std::string s = {static_cast<char>(TelnetCodec::kIac), static_cast<char>(TelnetCodec::kSb),
                     static_cast<char>(TelnetCodec::kComPort), static_cast<char>(cmd)};
    for (char c : value) {
        s += c;
        // A single 255 would be read as the start of a command and cut the value short; a speed of
        // 255 goes out as 0, 0, 0, 255, 255.
        if (static_cast<unsigned char>(c) == TelnetCodec::kIac) s += c;
    }
    s += static_cast<char>(TelnetCodec::kIac);
    s += static_cast<char>(TelnetCodec::kSe);
    return s;
}

}  // namespace

bool TelnetCodec::weAccept(unsigned char option) {
    return option == kBinary || option == kSuppressGoAhead || option == kComPort;
}

bool TelnetCodec::theyMay(unsigned char option) { return option == kBinary || option == kSuppressGoAhead; }

std::string TelnetCodec::start() {
    // WantYes means asked but not answered: option() then takes the server's agreement without
    // replying, as the request below was already our half of the exchange.
    us_[kComPort] = us_[kBinary] = Side::WantYes;
    him_[kBinary] = him_[kSuppressGoAhead] = Side::WantYes;
    return command(kWill, kComPort) + command(kWill, kBinary) + command(kDo, kBinary) +
           command(kDo, kSuppressGoAhead);
}

void TelnetCodec::option(unsigned char verb, unsigned char opt, std::string &reply) {
    switch (verb) {
    case kWill:
        // A refused option stays at No, so each repeated offer is refused again; in the other two
        // states the offer is only recorded.
        if (him_[opt] == Side::No) {
            bool yes = theyMay(opt);
            if (yes) him_[opt] = Side::Yes;
            reply += command(yes ? kDo : kDont, opt);
        } else {
            him_[opt] = Side::Yes;
        }
        break;
    case kWont:
        // From WantYes this is the server declining our request, which needs no answer; only
        // leaving Yes is acknowledged.
        if (him_[opt] == Side::Yes) reply += command(kDont, opt);
        him_[opt] = Side::No;
        break;
    case kDo:
        if (us_[opt] == Side::No) {
            bool yes = weAccept(opt);
            if (yes) us_[opt] = Side::Yes;
            reply += command(yes ? kWill : kWont, opt);
        } else {
            us_[opt] = Side::Yes;
        }
        if (opt == kComPort && us_[opt] == Side::Yes) comPort_ = ComPort::Agreed;
        break;
    case kDont:
        if (us_[opt] == Side::Yes) reply += command(kWont, opt);
        us_[opt] = Side::No;
        // This also replaces an earlier Agreed, so comPort() can change during a connection.
        if (opt == kComPort) comPort_ = ComPort::Refused;
        break;
    default:
        break;
    }
}

void TelnetCodec::subnegotiation() {
    if (sub_.size() < 2 || static_cast<unsigned char>(sub_[0]) != kComPort) return;
    const unsigned char cmd = static_cast<unsigned char>(sub_[1]);
    if (cmd == kServerOffset + kSetBaudRate && sub_.size() >= 6) {
        unsigned long baud = 0;
        // The speed comes high byte first: 0, 0, 37, 128 gives 37 * 256 + 128 = 9600. The cast
        // keeps bytes above 127 from being sign-extended.
        for (size_t i = 2; i < 6; ++i) baud = baud << 8 | static_cast<unsigned char>(sub_[i]);
        serverBaud_ = static_cast<long>(baud);
    } else if (cmd == kServerOffset + 8) {  // FLOWCONTROL-SUSPEND
        // Only recorded here: encode() goes on converting bytes, so holding output back is up to
        // the caller of suspended().
        suspended_ = true;
    } else if (cmd == kServerOffset + 9) {  // FLOWCONTROL-RESUME
        suspended_ = false;
    }
    // The other answers confirm a setting, or report line and modem states
    // that a server without modem lines may never send: nothing waits on
    // them.
}

void TelnetCodec::decode(const char *bytes, size_t n, std::string &data, std::string &reply) {
    for (size_t i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        switch (state_) {
        case State::Data:
            if (b == kIac) {
                state_ = State::Iac;
                break;
            }
            // afterCr_ is a member, so the pair is recognised even when CR ends one call and NUL
            // begins the next.
            if (b == 0 && afterCr_ && him_[kBinary] != Side::Yes) {
                afterCr_ = false;
                break;
            }
            afterCr_ = b == '\r';
            data += static_cast<char>(b);
            break;
        case State::Iac:
            // Set first so that a command of a single byte returns to data by itself; the branches
            // below override it when more bytes belong to the command.
            state_ = State::Data;
            if (b == kIac) {
                afterCr_ = false;
                data += static_cast<char>(b);
            } else if (b >= kWill && b <= kDont) {
                verb_ = b;
                state_ = State::Option;
            } else if (b == kSb) {
                sub_.clear();
                state_ = State::Sub;
            }
            // NOP, go-ahead, data mark and the other commands carry nothing
            // for a serial line.
            break;
        case State::Option:
            option(verb_, b, reply);
            state_ = State::Data;
            break;
        case State::Sub:
            if (b == kIac) state_ = State::SubIac;
            else if (sub_.size() < 256) sub_ += static_cast<char>(b);
            break;
        case State::SubIac:
            if (b == kIac) {
                if (sub_.size() < 256) sub_ += static_cast<char>(b);
                state_ = State::Sub;
            } else {
                // IAC SE ends it; any other command ends it too (a broken
                // subnegotiation is not to swallow the data after it).
                subnegotiation();
                state_ = State::Data;
            }
            break;
        }
    }
}

void TelnetCodec::encode(const char *bytes, size_t n, std::string &wire) const {
    // WantYes does not count: until the server's DO arrives, each CR still gets its NUL. Then 'A',
    // 255, CR goes out as 'A', 255, 255, CR, 0.
    const bool binary = us_[kBinary] == Side::Yes;
    for (size_t i = 0; i < n; ++i) {
        wire += bytes[i];
        if (static_cast<unsigned char>(bytes[i]) == kIac) wire += bytes[i];
        else if (bytes[i] == '\r' && !binary) wire += '\0';
    }
}

std::string TelnetCodec::setLine(long baud, int dataBits, int parity, int stopBits) {
    const unsigned long b = static_cast<unsigned long>(baud);
    // High byte first, as subnegotiation() reads it back: 115200 becomes 0, 1, 194, 0. Nothing
    // here checks ranges, so the arguments must already be valid.
    std::string speed = {static_cast<char>(b >> 24 & 0xff), static_cast<char>(b >> 16 & 0xff),
                         static_cast<char>(b >> 8 & 0xff), static_cast<char>(b & 0xff)};
    // On the wire parity counts from 1 (none), and stop sizes are 1 and 2.
    return comPortRequest(kSetBaudRate, speed) + comPortRequest(kSetDataSize, std::string(1, static_cast<char>(dataBits))) +
           comPortRequest(kSetParity, std::string(1, static_cast<char>(parity + 1))) +
           comPortRequest(kSetStopSize, std::string(1, static_cast<char>(stopBits)));
}

std::string TelnetCodec::setControl(unsigned char value) {
    return comPortRequest(kSetControl, std::string(1, static_cast<char>(value)));
}

std::string TelnetCodec::purgeReceived() { return comPortRequest(kPurgeData, std::string(1, '\1')); }

}  // namespace rte::serial
