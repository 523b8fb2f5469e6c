// The word parser on arbitrary text: counting, picking words and ranges,
// blanking words found or not found in a list built from a second text.
// Positions never move, so every blanked result is as long as the text.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "VQManip.h"
#include "fuzz_input.hpp"

// Takes three parts from the input: up to two index bytes, the text, and the words of the list.
// The word count found first is the yardstick for the calls after it: an index is found exactly
// when it lies in 0 to count - 1, and the position call and the copying call must agree on that
// and on the word's length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto parts = vqfuzz::split(data, size, 3);
    vqfuzz::Text text(parts[1]), words(vqfuzz::cString(parts[2]));
    int n = parts[0].empty() ? 0 : static_cast<unsigned char>(parts[0][0]) % 16;
    int m = parts[0].size() < 2 ? n : static_cast<unsigned char>(parts[0][1]) % 16;

    int count = VQParse_Count_StringItem(text.c_str());
    std::vector<char> dst(text.size() + 1);
    // The last two are the edges: with three words 2 must be found and 3 refused, with none -1 and
    // 0 are both refused.
    for (int k : {n, m, count - 1, count}) {
        int start = -1, end = -1;
        int found = VQParse_GetIndex_nth_Item(text.c_str(), k, &start, &end);
        if (found != (k >= 0 && k < count)) std::abort();
        // end is one past the word's last byte, so end - start is its length.
        if (found && !(0 <= start && start < end && static_cast<size_t>(end) <= text.size())) std::abort();
        if (VQParse_GetString_nth_Item(text.c_str(), dst.data(), k) != found) std::abort();
        if (found && std::strlen(dst.data()) != static_cast<size_t>(end - start)) std::abort();
    }
    VQParse_GetString_nth_to_mth_Item(text.c_str(), dst.data(), n, m);

    int listed = VQParse_Count_StringItem(words.c_str());
    VQParse list;
    // One entry more than needed, so that a text without words still asks for a list of at least
    // one.
    VQParse_Initialize(&list, listed + 1, 32);
    std::vector<char> word(words.size() + 1);
    for (int k = 0; k < listed; ++k) {
        VQParse_GetString_nth_Item(words.c_str(), word.data(), k);
        VQParse_Add(&list, k, word.data());
    }
    list.count = listed;
    for (int blankFound = 0; blankFound < 2; ++blankFound) {
        if (blankFound) VQParse_SetSpace_for_ExistWord_in_StringList(&list, text.c_str(), dst.data());
        else VQParse_SetSpace_for_NotExistWord_in_StringList(&list, text.c_str(), dst.data());
        // Both passes share dst, so the length is compared before the next pass overwrites it.
        if (std::strlen(dst.data()) != std::strlen(text.c_str())) std::abort();
    }
    VQParse_HasString_in_StringList(&list, text.c_str());
    VQParse_Finish(&list);

    char type[12];
    VQParse_GetVQDTString_from_DeclarationString(text.c_str(), type);
    if (!std::memchr(type, '\0', sizeof type)) std::abort();
    return 0;
}
