// The item-file and section readers on an arbitrary file: key, section
// and a second text come first (NUL-separated), the rest is the file. Every
// reader keeps the file position and writes at most 256 bytes of value.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VQManip.h"
#include "fuzz_input.hpp"

namespace {

constexpr size_t kValue = 256;

// A value buffer whose bytes behind the documented size the reader must
// not touch.
struct Value {
    char bytes[kValue + 16];
    Value() { std::memset(bytes, '\x7f', sizeof bytes); bytes[0] = '\0'; }
    void check() const {
        if (!std::memchr(bytes, '\0', kValue)) std::abort();
        for (size_t i = kValue; i < sizeof bytes; ++i)
            if (bytes[i] != '\x7f') std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto parts = vqfuzz::split(data, size, 4);
    vqfuzz::Text key(parts[0]), section(parts[1]), other(parts[2]);
    std::string content = parts[3];
    if (content.empty()) content.push_back('\n');
    FILE *fp = fmemopen(content.data(), content.size(), "r");
    if (!fp) return 0;
    long middle = static_cast<long>(content.size() / 2);
    std::fseek(fp, middle, SEEK_SET);

    auto keep = [&] {
        if (std::ftell(fp) != middle) std::abort();
    };
    Value v;
    VQ_GetSectionItem(fp, section.c_str(), key.c_str(), v.bytes);
    v.check();
    keep();
    VQ_GetSectionItem_long(fp, section.c_str(), key.c_str(), 3);
    VQ_GetSectionItem_double(fp, section.c_str(), key.c_str(), 3.5);
    VQ_GetStringItem_long(fp, key.c_str(), 3);
    keep();
    Value w;
    GetStringItem(fp, key.c_str(), w.bytes);
    w.check();
    keep();
    GetStringItem_mode(fp, key.c_str(), w.bytes, 1);
    w.check();
    std::fseek(fp, middle, SEEK_SET);

    int number = 1;
    double real = 2;
    Value text;
    VQ_INIDE table[3];
    VQ_Proc_INIDESetting(table, 0, &number, key.c_str(), 3);
    VQ_Proc_INIDESetting(table, 1, &real, section.c_str(), 6);
    VQ_Proc_INIDESetting(table, 2, text.bytes, other.c_str(), 7);
    VQ_Proc_in_Open_INI(fp, table, 3);
    text.check();
    keep();

    std::rewind(fp);
    char captured[64];
    std::memset(captured, '\x7f', sizeof captured);
    VQ_Capture_String_from_fp(fp, key.c_str(), other.c_str(), captured, 48);
    if (!std::memchr(captured, '\0', 48) || captured[48] != '\x7f') std::abort();
    std::rewind(fp);
    Move_File_Pointer_next_string(fp, other.c_str(), 0);
    std::fclose(fp);

    // The same items from a text in memory.
    vqfuzz::Text whole(vqfuzz::cString(content));
    // The line's rest has no bound but the text's own length.
    std::string line(whole.size() + 1, '\0');
    VQ_GetStringItem_from_String(whole.c_str(), key.c_str(), line.data());
    VQ_GetStringItem_long_from_String(whole.c_str(), key.c_str(), 3);
    VQ_GetStringItem_double_from_String(whole.c_str(), key.c_str(), 3.5);
    return 0;
}
