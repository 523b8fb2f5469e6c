// Network adapter identity: the adapter readers and the computer identifier.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VQManip.h"
#include "adapters.h"
#include "syllables.hpp"

namespace {

using vqtest::digitSyllables;

// Runs the plain or the checking converter and returns its text. The buffer starts full of 'x', so
// the zero that ends the text has to come from the converter. A result other than 1 fails the test
// but does not stop it.
std::string pcid(const std::string &mac, bool withCheck) {
    char dst[64];
    std::memset(dst, 'x', sizeof dst);
    int r = withCheck ? VQ_Conv_MAC_to_PCID_with_Check(mac.c_str(), dst)
                      : VQ_Conv_MAC_to_PCID(mac.c_str(), dst);
    EXPECT_EQ(r, 1) << mac;
    return dst;
}

// Keeps the status beside the text, because a rejected identifier is judged on both: 0 and an
// empty string.
struct Back {
    int result;
    std::string mac;
};
// Unlike pcid, this does not check the status itself, since RejectedIdentifiers expects 0 from it.
Back mac(const std::string &id, bool withCheck) {
    char dst[64];
    std::memset(dst, 'x', sizeof dst);
    int r = withCheck ? VQ_Conv_PCID_to_MAC_with_Check(id.c_str(), dst)
                      : VQ_Conv_PCID_to_MAC(id.c_str(), dst);
    return {r, dst};
}

// The number in brackets: the sum of both 24-bit halves modulo 97. For halves 0 and 560 it is 560
// % 97 = 75.
int check(unsigned long high, unsigned long low) { return static_cast<int>((high % 97 + low % 97) % 97); }

TEST(ComputerId, ZeroAndFullAddresses) {
    EXPECT_EQ(pcid("00-00-00-00-00-00", false), digitSyllables(0) + "-" + digitSyllables(0));
    EXPECT_EQ(pcid("00-00-00-00-00-00", true), digitSyllables(0) + "-" + digitSyllables(0) + "(0)");
    const std::string full = digitSyllables(16777215) + "-" + digitSyllables(16777215);
    EXPECT_EQ(pcid("FF-FF-FF-FF-FF-FF", false), full);
    // 16777215 % 97 is 95, so the bracketed number is 190 % 97 = 93.
    EXPECT_EQ(pcid("FF-FF-FF-FF-FF-FF", true),
              full + "(" + std::to_string(16777215 % 97 * 2 % 97) + ")");
    // Two halves of three two-byte syllables and the "-" make 2 * 6 + 1 = 13 bytes.
    EXPECT_EQ(full.size(), 13u);  // three syllables a half at most
}

TEST(ComputerId, AddressRoundTripsInUpperCase) {
    // high and low are the first and the last three address bytes as numbers, so an address ending
    // in 02-30 has low 0x230 = 560. The inputs vary case, separator and white space, while
    // canonical stays upper case with "-".
    struct Case {
        const char *in, *canonical;
        unsigned long high, low;
    } cases[] = {
        {"02-FC-00-00-00-01", "02-FC-00-00-00-01", 0x02FC00, 0x000001},
        {"aa:53:c8:2b:8a:50", "AA-53-C8-2B-8A-50", 0xAA53C8, 0x2B8A50},
        {" 12 - 34-56\t-78-9a-BC\n", "12-34-56-78-9A-BC", 0x123456, 0x789ABC},
        {"00-00-00-00-02-30", "00-00-00-00-02-30", 0, 560},
        {"FF.FF.FF.00.00.00", "FF-FF-FF-00-00-00", 0xFFFFFF, 0},
    };
    for (const auto &c : cases) {
        std::string id = pcid(c.in, false);
        EXPECT_EQ(id, digitSyllables(c.high) + "-" + digitSyllables(c.low)) << c.in;
        // The way back is compared with the canonical form and not with the input, because the
        // identifier does not keep the input's case or separators.
        Back b = mac(id, false);
        EXPECT_EQ(b.result, 1) << c.in;
        EXPECT_EQ(b.mac, c.canonical) << c.in;

        std::string checked = pcid(c.in, true);
        EXPECT_EQ(checked, id + "(" + std::to_string(check(c.high, c.low)) + ")") << c.in;
        b = mac(checked, true);
        EXPECT_EQ(b.result, 1) << c.in;
        EXPECT_EQ(b.mac, c.canonical) << c.in;
        // Without its bracketed part the identifier converts as well.
        b = mac(id, true);
        EXPECT_EQ(b.result, 1) << c.in;
        EXPECT_EQ(b.mac, c.canonical) << c.in;
    }
}

// A half that begins with a minus sign has no digits: it reads as zero and
// never as a 32-bit value whose identifier would not fit.
TEST(ComputerId, ASignedHalfReadsAsZero) {
    // Taken as two characters a byte, the first half is -1A2B3 and counts as 0. The check number
    // then comes from the low half alone: (0 + 1) % 97 = 1.
    EXPECT_EQ(pcid("-1-A2-B3-00-00-01", true), digitSyllables(0) + "-" + digitSyllables(1) + "(1)");
    EXPECT_EQ(pcid("00-00-01--F-FF-FF", false), digitSyllables(1) + "-" + digitSyllables(0));
}

TEST(ComputerId, RejectedIdentifiers) {
    const std::string id = pcid("AA-53-C8-2B-8A-50", false);
    // The halves leave 2 and 7 modulo 97, so the right number is 9. The first two cases below
    // therefore carry 10 and 106.
    const int good = check(0xAA53C8, 0x2B8A50);
    const std::string g = digitSyllables(5);
    // 106 equals 9 modulo 97 and must still fail, so the bracketed number is compared as it
    // stands. 16777216 is 2^24, the first value that three bytes cannot hold.
    struct Case {
        std::string text;
        bool withCheck;
    } cases[] = {
        {id + "(" + std::to_string((good + 1) % 97) + ")", true},  // tampered check
        {id + "(" + std::to_string(good + 97) + ")", true},
        {id + "(x)", true},
        {id + "(" + std::to_string(good) + ")", false},  // brackets are no syllables
        {vqtest::cp949("까") + "-" + g, false},           // outside the alphabet
        {g + "-" + g + "ab", true},
        {g + g, false},                                   // no "-"
        {digitSyllables(16777216) + "-" + g, true},       // beyond 24 bits
        {g + "-" + digitSyllables(0) + digitSyllables(0) + digitSyllables(0) + digitSyllables(0) +
             digitSyllables(0) + digitSyllables(5),
         false},  // a half longer than 11 bytes
    };
    // The text must come back empty too: mac() fills its buffer with 'x', so the converter has to
    // write the terminator even when it refuses.
    for (const auto &c : cases) {
        Back b = mac(c.text, c.withCheck);
        EXPECT_EQ(b.result, 0) << c.text;
        EXPECT_EQ(b.mac, "") << c.text;
    }
    // The counterpart of the cases above: with the right number the same identifier is accepted,
    // so their failures come from the altered part.
    Back b = mac(id + "(" + std::to_string(good) + ")", true);
    EXPECT_EQ(b.result, 1);
    EXPECT_EQ(b.mac, "AA-53-C8-2B-8A-50");
}

// The adapters as sysfs shows them: interfaces with a hardware address,
// the loopback interface left out, in interface-index order.
struct SysAdapter {
    int index;
    std::string name, address;  // address upper case, "-" separated
};
// Builds the expected list from sysfs, independently of the library, so that the tests below can
// compare the two.
std::vector<SysAdapter> sysfsAdapters() {
    std::vector<SysAdapter> out;
    // Returns the first line without its newline, or "" if the file cannot be read. An empty
    // address makes the loop below skip the interface.
    auto read = [](const std::filesystem::path &p) {
        std::ifstream in(p);
        std::string s;
        std::getline(in, s);
        return s;
    };
    for (const auto &e : std::filesystem::directory_iterator("/sys/class/net")) {
        // sysfs writes the flags as hexadecimal text with a 0x prefix, which base 16 accepts.
        unsigned long flags = std::stoul(read(e.path() / "flags"), nullptr, 16);
        std::string address = read(e.path() / "address");
        // Finding no character besides '0' and ':' means that the address is all zeros, which
        // counts as having none.
        if ((flags & IFF_LOOPBACK) || address.empty() ||
            address.find_first_not_of("0:") == std::string::npos)
            continue;
        for (char &c : address) c = c == ':' ? '-' : static_cast<char>(std::toupper(c));
        out.push_back({std::stoi(read(e.path() / "ifindex")), e.path().filename(), address});
    }
    // Directory iteration has no defined order, so without this sort the comparison by position
    // would fail at random.
    std::sort(out.begin(), out.end(), [](auto &a, auto &b) { return a.index < b.index; });
    return out;
}

// The interface's first IPv4 address as the kernel reports it.
std::string ipv4Of(const std::string &name) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq req{};
    std::strncpy(req.ifr_name, name.c_str(), IFNAMSIZ - 1);
    req.ifr_addr.sa_family = AF_INET;
    std::string ip = "0.0.0.0";
    if (ioctl(s, SIOCGIFADDR, &req) == 0)
        ip = inet_ntoa(reinterpret_cast<sockaddr_in *>(&req.ifr_addr)->sin_addr);
    close(s);
    return ip;
}

