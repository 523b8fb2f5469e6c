// Base-560 syllable numerals.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "VQManip.h"
#include "syllables.hpp"

namespace {

using vqtest::cp949;
std::string composed(int d) { return vqtest::digitSyllable(d); }

// Digits are listed as they are read, most significant first. The digit arrays of the library run
// the other way, which is why other tests reverse them.
std::string syllables(std::initializer_list<int> digitsMostFirst) {
    std::string s;
    for (int d : digitsMostFirst) s += composed(d);
    return s;
}

// Packs a syllable the way the lookup expects it, with the lead byte in the low half: bytes B0 A1
// give 0xA1B0. The casts prevent sign extension, since both bytes are above 127 and would be
// negative in a signed char.
int code(const std::string &pair) {
    return static_cast<unsigned char>(pair[0]) | static_cast<unsigned char>(pair[1]) << 8;
}

std::string toString(unsigned int v) {
    // An unsigned 32-bit value needs at most four digits, as 560 to the fourth power exceeds 2 to
    // the 32nd. That makes 8 bytes and a terminator, well within 16.
    char buf[16] = "junk";
    EXPECT_EQ(VQSys560_ui_to_String(v, buf), 1);
    return buf;
}

TEST(Sys560, TableIsTheComposedSyllablesInCp949) {
    VQSys560_Initialize();
    ASSERT_NE(vqsys560ch, nullptr);
    // Reading the table as bytes checks its layout in memory directly; comparing 16-bit values
    // would make the check depend on the byte order of the machine.
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(vqsys560ch);
    for (int d = 0; d < 560; ++d) {
        std::string want = composed(d);
        ASSERT_EQ(want.size(), 2u) << "digit " << d;
        // Each entry lies in memory lead byte first.
        EXPECT_EQ(bytes[2 * d], static_cast<unsigned char>(want[0])) << "digit " << d;
        EXPECT_EQ(bytes[2 * d + 1], static_cast<unsigned char>(want[1])) << "digit " << d;
        char one[3] = "xx";
        EXPECT_EQ(VQSys560_GetSys560Char(d, one), 1);
        EXPECT_EQ(std::string(one), want) << "digit " << d;
        EXPECT_EQ(VQSys560_FindIndex(code(want)), d) << "digit " << d;
        // Only the low 16 bits count.
        EXPECT_EQ(VQSys560_FindIndex(code(want) | 0x7FFF0000), d) << "digit " << d;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(vqsys560ch), 2), cp949("가"));
    // These fixed points tie down the order of the alphabet: the final consonant changes fastest,
    // the vowel every 8 digits and the initial consonant every 40. 560 / 40 gives 14 initials, and
    // 559 is the last digit.
    EXPECT_EQ(composed(7), cp949("강"));
    EXPECT_EQ(composed(8), cp949("거"));
    EXPECT_EQ(composed(40), cp949("나"));
    EXPECT_EQ(composed(559), cp949("힝"));
}

TEST(Sys560, CodesOutsideTheAlphabet) {
    // The first two are proper Korean syllables that are not in the alphabet, one for its doubled
    // initial and one for its vowel. The last string is given a length because code() reads two
    // bytes and the plain literal would give an empty string.
    for (std::string bad : {cp949("까"), cp949("개"), std::string("AB"), std::string("\0\0", 2)})
        EXPECT_EQ(VQSys560_FindIndex(code(bad)), -1) << bad;
    char dst[3] = "xx";
    // A digit out of range returns 0 and also empties the destination, so the old "xx" is not left
    // to be used as a syllable.
    for (int digit : {-1, 560, 100000}) {
        EXPECT_EQ(VQSys560_GetSys560Char(digit, dst), 0) << digit;
        EXPECT_STREQ(dst, "");
    }
}

TEST(Sys560, NumberToDigitsAndString) {
    // Zero has one digit, not none. The largest value shows the division by powers of 560, with
    // 313600 as the square and 175616000 as the cube: the digits are 255, 384, 255 and 24, least
    // significant first.
    struct Case {
        unsigned int value;
        std::vector<unsigned short> digits;  // least significant first
    } cases[] = {
        {0, {0}},
        {1, {1}},
        {559, {559}},
        {560, {0, 1}},
        {561, {1, 1}},
        {560u * 560u, {0, 0, 1}},
        {4294967295u, {4294967295u % 560, 4294967295u / 560 % 560, 4294967295u / 313600 % 560,
                       4294967295u / 175616000}},
    };
    for (const auto &c : cases) {
        unsigned short digits[30] = {};
        // The start value -1 shows that the count is really stored; the function reports the same
        // number as its return value.
        int count = -1;
        EXPECT_EQ(VQSys560_ui_to_Sys560Number(c.value, digits, &count),
                  static_cast<int>(c.digits.size()))
            << c.value;
        ASSERT_EQ(count, static_cast<int>(c.digits.size())) << c.value;
        EXPECT_EQ(std::vector<unsigned short>(digits, digits + count), c.digits) << c.value;

        std::string want;
        // The text puts the most significant digit first, so the array is walked from its end.
        for (int i = count - 1; i >= 0; --i) want += composed(c.digits[i]);
        EXPECT_EQ(toString(c.value), want) << c.value;
        char viaDigits[64] = "junk";
        EXPECT_EQ(VQSys560_Sys560Number_to_String(digits, count, viaDigits), 1);
        EXPECT_EQ(std::string(viaDigits), want) << c.value;

        unsigned int back = 12345;
        EXPECT_EQ(VQSys560_String_to_ui(want.c_str(), &back), 1) << c.value;
        EXPECT_EQ(back, c.value);
    }
    EXPECT_EQ(toString(560), syllables({1, 0}));
    EXPECT_EQ(toString(561), syllables({1, 1}));
}

