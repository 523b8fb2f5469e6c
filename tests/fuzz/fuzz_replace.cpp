// Marker replacement in strings against a direct model of its rules: the
// leftmost start marker, the leftmost end marker behind it, the pieces
// (bytes, markers, replacement) written while they fit.
//
// Input: a flags byte, a capacity byte, then source, start marker, end
// marker and replacement separated by byte 1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VQManip.h"

namespace {

struct Model {
    std::string out;
    long capacity;
    void put(const std::string &s) {
        if (capacity - static_cast<long>(out.size()) >= static_cast<long>(s.size())) out += s;
    }
};

int model(const std::string &src, const std::string &start, const std::string &end, const std::string &repl,
          unsigned flags, Model &m) {
    if (start.empty()) {
        for (char c : src) m.put(std::string(1, c));
        return 0;
    }
    int count = 0;
    size_t i = 0;
    while (i < src.size()) {
        if (src.compare(i, start.size(), start) != 0) {
            m.put(std::string(1, src[i++]));
            continue;
        }
        if (flags & 2u) m.put(start);
        i += start.size();
        if (!end.empty()) {
            size_t j = src.find(end, i);
            if (j == std::string::npos) break;  // an unfinished pair is dropped
            i = j + end.size();
        }
        m.put(repl);
        if (flags & 1u) m.put(end);
        ++count;
    }
    return count;
}

std::vector<std::string> split(const uint8_t *data, size_t size) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 1) parts.emplace_back();
        else if (data[i] != 0) parts.back() += static_cast<char>(data[i]);
    }
    parts.resize(4);
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    unsigned flags = data[0] & 3u;
    int capacity = data[1];
    auto parts = split(data + 2, size - 2);
    Model m{{}, capacity};
    int want = model(parts[0], parts[1], parts[2], parts[3], flags, m);
    // Exactly capacity + 1 bytes, so that a write beyond them is caught.
    std::vector<char> out(static_cast<size_t>(capacity) + 1);
    int got = VQ_ReplaceString_in_String(parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), parts[3].c_str(),
                                         out.data(), capacity, flags);
    if (got != want || m.out != std::string(out.data())) std::abort();
    return 0;
}