// Writes the bytes in the form sysfsAdapters uses. Four bytes hold "-", two digits and the
// terminator.
std::string hex(const AdapterInfo &a) {
    std::string s;
    char b[4];
    for (unsigned i = 0; i < a.addressLength; ++i) {
        std::snprintf(b, sizeof b, i ? "-%02X" : "%02X", a.address[i]);
        s += b;
    }
    return s;
}

TEST(Adapters, ListMatchesTheSystemInInterfaceOrder) {
    auto expected = sysfsAdapters();
    unsigned long size = 0;
    if (expected.empty()) {
        EXPECT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<unsigned long>(ADAPTERS_NoData));
        GTEST_SKIP() << "this machine has no network adapter";
    }
    EXPECT_EQ(GetAdaptersInfo(nullptr, nullptr), static_cast<unsigned long>(ADAPTERS_InvalidParameter));
    // The usual two calls: with no buffer and size 0 the function reports an overflow and stores
    // the size needed, and the second call then fills a buffer of that size.
    ASSERT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<unsigned long>(ADAPTERS_BufferOverflow));
    ASSERT_EQ(size, expected.size() * sizeof(AdapterInfo));
    std::vector<AdapterInfo> buf(expected.size());
    // One byte too few must be refused as well, and the needed size is written back over the short
    // one.
    unsigned long tooSmall = size - 1;
    EXPECT_EQ(GetAdaptersInfo(buf.data(), &tooSmall), static_cast<unsigned long>(ADAPTERS_BufferOverflow));
    EXPECT_EQ(tooSmall, size);
    ASSERT_EQ(GetAdaptersInfo(buf.data(), &size), static_cast<unsigned long>(ADAPTERS_NoError));
    size_t i = 0;
    // Entries are followed through next and not by position. The assertion inside stops a list
    // that is too long; the count after the loop catches one that is too short.
    for (const AdapterInfo *a = buf.data(); a; a = a->next, ++i) {
        ASSERT_LT(i, expected.size());
        EXPECT_EQ(a->name, expected[i].name);
        EXPECT_EQ(static_cast<int>(a->index), expected[i].index);
        EXPECT_EQ(hex(*a), expected[i].address) << a->name;
        EXPECT_EQ(a->ipAddress, ipv4Of(a->name)) << a->name;
    }
    EXPECT_EQ(i, expected.size());
}