TEST(Sys560, StringsRoundTripAndLeadingZeroDigits) {
    // None of these lists starts with digit 0, because converting a number back yields no leading
    // zero digits and the round trip would then not give the same text.
    for (auto digits : {std::initializer_list<int>{5}, {559, 0, 1}, {1, 2, 3, 4}, {13, 558}}) {
        std::string s = syllables(digits);
        unsigned int v = 0;
        ASSERT_EQ(VQSys560_String_to_ui(s.c_str(), &v), 1) << s;
        EXPECT_EQ(toString(v), s);
        // Two zero syllables in front change the text but not the value, so different texts can
        // stand for the same number.
        std::string padded = syllables({0, 0}) + s;
        unsigned int w = 0;
        EXPECT_EQ(VQSys560_String_to_ui(padded.c_str(), &w), 1);
        EXPECT_EQ(w, v);
    }
    unsigned int v = 7;
    // An empty text is valid and means 0. The return value is 1, which sets it apart from the
    // invalid texts that also store 0.
    EXPECT_EQ(VQSys560_String_to_ui("", &v), 1);
    EXPECT_EQ(v, 0u);
}

TEST(Sys560, InvalidSyllablesGiveZero) {
    // One bad syllable spoils the whole text, wherever it stands: the valid digits around it do
    // not leave a partial value behind.
    for (std::string bad : {syllables({1}) + cp949("까"), cp949("까"), std::string("ab"),
                            syllables({3}) + "xy" + syllables({4})}) {
        unsigned int v = 99;
        EXPECT_EQ(VQSys560_String_to_ui(bad.c_str(), &v), 0) << bad;
        EXPECT_EQ(v, 0u) << bad;
    }
}

TEST(Sys560, OddLastByteIsIgnored) {
    std::string s = syllables({2, 9}) + "Z";
    unsigned short codes[8] = {};
    int count = 0;
    // Five bytes make two syllables and one leftover byte, which enters neither the count nor the
    // codes.
    EXPECT_EQ(VQSys560_String_to_Sys560Number(s.c_str(), codes, &count), 2);
    EXPECT_EQ(count, 2);
    // Codes (not digit values), least significant first, 0 behind them.
    EXPECT_EQ(codes[0], code(composed(9)));
    EXPECT_EQ(codes[1], code(composed(2)));
    EXPECT_EQ(codes[2], 0);
    unsigned int v = 0;
    // This function takes syllable codes, as stored by the call above, whereas
    // VQSys560_Sys560Number_to_String takes digit values from 0 to 559. The two kinds of array
    // share type and order and must not be mixed up.
    EXPECT_EQ(VQSys560_Sys560Number_to_ui(codes, count, &v), 1);
    EXPECT_EQ(v, 2u * 560 + 9);
    EXPECT_EQ(VQSys560_String_to_ui(s.c_str(), &v), 1);
    EXPECT_EQ(v, 2u * 560 + 9);
}

TEST(Sys560, ValuesBeyond32BitsWrap) {
    // Five and six syllables, most significant first.
    std::vector<std::vector<int>> cases = {
        {1, 0, 0, 0, 0}, {559, 559, 559, 559, 559}, {7, 300, 2, 559, 1}, {3, 0, 0, 0, 0, 11}};
    for (const auto &ds : cases) {
        std::string s;
        std::uint64_t exact = 0;  // modulo 2^64 is enough to take it modulo 2^32
        for (int d : ds) {
            s += composed(d);
            exact = exact * 560 + d;
        }
        unsigned int v = 0;
        EXPECT_EQ(VQSys560_String_to_ui(s.c_str(), &v), 1);
        // The cast keeps the low 32 bits. For 1, 0, 0, 0, 0 the exact value is 98344960000, and 22
        // times 4294967296 taken off leaves 3855679488. The return value is still 1, so a wrapped
        // result is not reported.
        EXPECT_EQ(v, static_cast<unsigned int>(exact)) << ds.size() << " syllables";
    }
}

TEST(Sys560, DigitArrayLimits) {
    // 29 syllables fit the shared digit array; 30 do not.
    std::string s29, s30;
    // Leading zeros bring the text to its limit while the value stays 1, so what fails with one
    // more zero is the number of syllables and not the size of the value.
    for (int i = 0; i < 28; ++i) s29 += composed(0);
    s29 += composed(1);
    s30 = composed(0) + s29;
    unsigned int v = 0;
    EXPECT_EQ(VQSys560_String_to_ui(s29.c_str(), &v), 1);
    EXPECT_EQ(v, 1u);
    v = 5;
    EXPECT_EQ(VQSys560_String_to_ui(s30.c_str(), &v), 0);
    EXPECT_EQ(v, 0u);

    // The digit 560 is one above the largest allowed. The valid 3 beside it must not reach the
    // output, as the conversion returns 0 and leaves an empty text.
    unsigned short bad[] = {3, 560};
    char dst[16] = "junk";
    EXPECT_EQ(VQSys560_Sys560Number_to_String(bad, 2, dst), 0);
    EXPECT_STREQ(dst, "");
}

TEST(Sys560, FlipShortArray) {
    // The lengths 0 to 5 cover the empty and single cases and both odd and even counts. Elements
    // behind n must stay put: for n = 3 the array becomes 3, 2, 1, 4, 5, 6.
    for (int n = 0; n <= 5; ++n) {
        unsigned short a[6] = {1, 2, 3, 4, 5, 6};
        VQSys560_FlipShortArray(a, n);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(a[i], i < n ? n - i : i + 1) << "n " << n << " index " << i;
    }
}

}  // namespace
