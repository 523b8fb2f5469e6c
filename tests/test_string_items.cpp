// Text items, words, integers inside texts, date and duration texts.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "VQManip.h"
#include "rte.h"

namespace {

// CP949 bytes of a UTF-8 text, for comparing Korean output.
std::string ko(const char *utf8) {
    char buf[256];
    int n = RTE_Utf8ToCp949(utf8, buf, sizeof buf);
    // A negative count reports a failed conversion and gives an empty string here, so a comparison
    // with real output fails instead of reading buf with a bogus length.
    return std::string(buf, n < 0 ? 0 : static_cast<size_t>(n));
}

TEST(TextItems, PatternSearch) {
    struct Case {
        const char *text, *pattern;
        int index;
    };
    // The result is the index just behind the first match: "ab" is found at 1 in "aab", giving 3.
    // In "aaab" the attempt from byte 0 fails at the third byte, yet the match starting at 1 must
    // still be found. An empty pattern counts as not found.
    const Case cases[] = {
        {"aab", "ab", 3}, {"aaab", "aab", 4}, {"Port=3", "Port=", 5}, {"abc", "", -1},
        {"abc", "abcd", -1}, {"", "a", -1}, {"x=1 x=2", "x=", 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VQ_Move_String_Index_next_string(c.text, c.pattern), c.index) << c.text << " / " << c.pattern;
}

TEST(TextItems, ReadersOfKeyedValues) {
    const char *text = "Name=Vantor\r\nSpeed=9600\nGain= 2.5e1x\nEmpty=\nHex=0x1F\n";
    char dst[64] = "untouched";
    // A missing key leaves the destination as it was, so a caller can place a default there
    // beforehand.
    VQ_GetStringItem_from_String(text, "Missing=", dst);
    EXPECT_STREQ(dst, "untouched");
    // A value runs to the line feed or the end of the text. The first line ends in CR LF,
    // therefore the carriage return belongs to the value.
    EXPECT_STREQ(VQ_GetStringItem_from_String(text, "Name=", dst), "Vantor\r");
    EXPECT_STREQ(VQ_GetStringItem_from_String("last=item", "last=", dst), "item");
    EXPECT_EQ(VQ_GetStringItem_long_from_String(text, "Speed=", 7), 9600);
    // The default is used when the key is absent or nothing follows it on its line. Text that is
    // present but not numeric, as for Name=, gives 0 instead.
    EXPECT_EQ(VQ_GetStringItem_long_from_String(text, "Empty=", 7), 7);
    EXPECT_EQ(VQ_GetStringItem_long_from_String("Speed=", "Speed=", 7), 7);
    EXPECT_EQ(VQ_GetStringItem_long_from_String(text, "Baud=", 7), 7);
    EXPECT_EQ(VQ_GetStringItem_long_from_String(text, "Hex=", 7), 0);  // decimal only: stops at 'x'
    EXPECT_EQ(VQ_GetStringItem_long_from_String(text, "Name=", 7), 0);
    // Leading blanks are skipped and reading stops at the first byte that does not fit a number,
    // so " 2.5e1x" gives 25.
    EXPECT_DOUBLE_EQ(VQ_GetStringItem_double_from_String(text, "Gain=", 1.5), 25.0);
    EXPECT_DOUBLE_EQ(VQ_GetStringItem_double_from_String(text, "Nothing=", 1.5), 1.5);
    // A value longer than the readers' buffer is read as its first 255 bytes.
    std::string longValue = "V=" + std::string(300, '1');
    EXPECT_EQ(VQ_GetStringItem_long_from_String(longValue.c_str(), "V=", 0), LONG_MAX);
    // The digits are 254 zeros, then 1 and 2. The cut at 255 bytes falls between the last two, so
    // the value is 1 and not 12.
    std::string longDigits = "V=" + std::string(254, '0') + "12";
    EXPECT_EQ(VQ_GetStringItem_long_from_String(longDigits.c_str(), "V=", 0), 1);
}

TEST(TextWords, OffsetsAndPicking) {
    const char *text = "  alpha\tbeta  gamma\n";
    int offsets[8];
    EXPECT_EQ(VQStr_GetNumItem_in_String(text, 8, offsets), 3);
    EXPECT_EQ((std::vector<int>(offsets, offsets + 3)), (std::vector<int>{2, 8, 14}));
    int two[2] = {-1, -1};
    // The return value counts all words even if the array is too small, so a result above the
    // given maximum tells the caller that offsets are missing.
    EXPECT_EQ(VQStr_GetNumItem_in_String("a b c d", 1, two), 4);
    EXPECT_EQ(two[0], 0);
    EXPECT_EQ(two[1], -1);  // only max offsets stored
    EXPECT_EQ(VQStr_GetNumItem_in_String(" \t\n", 8, offsets), 0);

    char dst[64];
    const char *picks[] = {"alpha", "beta", "gamma"};
    for (int n = 0; n < 3; ++n) {
        // A count of 0 with a null array makes the function find the word from the text alone. The
        // second call hands over the three offsets stored above; both ways must pick the same
        // word.
        EXPECT_EQ(VQStr_GetStr_in_String(text, n, dst, 0, nullptr), 1);
        EXPECT_STREQ(dst, picks[n]);
        EXPECT_EQ(VQStr_GetStr_in_String(text, n, dst, 3, offsets), 1);
        EXPECT_STREQ(dst, picks[n]);
    }
    std::strcpy(dst, "old");
    // Picking behind the last word returns 0 and empties the destination, so an old text cannot be
    // taken for a word.
    EXPECT_EQ(VQStr_GetStr_in_String(text, 3, dst, 0, nullptr), 0);
    EXPECT_STREQ(dst, "");
    EXPECT_EQ(VQStr_GetStr_in_String(text, -1, dst, 3, offsets), 0);
    // More than a hundred words: every one can be picked.
    std::string many;
    for (int i = 0; i < 150; ++i) many += "w" + std::to_string(i) + " ";
    EXPECT_EQ(VQStr_GetStr_in_String(many.c_str(), 149, dst, 0, nullptr), 1);
    EXPECT_STREQ(dst, "w149");
    // A word longer than 255 bytes stays one word.
    std::string longWord = "x " + std::string(400, 'y') + " z";
    // The long word starts at 2 and ends at 401; after the space at 402 the last word starts at
    // 403. Had the long word been split, both the count and this offset would differ.
    EXPECT_EQ(VQStr_GetNumItem_in_String(longWord.c_str(), 8, offsets), 3);
    EXPECT_EQ(offsets[2], 403);
}

TEST(TextNumbers, ExtractAndReplaceIntegers) {
    struct Case {
        const char *text;
        int last;
        long value;
        int first, lastIndex;
    };
    // The second column picks the first run of digits with 0 and the last with 1. Both indices are
    // inclusive, so "file12" gives 4 and 5. A minus sign is not part of the number, leading zeros
    // count in the indices but not in the value, and an overlong number is held at LONG_MAX. The
    // literal before "3" is split because the hex escape would otherwise swallow that digit.
    const Case cases[] = {
        {"file12", 0, 12, 4, 5},        {"a1b22", 1, 22, 3, 4},      {"a1b22", 0, 1, 1, 1},
        {"-42x", 0, 42, 1, 2},          {"007", 0, 7, 0, 2},         {"run5.log", 1, 5, 3, 3},
        {"\xB1\xE8" "3", 0, 3, 2, 2},   {"n99999999999999999999999", 0, LONG_MAX, 1, 23},
    };
    for (const auto &c : cases) {
        // The starting value -7 is no valid index, so the checks after the loop can show that a
        // text without digits leaves both variables alone.
        int first = -7, last = -7;
        EXPECT_EQ(VQStr_Extract_IntNumber_in_String(c.text, c.last, &first, &last), c.value) << c.text;
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(last, c.lastIndex) << c.text;
    }
    int first = -7, last = -7;
    EXPECT_EQ(VQStr_Extract_IntNumber_in_String("none", 0, &first, &last), 0);
    EXPECT_EQ(VQStr_Extract_IntNumber_in_String("none", 1, &first, &last), 0);
    EXPECT_EQ(first, -7);
    EXPECT_EQ(last, -7);

    char dst[64];
    // The bytes from the first to the last index, both included, are replaced by the number:
    // "file", then 13 for 12, then ".txt".
    VQStr_Append_IntNumber_in_String(dst, "file12.txt", 4, 5, 13);
    EXPECT_STREQ(dst, "file13.txt");
    VQStr_Append_IntNumber_in_String(dst, "file12.txt", -1, 5, 13);
    EXPECT_STREQ(dst, "file12.txt");
    // A start equal to the text length appends, and an end index beyond the text is harmless. A
    // negative start, as in the call above, copies the text unchanged.
    VQStr_Append_IntNumber_in_String(dst, "ab", 2, 40, -5);
    EXPECT_STREQ(dst, "ab-5");
    char same[64] = "log9";
    int f = 0, l = 0;
    // The two functions work as a pair: the indices found here go straight into the replacement.
    // The number grows from one digit to two, so the text gets longer in its own buffer.
    long v = VQStr_Extract_IntNumber_in_String(same, 1, &f, &l);
    VQStr_Append_IntNumber_in_String(same, same, f, l, static_cast<int>(v + 1));
    EXPECT_STREQ(same, "log10");
}

TEST(TextDates, DateAndTimeTexts) {
    struct tm t {};
    // In struct tm the year counts from 1900 and the month from 0, so 124 and 2 stand for March
    // 2024.
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_wday = 2;
    t.tm_hour = 7;
    t.tm_min = 4;
    t.tm_sec = 9;
    char dst[64];
    VQ_Generate_Date_string(&t, dst);
    EXPECT_EQ(std::string(dst), ko("2024년 3월 5일 화요일"));
    // Weekdays run from 0 to 6. With 7 the name is left out, but the space before it stays.
    t.tm_wday = 7;
    VQ_Generate_Date_string(&t, dst);
    EXPECT_EQ(std::string(dst), ko("2024년 3월 5일 "));
    VQ_Generate_Time_string(&t, dst);
    EXPECT_STREQ(dst, "07:04:09");

    // The selector decides which values reach the format: 0 the date, 1 the time, 2 all six in
    // order. The format must match that number of integers. With another selector the destination
    // is left alone.
    EXPECT_STREQ(VQ_GenString_by_DateTime(dst, "%04d-%02d-%02d", 0, 2024, 3, 5, 7, 4, 9), "2024-03-05");
    EXPECT_STREQ(VQ_GenString_by_DateTime(dst, "%02d%02d%02d", 1, 2024, 3, 5, 7, 4, 9), "070409");
    EXPECT_STREQ(VQ_GenString_by_DateTime(dst, "%d/%d/%d %d:%d:%d", 2, 2024, 3, 5, 7, 4, 9), "2024/3/5 7:4:9");
    std::strcpy(dst, "same");
    EXPECT_STREQ(VQ_GenString_by_DateTime(dst, "%d", 3, 1, 2, 3, 4, 5, 6), "same");

    // The clock may tick during the call, so it is read before and after, and a match with either
    // reading is accepted.
    time_t before = std::time(nullptr);
    VQ_GenString_by_CurrDateTime(dst, "%d-%d-%d %d:%d:%d", 2);
    time_t after = std::time(nullptr);
    struct tm a {}, b {};
    // localtime_r fills a struct of the caller, so both readings can exist side by side; localtime
    // may reuse one shared result.
    localtime_r(&before, &a);
    localtime_r(&after, &b);
    auto fmt = [](const struct tm &x) {
        char s[64];
        std::snprintf(s, sizeof s, "%d-%d-%d %d:%d:%d", x.tm_year + 1900, x.tm_mon + 1, x.tm_mday, x.tm_hour, x.tm_min,
                      x.tm_sec);
        return std::string(s);
    };
    EXPECT_TRUE(dst == fmt(a) || dst == fmt(b)) << dst;
}

TEST(TextDates, DurationTexts) {
    struct Case {
        double seconds;
        int style;
        const char *want;  // UTF-8
    };
    // Leading units that are zero are left out, but from the first one shown all smaller ones
    // follow: 3600 prints minutes and seconds too. For example, 3725.5 = 3600 + 2 * 60 + 5.5 gives
    // 1:02:05.500. Style 2 uses colons and, when there is a fraction, three decimals. Styles 0 and
    // 1 use Korean units and differ in the word for hours.
    const Case cases[] = {
        {3725.5, 2, "1:02:05.500"},
        {90061, 0, "1일 1시간 1분 1초"},
        {90061, 1, "1일 1시 1분 1초"},
        {90061, 2, "1일 1:01:01"},
        {90061.25, 2, "1일 1:01:01.250"},
        {86400, 0, "1일 0시간 0분 0초"},
        {59, 2, "59"},
        {59, 0, "59초"},
        {1.5, 1, "1.5초"},
        {3600, 0, "1시간 0분 0초"},
        {3600, 1, "1시 0분 0초"},
        {3600, 2, "1:00:00"},
        {125, 0, "2분 5초"},
        {125, 2, "2:05"},
        {125.75, 2, "2:05.750"},
        {0, 2, "0"},
    };
    for (const auto &c : cases) {
        char dst[64];
        EXPECT_EQ(VQStr_GenString_Time_by_seconds(dst, c.seconds, c.style), 1);
        EXPECT_EQ(std::string(dst), ko(c.want)) << c.seconds << " style " << c.style;
    }
    char big[64];
    // The seconds are held at 2147483647, which is 24855 days of 86400 seconds plus 11647, and
    // that is 3 hours, 14 minutes and 7 seconds.
    VQStr_GenString_Time_by_seconds(big, 1e300, 2);  // held at the int range
    EXPECT_EQ(std::string(big), ko("24855일 3:14:07"));
    char dst[16] = "same";
    // An unknown style still returns 1, so the return value does not tell whether a text was
    // written.
    EXPECT_EQ(VQStr_GenString_Time_by_seconds(dst, 5, 3), 1);
    EXPECT_STREQ(dst, "same");
}

}  // namespace