TEST(Adapters, ReadersGiveTheFirstAdapter) {
    auto expected = sysfsAdapters();
    if (expected.empty()) GTEST_SKIP() << "this machine has no network adapter";
    // Six pairs of digits, five separators and the terminator: 12 + 5 + 1 = 18.
    char address[18];
    EXPECT_EQ(VQ_GetMAC(address), 1);
    EXPECT_EQ(std::string(address), expected[0].address);
    VQ_ADAPTER_INFO info;
    // Pins the size of the structure, so a changed layout fails at compile time.
    static_assert(sizeof info == 34);
    EXPECT_EQ(VQ_GetAdaptersInfo(&info), 1);
    EXPECT_EQ(std::string(info.MacAddress), expected[0].address);
    EXPECT_EQ(std::string(info.IpAddress), ipv4Of(expected[0].name));
}

TEST(Adapters, WithoutAdaptersTheZeroForms) {
    // A fresh network namespace holds only its loopback interface.
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFd[0]);
        // A new network namespace needs privileges. Where the first attempt fails, a new user
        // namespace created along with it can supply them; if that fails too, status 77 tells the
        // parent to skip.
        if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) _exit(77);
        char address[18] = "junk";
        VQ_ADAPTER_INFO info;
        std::memset(&info, 'x', sizeof info);
        unsigned long size = 0;
        // Each + reads its text after the call to its left has run, so address and info are
        // already filled when they are appended. The child sends text because a failed expectation
        // in it would not reach the parent.
        std::string report = std::to_string(VQ_GetMAC(address)) + " " + address + " " +
                             std::to_string(VQ_GetAdaptersInfo(&info)) + " " + info.IpAddress + " " +
                             info.MacAddress + " " + std::to_string(GetAdaptersInfo(nullptr, &size));
        (void)!write(pipeFd[1], report.data(), report.size());
        // _exit leaves out the exit handlers and stdio buffers that the child inherited from the
        // test program.
        _exit(0);
    }
    // The parent has to close its own write end, or the read loop below would never see the end of
    // the pipe.
    close(pipeFd[1]);
    std::string report;
    char buf[256];
    for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;) report.append(buf, n);
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no network namespace here";
    // The 'x' and "junk" fillings must be gone: both readers return 0 and still write the zero
    // address. The last number is what GetAdaptersInfo returns without adapters.
    EXPECT_EQ(report, "0 00-00-00-00-00-00 0 0.0.0.0 00-00-00-00-00-00 232");
}

}  // namespace
