// Network adapter identity: the first adapter's address, the computer
// identifier written with base-560 syllables, and the single-instance check.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "adapters.h"
#include "instance.h"
#include "vq_internal.hpp"

namespace {

constexpr char kNoAddress[] = "00-00-00-00-00-00";
constexpr unsigned int kHalfMax = 0xFFFFFF;  // a half is 24 bits
constexpr size_t kMaxHalfBytes = 11;

int checkNumber(unsigned int high, unsigned int low) {
    return static_cast<int>((high % 97 + low % 97) % 97);
}

// The first adapter's hardware address (six bytes, zero-padded when
// shorter) and IPv4 address text; false when there is none.
bool readFirstAdapter(unsigned char address[6], char ip[16]) {
    unsigned long size = 0;
    if (GetAdaptersInfo(nullptr, &size) != ADAPTERS_BufferOverflow || size == 0) return false;
    std::vector<AdapterInfo> buffer;
    VQ_InnerGuarded([&] { buffer.resize(size / sizeof(AdapterInfo) + 1); });
    size = buffer.size() * sizeof(AdapterInfo);
    if (GetAdaptersInfo(buffer.data(), &size) != ADAPTERS_NoError) return false;
    const AdapterInfo &first = buffer[0];
    std::memset(address, 0, 6);
    std::memcpy(address, first.address, first.addressLength < 6 ? first.addressLength : 6);
    std::snprintf(ip, 16, "%s", first.ipAddress);
    return true;
}

void formatAddress(const unsigned char a[6], char *dst) {
    std::snprintf(dst, 18, "%02X-%02X-%02X-%02X-%02X-%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
}

// The two 24-bit halves of an address text.
void addressHalves(const char *mac, unsigned int *high, unsigned int *low) {
    std::string text(std::strlen(mac) + 1, '\0');
    VQ_Limit_ContWS(mac, text.data(), 0);
    text.resize(std::strlen(text.c_str()));
    text.resize(17, '\0');  // a short text reads as its hexadecimal digits only
    const std::string hi = text.substr(0, 2) + text.substr(3, 2) + text.substr(6, 2);
    const std::string lo = text.substr(9, 2) + text.substr(12, 2) + text.substr(15, 2);
    // Six hexadecimal digits at most: 24 bits. A minus sign is no digit (it
    // would turn the half into a 32-bit value, too long for an identifier).
    auto read = [](const std::string &digits, unsigned int *half) {
        *half = 0;
        if (digits[0] != '-') std::sscanf(digits.c_str(), "%X", half);
    };
    read(hi, high);
    read(lo, low);
}

int macToPcid(const char *mac, char *dst, bool withCheck) {
    unsigned int high = 0, low = 0;
    addressHalves(mac, &high, &low);
    char a[16], b[16];
    VQSys560_ui_to_String(high, a);
    VQSys560_ui_to_String(low, b);
    if (withCheck)
        std::sprintf(dst, "%s-%s(%d)", a, b, checkNumber(high, low));
    else
        std::sprintf(dst, "%s-%s", a, b);
    return 1;
}

int pcidToMac(const char *pcid, char *dst, bool withCheck) {
    dst[0] = '\0';
    std::string text = pcid;
    bool checked = false;
    int check = 0;
    if (withCheck) {
        size_t open = text.find('(');
        if (open != std::string::npos) {
            checked = true;
            // A check that is no number matches nothing.
            if (std::sscanf(text.c_str() + open + 1, "%d", &check) != 1) return 0;
            text.resize(open);
        }
        size_t close = text.find(')');
        if (close != std::string::npos) text.erase(close, 1);
    }
    size_t dash = text.find('-');
    if (dash == std::string::npos) return 0;
    const std::string hi = text.substr(0, dash), lo = text.substr(dash + 1);
    if (hi.size() > kMaxHalfBytes || lo.size() > kMaxHalfBytes) return 0;
    unsigned int high = 0, low = 0;
    if (!VQSys560_String_to_ui(hi.c_str(), &high) || !VQSys560_String_to_ui(lo.c_str(), &low))
        return 0;
    // Syllables beyond 24 bits are no half of an address.
    if (high > kHalfMax || low > kHalfMax) return 0;
    if (checked && checkNumber(high, low) != check) return 0;
    const unsigned char a[6] = {
        static_cast<unsigned char>(high >> 16), static_cast<unsigned char>(high >> 8),
        static_cast<unsigned char>(high), static_cast<unsigned char>(low >> 16),
        static_cast<unsigned char>(low >> 8), static_cast<unsigned char>(low)};
    formatAddress(a, dst);
    return 1;
}

}  // namespace

extern "C" {

void VQ_Check_DualAppInstance(void) noexcept {
    int other = 0;
    if (CheckForDuplicateAppInstance(ACTIVATE_OTHER_INSTANCE, &other) != 0) {
        MessagePopup("ChkAppInstance", "Out of memory, or not Win 2000/NT/9x");
        std::exit(-1);
    }
    if (other) {
        // This process is the duplicate: it ends, normally.
        MessagePopup("ChkAppInstance", "Prevent duplicate instance");
        std::exit(0);
    }
}

int VQ_Check_DualAppInstance2(void) noexcept {
    int other = 0;
    if (CheckForDuplicateAppInstance(ACTIVATE_OTHER_INSTANCE, &other) != 0) {
        MessagePopup(VQ_KO("정보"), VQ_KO("메모리 초과 에러입니다."));
        return 0;
    }
    if (other) {
        MessagePopup(VQ_KO("정보"), VQ_KO("프로그램이 이미 실행되어 있습니다."));
        return 1;
    }
    return 0;
}

int VQ_GetMAC(char *dst) noexcept {
    unsigned char address[6];
    char ip[16];
    if (!readFirstAdapter(address, ip)) {
        std::strcpy(dst, kNoAddress);
        return 0;
    }
    formatAddress(address, dst);
    return 1;
}

int VQ_GetAdaptersInfo(VQ_ADAPTER_INFO *info) noexcept {
    unsigned char address[6];
    char ip[16];
    if (!readFirstAdapter(address, ip)) {
        std::strcpy(info->IpAddress, "0.0.0.0");
        std::strcpy(info->MacAddress, kNoAddress);
        return 0;
    }
    std::memcpy(info->IpAddress, ip, sizeof info->IpAddress);
    formatAddress(address, info->MacAddress);
    return 1;
}

int VQ_Conv_MAC_to_PCID(const char *mac, char *dst) noexcept {
    return VQ_InnerGuarded([&] { return macToPcid(mac, dst, false); });
}

int VQ_Conv_PCID_to_MAC(const char *pcid, char *dst) noexcept {
    return VQ_InnerGuarded([&] { return pcidToMac(pcid, dst, false); });
}

int VQ_Conv_MAC_to_PCID_with_Check(const char *mac, char *dst) noexcept {
    return VQ_InnerGuarded([&] { return macToPcid(mac, dst, true); });
}

int VQ_Conv_PCID_to_MAC_with_Check(const char *pcid, char *dst) noexcept {
    return VQ_InnerGuarded([&] { return pcidToMac(pcid, dst, true); });
}

}  // extern "C"
