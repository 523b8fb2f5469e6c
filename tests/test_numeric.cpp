// Interpolation, unit prefixes, time and angle conversions, compass names,
// number texts, swaps and bit access.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "VQManip.h"

namespace {

// Uses the returned length as the length of the text. A failed conversion gives "?", which matches
// none of the expected names.
std::string cp949(const char *utf8) {
    char buf[256];
    int n = RTE_Utf8ToCp949(utf8, buf, sizeof buf);
    return n < 0 ? "?" : std::string(buf, n);
}

TEST(LinearInterp, InsideOnPointsAndBothSidesOutside) {
    const double x[] = {0, 1, 2}, y[] = {0, 10, 40};
    // Inside, 1.5 gives 10 + 0.5 * 30 = 25. Outside, the end segments are extended: -1 follows the
    // first slope of 10 to -10, and 3 follows the last slope of 30 to 70.
    struct { double x, y; } cases[] = {{1.5, 25}, {1, 10}, {0, 0}, {2, 40}, {0.25, 2.5},
                                       {-1, -10}, {3, 70}, {2.5, 55}};
    for (auto c : cases) EXPECT_DOUBLE_EQ(VQ_LinearInterp(x, y, 3, c.x), c.y) << "x=" << c.x;
}

TEST(LinearInterp, RepeatedAndUnsortedEntries) {
    // The first entry with an equal x wins; otherwise the nearest below (the
    // later of equals) and the nearest above (the earlier of equals).
    const double x[] = {0, 1, 1, 3}, y[] = {0, 5, 7, 9};
    EXPECT_DOUBLE_EQ(VQ_LinearInterp(x, y, 4, 1), 5);
    EXPECT_DOUBLE_EQ(VQ_LinearInterp(x, y, 4, 2), 8);    // (1,7)..(3,9)
    EXPECT_DOUBLE_EQ(VQ_LinearInterp(x, y, 4, 0.5), 2.5);  // (0,0)..(1,5)
    // The neighbours are found by value and not by position: 3 lies halfway between x = 2 and x =
    // 4, giving (20 + 40) / 2 = 30.
    const double ux[] = {0, 5, 2, 4}, uy[] = {0, 50, 20, 40};
    EXPECT_DOUBLE_EQ(VQ_LinearInterp(ux, uy, 4, 3), 30);  // between 2 and 4
}

TEST(LinearInterp, DegenerateTables) {
    const double x[] = {4}, y[] = {6};
    // A single entry gives its y for any x, an empty table gives 0, and a NaN input comes back as
    // NaN.
    EXPECT_DOUBLE_EQ(VQ_LinearInterp(x, y, 1, 100), 6);
    EXPECT_DOUBLE_EQ(VQ_LinearInterp(x, y, 0, 100), 0);
    const double x2[] = {0, 1}, y2[] = {0, 1};
    EXPECT_TRUE(std::isnan(VQ_LinearInterp(x2, y2, 2, std::nan(""))));
}

TEST(LinearInterp, ReverseLookUpInAnUnsortedTable) {
    const double a[] = {0, 1, 2, 3}, b[] = {0, 10, 20, 30};
    // Looks up a for a given b. Values beyond the table are not extended: 40 gives 0 and not 4,
    // and -5 gives 3 and not -0.5.
    struct { double v, want; } cases[] = {{25, 2.5}, {40, 0}, {-5, 3}, {0, 0}, {5, 0.5}};
    for (auto c : cases)
        EXPECT_DOUBLE_EQ(VQ_LinearInterp_NotSortedArrayY(a, b, 4, c.v), c.want) << "v=" << c.v;
    // Below the reference: the chord to the first b below v.
    const double a2[] = {10, 20, 30}, b2[] = {5, 8, 1};
    EXPECT_DOUBLE_EQ(VQ_LinearInterp_NotSortedArrayY(a2, b2, 3, 3), 20);  // (1,30)..(5,10)
    // 6 lies a third of the way from 5 to 8, so the result is 10 + 10 / 3.
    EXPECT_DOUBLE_EQ(VQ_LinearInterp_NotSortedArrayY(a2, b2, 3, 6), 13.333333333333334);
}

TEST(UnitPrefix, EveryRangeWithBothSigns) {
    const std::string mu = "\xA5\xEC";
    // Each prefix starts at exactly 1 of its unit, and 0.999 stays 999 m without being rounded up.
    // The ends are open: 5e-19 is still "a" with 0.5, and 7e21 stays "E" with 7000. Zero takes no
    // prefix.
    struct { double v; double want; std::string prefix; } cases[] = {
        {0, 0, ""},           {5e-19, 0.5, "a"},   {1e-15, 1, "f"},     {2.5e-13, 250, "f"},
        {1e-12, 1, "p"},      {3e-10, 300, "p"},   {1e-9, 1, "n"},      {2e-6, 2, mu},
        {0.0025, 2.5, "m"},   {0.999, 999, "m"},   {1, 1, ""},          {999, 999, ""},
        {1500, 1.5, "k"},     {2e6, 2, "M"},       {3e9, 3, "G"},       {4e12, 4, "T"},
        {5e15, 5, "P"},       {1e18, 1, "E"},      {7e21, 7000, "E"},
    };
    for (auto c : cases)
        for (double sign : {1.0, -1.0}) {
            char dst[32];
            double got = VQ_Adj_val_unit(sign * c.v, "V", dst, 0);
            // The tolerance scales with the expected value, so for 0 the result must be exact. A
            // negative value keeps the prefix of its magnitude.
            EXPECT_NEAR(got, sign * c.want, 1e-12 * std::fabs(c.want)) << c.v * sign;
            EXPECT_EQ(dst, c.prefix + "V") << c.v * sign;
        }
    char dst[32];
    EXPECT_DOUBLE_EQ(VQ_Adj_val_unit(0.0025, "V", dst, 1), 2.5);
    EXPECT_STREQ(dst, "[mV]");
    VQ_Adj_val_unit(0, "Hz", dst, 1);
    EXPECT_STREQ(dst, "[Hz]");
}

// Every prefix, with and without brackets, fits the size the header states;
// the micro sign in brackets fills it exactly.
TEST(UnitPrefix, ResultFitsTheStatedSize) {
    const double values[] = {0, 5e-19, 2.5e-13, 3e-10, 2e-9, 2.5e-6, 0.0025, 1, 1500, 2e6,
                             3e9, 4e12, 5e15, 7e21};
    size_t longest = 0;
    for (const char *unit : {"V", "", "Hz"})
        for (double v : values)
            for (int brackets : {0, 1}) {
                // The guard byte lies directly behind the stated size, so a text one byte too long
                // changes it.
                size_t size = std::strlen(unit) + VQ_ADJ_VAL_UNIT_EXTRA;
                std::vector<char> dst(size + 1, '#');  // one guard byte behind
                VQ_Adj_val_unit(v, unit, dst.data(), brackets);
                EXPECT_EQ(dst[size], '#') << v << " " << unit << " brackets " << brackets;
                // Counts everything but the unit, terminator included. The micro sign in brackets
                // needs 1 + 2 + 1 + 1 = 5 bytes.
                longest = std::max(longest, std::strlen(dst.data()) + 1 - std::strlen(unit));
            }
    // Equality also catches a constant that is larger than needed, not just one that is too small.
    EXPECT_EQ(longest, static_cast<size_t>(VQ_ADJ_VAL_UNIT_EXTRA));
}

TEST(Numbers, Ceil) {
    // Rounds toward positive infinity, so -2.5 becomes -2. Results outside the int range are held
    // at INT_MAX or INT_MIN.
    struct { double v; int want; } cases[] = {{2.0, 2}, {2.1, 3}, {-2.5, -2}, {0, 0}, {-0.1, 0},
                                              {1e12, INT_MAX}, {-1e12, INT_MIN}};
    for (auto c : cases) EXPECT_EQ(VQ_ceil(c.v), c.want) << c.v;
}

TEST(Numbers, ClockTimes) {
    EXPECT_EQ(VQ_Calc_Stime(1, 2, 5), 3725);
    int h, m, s;
    VQ_Extract_HMS_from_Stime(3725, &h, &m, &s);
    EXPECT_EQ((std::vector<int>{h, m, s}), (std::vector<int>{1, 2, 5}));
    VQ_Extract_HMS_from_Stime(-3725, &h, &m, &s);  // truncation toward zero
    EXPECT_EQ((std::vector<int>{h, m, s}), (std::vector<int>{-1, -2, -5}));
    // 1 + 30 / 60 + 36 / 3600 = 1.51 hours.
    EXPECT_DOUBLE_EQ(VQ_Calc_Htime(1, 30, 36), 1.51);
    // Times such as 2:59:59 have no exact value as a fraction of hours, so cutting off the
    // decimals could lose a second; the round trip must still give 59. NaN yields three zeros.
    struct { double v; int h, m, s; } cases[] = {{1.5, 1, 30, 0}, {VQ_Calc_Htime(2, 59, 59), 2, 59, 59},
                                                 {VQ_Calc_Htime(0, 7, 1), 0, 7, 1}, {0, 0, 0, 0},
                                                 // beyond the int range: saturated, not undefined
                                                 {1e103, INT_MAX, INT_MAX, INT_MAX}, {NAN, 0, 0, 0}};
    for (auto c : cases) {
        VQ_Extract_HMS_from_Htime(c.v, &h, &m, &s);
        EXPECT_EQ((std::vector<int>{h, m, s}), (std::vector<int>{c.h, c.m, c.s})) << c.v;
    }
}

TEST(Numbers, Angles) {
    EXPECT_DOUBLE_EQ(VQ_Calc_LonLatDegree(37, 30, 36.0), 37.51);
    int d, m;
    double s;
    // 0.5125 degrees are 30.75 minutes, and 0.75 minutes are 45 seconds.
    VQ_Extract_DMS_from_LonLatDegree(127.5125, &d, &m, &s);
    EXPECT_EQ(d, 127);
    EXPECT_EQ(m, 30);
    EXPECT_NEAR(s, 45.0, 1e-9);
    VQ_Extract_DMS_from_LonLatDegree(-10.5, &d, &m, &s);
    EXPECT_EQ(d, -10);
    // The sign goes into each part and not just the degrees: -10.5 splits into -10 and -30.
    EXPECT_EQ(m, -30);
    EXPECT_NEAR(s, 0.0, 1e-9);
}

TEST(Numbers, CompassNames) {
    // Sixteen sectors of 22.5 degrees, each including its lower edge. The table fits (dir + 11.25)
    // / 22.5 cut toward zero: 11.25 gives sector 1, 348.75 gives 16 and so north again, -20 still
    // gives 0, but -33.75 gives -1, which has no name.
    struct { double dir; const char *name; } cases[] = {
        {0, "북"},        {11.25, "북북동"}, {45, "북동"},   {67.5, "북동동"}, {90, "동"},
        {112.5, "남동동"}, {135, "남동"},    {157.5, "남남동"}, {180, "남"},    {202.5, "남남서"},
        {225, "남서"},     {247.5, "남서서"}, {270, "서"},     {292.5, "북서서"}, {315, "북서"},
        {348.74, "북북서"}, {348.75, "북"},  {359, "북"},      {-20, "북"},     {-40, ""},
        {-33.75, ""},      {720, "북"},
    };
    for (auto c : cases) {
        char dst[16] = "junk";
        // The function returns its own buffer, and "junk" must be overwritten even when the name
        // is empty.
        EXPECT_EQ(VQ_GenStr_WindDirection(c.dir, dst), dst);
        EXPECT_EQ(std::string(dst), cp949(c.name)) << c.dir;
    }
}

TEST(Numbers, NumberTexts) {
    // width is a minimum, so 120 is not cut to two characters, and a width of 0 or less adds
    // nothing. The zeros go in front of the sign: -5 at width 4 becomes "00-5", and INT_MIN with
    // its 11 characters gets one zero at width 12.
    struct { int v, width; const char *want; } cases[] = {
        {42, 5, "00042"}, {120, 2, "120"}, {-5, 4, "00-5"}, {0, 0, "0"}, {7, -3, "7"},
        {INT_MIN, 12, "0-2147483648"},
    };
    for (auto c : cases) {
        char dst[32];
        EXPECT_STREQ(VQStr_GenNumString(dst, c.v, c.width), c.want) << c.v << "/" << c.width;
    }
}

TEST(Numbers, Swaps) {
    int i = 1, j = 2;
    VQ_Swap_int(&i, &j);
    // Checks both numbers at once: 2 * 10 + 1.
    EXPECT_EQ(i * 10 + j, 21);
    double x = 1.5, y = -2;
    VQ_Swap_double(&x, &y);
    EXPECT_EQ(x, -2);
    EXPECT_EQ(y, 1.5);

    char a[16] = "hello", b[16] = "ab";
    VQ_Swap_String(a, b, -1);  // the longer length
    EXPECT_STREQ(a, "ab");
    EXPECT_STREQ(b, "hello");
    // a holds "ab" and b holds "hello" here. Two characters change places and each text ends after
    // them, so b becomes "ab" and not "abllo".
    VQ_Swap_String(a, b, 2);
    EXPECT_STREQ(a, "he");
    EXPECT_STREQ(b, "ab");
    char c[8] = "xyz", d[8] = "uvw";
    // A length of -2 does nothing, unlike -1, which stands for the longer length.
    VQ_Swap_String(c, d, -2);
    EXPECT_STREQ(c, "xyz");
    EXPECT_STREQ(d, "uvw");
}

TEST(Numbers, BitAccess) {
    unsigned char uc = 0;
    VQ_SetBit_uc(&uc, 7, 1);
    VQ_SetBit_uc(&uc, 0, 1);
    EXPECT_EQ(uc, 0x81);
    // A value of 2 clears the bit, taking 0x81 to 0x80. Positions 8 and -1 lie outside the byte
    // and change nothing.
    VQ_SetBit_uc(&uc, 0, 2);  // only 1 sets
    VQ_SetBit_uc(&uc, 8, 1);
    VQ_SetBit_uc(&uc, -1, 1);
    EXPECT_EQ(uc, 0x80);
    EXPECT_EQ(VQ_GetBit_uc(0x80, 7), 1);
    // Bit 8 is set in 0x180, but position 8 is outside the byte and reads as 0.
    EXPECT_EQ(VQ_GetBit_uc(0x180, 8), 0);
    EXPECT_EQ(VQ_GetBit_uc(0x17F, 7), 0);  // low eight bits only

    unsigned short us = 0x1234;
    VQ_SetBit_us(&us, 16, 1);
    EXPECT_EQ(us, 0x1234);
    // 0x1234 becomes 0x9234 with bit 15 set, and 0x9230 once bit 2 is cleared.
    VQ_SetBit_us(&us, 15, 1);
    VQ_SetBit_us(&us, 2, 0);
    EXPECT_EQ(us, 0x9230);
    EXPECT_EQ(VQ_GetBit_us(0x8000, 15), 1);
    // The 16-bit reader has the same limit: position 16 reads as 0 although that bit is set, while
    // 0x18000 still shows its bit 15.
    EXPECT_EQ(VQ_GetBit_us(0x10000, 16), 0);
    EXPECT_EQ(VQ_GetBit_us(0x18000, 15), 1);
}

TEST(Numbers, ThinkVal) {
    // The second character counts twice and the third once: "AB" gives 1 + 2 * 66 = 133 and "ABC"
    // gives 133 + 67 = 200. Characters count as signed, so the bytes FF and 80 are -1 and -128,
    // and the last case gives 1 - 2 - 128 = -129.
    struct { const char *text; int want; } cases[] = {
        {"", 0}, {"A", 1}, {"AB", 1 + 2 * 'B'}, {"ABC", 1 + 2 * 'B' + 'C'},
        {"A\xFF\x80", 1 + 2 * -1 + -128},
    };
    for (auto c : cases) EXPECT_EQ(VQ_ThinkVal(c.text), c.want) << c.text;
}

}  // namespace
