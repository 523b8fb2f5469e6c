// Shared by the fuzz targets: the input cut into NUL-separated texts, each
// in its own heap block of exactly its size, so that the sanitizer sees a
// read past a text's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vqfuzz {

// One text, NUL-terminated, in a block of its length + 1.
class Text {
public:
    explicit Text(const std::string &s) : size_(s.size()), data_(new char[s.size() + 1]) {
        std::memcpy(data_.get(), s.data(), s.size());
        data_[s.size()] = '\0';
    }
    const char *c_str() const { return data_.get(); }
    size_t size() const { return size_; }

private:
    size_t size_;
    std::unique_ptr<char[]> data_;
};

// The first `parts - 1` NUL-separated pieces, then the rest (which may hold
// NULs of its own); missing pieces are empty.
inline std::vector<std::string> split(const uint8_t *data, size_t size, size_t parts) {
    std::vector<std::string> out;
    std::string all(reinterpret_cast<const char *>(data), size);
    size_t at = 0;
    while (out.size() + 1 < parts) {
        size_t nul = all.find('\0', at);
        if (nul == std::string::npos) break;
        out.push_back(all.substr(at, nul - at));
        at = nul + 1;
    }
    out.push_back(at <= all.size() ? all.substr(at) : std::string());
    out.resize(parts);
    return out;
}

// A text up to its first NUL.
inline std::string cString(const std::string &s) { return s.substr(0, s.find('\0')); }

}  // namespace vqfuzz
