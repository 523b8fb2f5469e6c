// The resource file reader on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "resource/resource.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rte::ResourceFile rf;
    std::string why;
    rte::readResourceText(std::string(reinterpret_cast<const char *>(data), size), "fuzz.uir", rf, why);
    return 0;
}
