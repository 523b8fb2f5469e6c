// Date-time records: breakdowns, texts, packed record files and dates.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "VQManip.h"
#include "testutil.hpp"

namespace {

// The tests run in UTC so that local time is known.
class DateTime : public testing::Test {
protected:
    // Runs before each test, which also undoes the other time zone that one of the tests sets. The
    // C library is told to reread TZ by tzset.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// Every field but the year has one digit, so missing zero padding shows in the texts.
VQ_DATETIME sample() {
    VQ_DATETIME dt{};
    dt.year = 2024;
    dt.month = 1;
    dt.day = 5;
    dt.hour = 9;
    dt.minute = 7;
    dt.second = 3;
    return dt;
}

// The buffer begins with start, which serves two ends: for kinds that write nothing it shows the
// text was left alone, and for kind 30 it is the format itself.
std::string text(VQ_DATETIME dt, int kind, const char *start = "unchanged") {
    char buf[VQ_DATETIME_TEXT_SIZE];
    std::snprintf(buf, sizeof buf, "%s", start);
    VQ_DATETIME_Generate_String(&dt, buf, kind);
    return buf;
}

TEST_F(DateTime, TextKinds) {
    struct {
        int kind;
        const char *expect;
    } cases[] = {
        {0, "2024-01-05"},
        {1, "2024\xB3\xE2 1\xBF\xF9 5\xC0\xCF"},  // 2024년 1월 5일 in CP949
        {10, "09:07:03"},
        {20, "2024-01-05 09:07:03"},
        {21, "2024\xB3\xE2 1\xBF\xF9 5\xC0\xCF 09:07:03"},
        {2, "unchanged"},
        {-1, "unchanged"},
    };
    for (auto &c : cases) EXPECT_EQ(text(sample(), c.kind), c.expect) << "kind " << c.kind;
}

// Kind 30 reads the format from the buffer and replaces it with the result, giving year, month,
// day, hour, minute and second in that order. A refused format stays in place, so there the
// expected text equals the input. In the third case 2024 becomes 7e8, the month is set in five
// places and the day is padded on the right to three.
TEST_F(DateTime, CallersFormatTakesOnlyIntConversions) {
    struct {
        const char *format;
        const char *expect;
    } cases[] = {
        {"%d/%d/%d", "2024/1/5"},                                  // surplus values ignored
        {"%04d%02d%02d_%02d%02d%02d", "20240105_090703"},
        {"%x %5d%% %-3d|", "7e8     1% 5  |"},
        {"no conversions", "no conversions"},
        {"%s", "%s"},                                              // would read a pointer
        {"%d %n", "%d %n"},
        {"%*d", "%*d"},
        {"%d%d%d%d%d%d%d", "%d%d%d%d%d%d%d"},                      // seven: more than given
        {"%f", "%f"},
        // A width or precision beyond the text would be formatted whole and cut.
        {"%2147483647d", "%2147483647d"},
        {"%.999999999d%d", "%.999999999d%d"},
        {"%100d", "%100d"},
        {"%1.100d", "%1.100d"},
        {"%099999999999999999999d", "%099999999999999999999d"},
    };
    for (auto &c : cases) EXPECT_EQ(text(sample(), 30, c.format), c.expect) << c.format;
    // A width of 99 is still accepted and fills the text up to its terminator, whereas 100 is
    // refused above.
    EXPECT_EQ(text(sample(), 30, "%99d").size(), VQ_DATETIME_TEXT_SIZE - 1u);
    // The limit applies to each conversion by itself: together these would give 198 characters, so
    // the format passes and the result is cut.
    std::string wide = text(sample(), 30, "%99d%.99d");  // each fits, both are cut
    EXPECT_EQ(wide.size(), VQ_DATETIME_TEXT_SIZE - 1u);
}

TEST_F(DateTime, BreakdownsOfCalendarTime) {
    const time_t t = 1704445623;  // 2024-01-05 09:07:03 UTC
    VQ_DATETIME dt{};
    // A marker: Get and Reset work on the calendar fields and leave the time member alone.
    dt.time = 42;
    VQ_DATETIME_Get(&dt, t);
    EXPECT_EQ(text(dt, 20), "2024-01-05 09:07:03");
    EXPECT_EQ(dt.time, 42);
    // In this notation the sign is reversed: KST-9 is nine hours ahead of UTC, which turns 09:07
    // into 18:07.
    setenv("TZ", "KST-9", 1);
    tzset();
    VQ_DATETIME_Get(&dt, t);
    EXPECT_EQ(text(dt, 20), "2024-01-05 18:07:03");
    VQ_DATETIME_GetUTC(&dt, t);
    EXPECT_EQ(text(dt, 20), "2024-01-05 09:07:03");
    VQ_DATETIME2 d2;
    // 2024 has 366 days, so 365 days on from 5 January is 4 January. Weekdays count from Sunday as
    // 0, making Saturday 6, and yday starts at 0, making the fourth day 3.
    VQ_DATETIME2_Get(&d2, t + 86400 * 365);  // 2025-01-04 18:07:03 KST
    EXPECT_EQ(d2.year, 2025);
    EXPECT_EQ(d2.weekday, 6);
    EXPECT_EQ(d2.yday, 3);
    EXPECT_EQ(d2.isdst, 0);
    VQ_DATETIME_Reset(&dt);
    EXPECT_EQ(text(dt, 20), "0000-00-00 00:00:00");
    EXPECT_EQ(dt.time, 42);
    VQ_DATETIME2_Reset(&d2);
    EXPECT_EQ(d2.year + d2.weekday + d2.yday, 0);
    time_t before = std::time(nullptr);
    VQ_DATETIME_GetUTC_Current(&dt);
    // Unlike Get, the call for the current time does store the time member; the clock read just
    // before is its lower bound.
    EXPECT_GE(dt.time, before);
    EXPECT_GE(dt.year, 2024);
}

TEST_F(DateTime, WeekdaysNormaliseOutOfRangeDates) {
    EXPECT_EQ(VQ_GetWeekday(2024, 1, 5), 5);
    // February 2024 has 29 days, so the 30th runs over into 1 March. The next line pins that day
    // to Friday, so two equal but wrong answers cannot pass.
    EXPECT_EQ(VQ_GetWeekday(2024, 2, 30), VQ_GetWeekday(2024, 3, 1));
    EXPECT_EQ(VQ_GetWeekday(2024, 3, 1), 5);
    EXPECT_EQ(VQ_GetWeekday(2023, 4, 31), VQ_GetWeekday(2023, 5, 1));
    // Month 13 carries into January of the following year.
    EXPECT_EQ(VQ_GetWeekday(2000, 13, 1), VQ_GetWeekday(2001, 1, 1));
    EXPECT_EQ(VQ_GetWeekday(1970, 1, 1), 4);
    // A day before 1970 has a negative calendar time and must still give its weekday, Wednesday.
    EXPECT_EQ(VQ_GetWeekday(1969, 12, 31), 3);
}

TEST_F(DateTime, IntegratedDates) {
    for (int year : {1, 1999, 2024, 9999}) {
        // The date is packed as decimal digits: year 1 gives 10105 and year 9999 gives 99990105,
        // which fits a 32-bit int.
        int v = VQ_Calc_Integrated_YMD(year, 1, 5);
        EXPECT_EQ(v, year * 10000 + 105);
        int y, m, d;
        VQ_Extract_YMD_from_Integrated_YMD(v, &y, &m, &d);
        EXPECT_EQ(y * 10000 + m * 100 + d, v);
        EXPECT_EQ(m, 1);
        EXPECT_EQ(d, 5);
    }
}

TEST_F(DateTime, RecordFilesArePackedLittleEndian) {
    vqtest::TempDir dir;
    std::string path = dir.file("dt.bin");
    VQ_DATETIME recs[3] = {sample(), sample(), sample()};
    recs[1].year = 0x1234;
    recs[2].second = -1;
    FILE *f = std::fopen(path.c_str(), "wb");
    EXPECT_EQ(fwrite_VQ_DATETIME(recs, 3, f), 3);
    std::fclose(f);
    std::string bytes = vqtest::readFile(path);
    // A record takes 7 bytes, two for the year and one for each of the other five fields, so three
    // take 21; the time member is not stored.
    ASSERT_EQ(bytes.size(), 21u);
    EXPECT_EQ(bytes.substr(0, 7), std::string("\xE8\x07\x01\x05\x09\x07\x03", 7));
    EXPECT_EQ(bytes.substr(7, 2), "\x34\x12");
    // The seconds of -1 are cut to a single byte, FF.
    EXPECT_EQ(bytes[20], '\xFF');

    VQ_DATETIME2 d2[3] = {};
    for (int i = 0; i < 3; ++i) {
        d2[i].year = 2024;
        d2[i].month = 12;
        d2[i].weekday = 2;
        // 0x0102 needs two bytes, so the file shows 02 before 01.
        d2[i].yday = 0x0102 + i;
        d2[i].isdst = -1;
    }
    std::string path2 = dir.file("dt2.bin");
    f = std::fopen(path2.c_str(), "wb");
    EXPECT_EQ(fwrite_VQ_DATETIME2(d2, 3, f), 3);
    std::fclose(f);
    bytes = vqtest::readFile(path2);
    // The 11 bytes are the 7 of the shorter record, one for the weekday, two for yday and one for
    // isdst.
    ASSERT_EQ(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(0, 11), std::string("\xE8\x07\x0C\x00\x00\x00\x00\x02\x02\x01\xFF", 11));

    VQ_DATETIME2 back[3] = {};
    f = std::fopen(path2.c_str(), "rb");
    EXPECT_EQ(fread_VQ_DATETIME2(back, 3, f), 3);
    std::fclose(f);
    // The whole records are compared, which requires the reader to turn the byte FF back into an
    // isdst of -1, not 255.
    EXPECT_EQ(std::memcmp(back, d2, sizeof back), 0);
}

TEST_F(DateTime, ShortFilesAndFailedWritesGiveOneLess) {
    vqtest::TempDir dir;
    VQ_DATETIME two[2] = {sample(), sample()};
    two[1].day = 6;
    std::string path = dir.file("two.bin");
    FILE *f = std::fopen(path.c_str(), "wb");
    fwrite_VQ_DATETIME(two, 2, f);
    std::fclose(f);
    VQ_DATETIME five[5] = {};
    // A year of 7 marks the records that the short read must leave alone.
    for (auto &r : five) r.year = 7;
    f = std::fopen(path.c_str(), "rb");
    // The result is the number asked for less one, 5 - 1 = 4, not the 2 records read. It only
    // signals failure; a caller cannot learn from it how many arrived.
    EXPECT_EQ(fread_VQ_DATETIME(five, 5, f), 4);
    std::fclose(f);
    EXPECT_EQ(text(five[0], 0), "2024-01-05");
    EXPECT_EQ(text(five[1], 0), "2024-01-06");
    EXPECT_EQ(five[2].year, 7);
    // A read-only stream takes no records.
    f = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(fwrite_VQ_DATETIME(two, 2, f), 1);
    VQ_DATETIME2 d2[2] = {};
    // Here 2 - 1 happens to equal the number of whole records present.
    EXPECT_EQ(fread_VQ_DATETIME2(d2, 2, f), 1);  // 14 bytes hold one 11-byte record
    std::fclose(f);
}

}  // namespace
