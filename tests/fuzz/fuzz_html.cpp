// HTML escaping of arbitrary text, with and without tags kept: the result
// fits in six times the text, and without tags it holds no angle bracket
// or quote of the text.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "VQManip.h"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    int allowTags = data[0] & 1;
    vqfuzz::Text src(vqfuzz::cString(std::string(reinterpret_cast<const char *>(data + 1), size - 1)));
    std::vector<char> dst(6 * src.size() + 1, '\x7f');
    if (VQPHP_htmlentities(allowTags, src.c_str(), dst.data()) != 1) std::abort();
    if (!std::memchr(dst.data(), '\0', dst.size())) std::abort();
    if (!allowTags && std::strpbrk(dst.data(), "<>\"'") && !std::strstr(dst.data(), "<BR>")) std::abort();
    return 0;
}
