// The base-560 and identifier decoders on arbitrary text: syllable strings
// to numbers and digit arrays, identifiers to adapter addresses (with and
// without check numbers). What decodes must encode back to a text that
// decodes to the same value.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VQManip.h"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    vqfuzz::Text text(vqfuzz::cString(std::string(reinterpret_cast<const char *>(data), size)));

    unsigned int value = 7;
    if (VQSys560_String_to_ui(text.c_str(), &value)) {
        char back[9];
        unsigned int again = 0;
        VQSys560_ui_to_String(value, back);
        if (!VQSys560_String_to_ui(back, &again) || again != value) std::abort();
    } else if (value != 0) {
        std::abort();
    }

    std::vector<unsigned short> digits(text.size() / 2 + 1);
    int count = -1;
    if (VQSys560_String_to_Sys560Number(text.c_str(), digits.data(), &count) != count) std::abort();
    if (count != static_cast<int>(text.size() / 2)) std::abort();
    unsigned int fromDigits = 0;
    VQSys560_Sys560Number_to_ui(digits.data(), count, &fromDigits);
    std::vector<unsigned short> values(digits.size());
    for (int i = 0; i < count; ++i) values[i] = static_cast<unsigned short>(VQSys560_FindIndex(digits[i]) & 0xFFFF);
    std::vector<char> shown(2 * static_cast<size_t>(count) + 1);
    VQSys560_Sys560Number_to_String(values.data(), count, shown.data());
    VQSys560_FlipShortArray(digits.data(), count);

    for (int check = 0; check < 2; ++check) {
        char mac[18], pcid[18];
        int ok = check ? VQ_Conv_PCID_to_MAC_with_Check(text.c_str(), mac) : VQ_Conv_PCID_to_MAC(text.c_str(), mac);
        if (!ok) {
            if (mac[0]) std::abort();
            continue;
        }
        if (std::strlen(mac) != 17) std::abort();
        char again[18];
        if (check) VQ_Conv_MAC_to_PCID_with_Check(mac, pcid);
        else VQ_Conv_MAC_to_PCID(mac, pcid);
        if (!(check ? VQ_Conv_PCID_to_MAC_with_Check(pcid, again) : VQ_Conv_PCID_to_MAC(pcid, again)) ||
            std::strcmp(mac, again) != 0)
            std::abort();
    }
    // Any text as an adapter address.
    char pcid[18];
    VQ_Conv_MAC_to_PCID(text.c_str(), pcid);
    VQ_Conv_MAC_to_PCID_with_Check(text.c_str(), pcid);
    return 0;
}
