// The INI reader and writer on arbitrary bytes. The first byte chooses:
//  even - the rest is a file: reading it, writing it and reading that again
//         must give the same text on the second write as on the first;
//  odd  - the rest is a value (up to its first NUL): put as a string in
//         a section and key, written and read back, it must be unchanged.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "inifile.h"

namespace {

const std::string &workDir() {
    static const std::string dir = [] {
        // Memory-backed when there is such a place: the writer flushes every
        // file to its disk, which would slow the fuzzing down a hundredfold.
        const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vqfuzz.XXXXXX";
        char *p = mkdtemp(tmpl.data());
        return std::string(p ? p : "/tmp");
    }();
    return dir;
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void fileRoundTrip(const std::string &text) {
    std::string in = workDir() + "/in.ini", once = workDir() + "/once.ini", twice = workDir() + "/twice.ini";
    std::ofstream(in, std::ios::binary) << text;
    IniText a = Ini_New(0), b = Ini_New(0);
    if (Ini_ReadFromFile(a, in.c_str()) != 0 || Ini_WriteToFile(a, once.c_str()) != 0 ||
        Ini_ReadFromFile(b, once.c_str()) != 0 || Ini_WriteToFile(b, twice.c_str()) != 0)
        std::abort();
    if (slurp(once) != slurp(twice)) std::abort();
    Ini_Dispose(a);
    Ini_Dispose(b);
}

void valueRoundTrip(const std::string &value) {
    std::string path = workDir() + "/value.ini";
    IniText a = Ini_New(1), b = Ini_New(1);
    Ini_PutString(a, "before", "k", "x");
    Ini_PutString(a, "section", "key", value.c_str());
    Ini_PutString(a, "section", "later", "y");
    if (Ini_WriteToFile(a, path.c_str()) != 0 || Ini_ReadFromFile(b, path.c_str()) != 0) std::abort();
    char *back = nullptr, *later = nullptr;
    Ini_GetStringCopy(b, "section", "key", &back);
    Ini_GetStringCopy(b, "section", "later", &later);
    if (!back || value != back || !later || std::strcmp(later, "y") != 0) std::abort();
    std::free(back);
    std::free(later);
    Ini_Dispose(a);
    Ini_Dispose(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    std::string rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        fileRoundTrip(rest);
    } else {
        valueRoundTrip(rest.substr(0, rest.find('\0')));
    }
    return 0;
}
