// Korean text for the tests, built without the library: iconv conversions
// and the base-560 digit syllables composed from their jamo.
#pragma once

#include <iconv.h>

#include <string>

namespace vqtest {

// Text from one encoding to another through iconv; "<unconvertible>" when
// the text does not convert.
inline std::string iconvText(const char *to, const char *from, const std::string &text) {
    iconv_t cd = iconv_open(to, from);
    std::string in = text, out(text.size() * 4 + 8, '\0');
    char *ip = in.data(), *op = out.data();
    size_t il = in.size(), ol = out.size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return "<unconvertible>";
    out.resize(out.size() - ol);
    return out;
}

inline std::string cp949(const std::string &utf8) { return iconvText("CP949", "UTF-8", utf8); }

// The syllable of base-560 digit d in CP949: initial d / 40, vowel
// (d / 8) mod 5 and final d mod 8 of the digit alphabet, placed in the
// Unicode syllable block (19 initials x 21 vowels x 28 finals).
inline std::string digitSyllable(int d) {
    static const int initials[] = {0, 2, 3, 5, 6, 7, 9, 11, 12, 14, 15, 16, 17, 18};
    static const int vowels[] = {0, 4, 8, 13, 20};
    static const int finals[] = {0, 1, 4, 8, 16, 17, 19, 21};
    char32_t c = 0xAC00 + (initials[d / 40] * 21 + vowels[(d / 8) % 5]) * 28 + finals[d % 8];
    std::string utf32;
    for (int shift = 0; shift < 32; shift += 8) utf32 += static_cast<char>(c >> shift);
    return iconvText("CP949", "UTF-32LE", utf32);
}

// A number's syllable string, most significant digit first.
inline std::string digitSyllables(unsigned long long value) {
    std::string s;
    do {
        s = digitSyllable(static_cast<int>(value % 560)) + s;
        value /= 560;
    } while (value);
    return s;
}

}  // namespace vqtest
