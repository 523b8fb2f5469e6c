// Date-time records: filling from calendar time, texts, packed record files,
// weekdays and integrated dates.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "vq_internal.hpp"

namespace {

// Fills date records from calendar time, turns them into text and moves them to and from packed
// files. The plain and the extended record share the templates for filling, unpacking and looping
// over records, while small lambdas supply what differs in their byte layout. Weekday lookup and
// the year-month-day integer work on bare numbers and need no record. This helper undoes the
// offsets of std::tm, whose years count from 1900 and months from 0, so 124 and 2 become 2024 and
// 3.
template <typename Record>
void fillDate(Record *dt, const std::tm &tm) {
    dt->year = static_cast<uint16_t>(tm.tm_year + 1900);
    dt->month = static_cast<int8_t>(tm.tm_mon + 1);
    dt->day = static_cast<int8_t>(tm.tm_mday);
    dt->hour = static_cast<int8_t>(tm.tm_hour);
    dt->minute = static_cast<int8_t>(tm.tm_min);
    dt->second = static_cast<int8_t>(tm.tm_sec);
}

// Reads the digits at f; false when their number exceeds what the text can
// hold (a wider field would only be cut, after formatting it whole).
bool fieldFits(const char *&f) {
    int n = 0;
    for (; *f >= '0' && *f <= '9'; ++f) {
        n = n * 10 + (*f - '0');
        // Testing after every digit also keeps n from overflowing on a long run of digits. No
        // digits at all is accepted, with f left where it was.
        if (n >= VQ_DATETIME_TEXT_SIZE) return false;
    }
    return true;
}

// Whether a caller's format takes only what kind 30 passes: at most six
// int conversions (flags, and a width and precision below the text's size)
// and "%%".
bool safeDateFormat(const char *f) {
    int conversions = 0;
    for (; *f; ++f) {
        if (*f != '%') continue;
        // Steps past the percent sign; a doubled one prints itself and uses no argument, so it
        // isn't counted.
        if (*++f == '%') continue;
        while (*f && std::strchr("-+ #0", *f)) ++f;
        if (!fieldFits(f)) return false;
        // The increment skips the point before the precision digits are read.
        if (*f == '.' && !fieldFits(++f)) return false;
        // The end of the text is tested first because strchr also matches the terminating null.
        // Length modifiers, "*", "%s" and "%n" all fail here, since the values passed are plain
        // ints: "%04d/%02d" passes, "%ld" does not.
        if (!*f || !std::strchr("diouxXc", *f)) return false;
        // Six is the number of values passed along; a seventh conversion would read an argument
        // that isn't there.
        if (++conversions > 6) return false;
    }
    return true;
}

// The packed file forms: little-endian whatever the host.
void put16(unsigned char *p, unsigned v) {
    // Low byte first: 2024 is 0x07E8 and is stored as E8 07.
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}
unsigned get16(const unsigned char *p) { return p[0] | (p[1] << 8); }

void packDate(unsigned char *p, uint16_t year, int8_t month, int8_t day, int8_t hour,
              int8_t minute, int8_t second) {
    put16(p, year);
    p[2] = static_cast<unsigned char>(month);
    p[3] = static_cast<unsigned char>(day);
    p[4] = static_cast<unsigned char>(hour);
    p[5] = static_cast<unsigned char>(minute);
    p[6] = static_cast<unsigned char>(second);
}

template <typename Record>
void unpackDate(const unsigned char *p, Record &r) {
    r.year = static_cast<uint16_t>(get16(p));
    r.month = static_cast<int8_t>(p[2]);
    r.day = static_cast<int8_t>(p[3]);
    r.hour = static_cast<int8_t>(p[4]);
    r.minute = static_cast<int8_t>(p[5]);
    r.second = static_cast<int8_t>(p[6]);
}

// Two bytes of year and five single bytes; the longer form adds weekday, a two-byte day of the
// year and the daylight flag.
constexpr size_t kDateTimeBytes = 7;
constexpr size_t kDateTime2Bytes = 11;

// Writes or reads n records of `bytes` bytes each; n when all went
// through, n - 1 when one did not (the records before it are done).
template <typename Record, size_t bytes, typename Pack>
int writeRecords(const Record *records, int n, FILE *file, Pack pack) {
    unsigned char buf[bytes];
    for (int i = 0; i < n; ++i) {
        // Going through a byte buffer keeps struct padding, and fields that pack leaves out, away
        // from the file.
        pack(records[i], buf);
        if (std::fwrite(buf, 1, bytes, file) != bytes) return n - 1;
    }
    return n;
}

template <typename Record, size_t bytes, typename Unpack>
int readRecords(Record *records, int n, FILE *file, Unpack unpack) {
    unsigned char buf[bytes];
    for (int i = 0; i < n; ++i) {
        // An incomplete record is not unpacked, so records[i] keeps its old values.
        if (std::fread(buf, 1, bytes, file) != bytes) return n - 1;
        unpack(buf, records[i]);
    }
    return n;
}

}  // namespace

extern "C" {

void VQ_DATETIME_Get(VQ_DATETIME *dt, time_t t) noexcept {
    std::tm tm{};
    // The _r form fills the local tm instead of a shared static one. If conversion fails, the
    // record stays unchanged; t itself is not stored in it.
    if (localtime_r(&t, &tm)) fillDate(dt, tm);
}

void VQ_DATETIME_GetUTC(VQ_DATETIME *dt, time_t t) noexcept {
    std::tm tm{};
    if (gmtime_r(&t, &tm)) fillDate(dt, tm);
}

void VQ_DATETIME_Get_Current(VQ_DATETIME *dt) noexcept {
    // The clock is read once and stored, so the time field and the date fields describe the same
    // second.
    dt->time = std::time(nullptr);
    VQ_DATETIME_Get(dt, dt->time);
}

void VQ_DATETIME_GetUTC_Current(VQ_DATETIME *dt) noexcept {
    dt->time = std::time(nullptr);
    VQ_DATETIME_GetUTC(dt, dt->time);
}

void VQ_DATETIME_Reset(VQ_DATETIME *dt) noexcept {
    // The time field is left alone. Month 0 and day 0 are values no converted calendar time gives.
    dt->year = 0;
    dt->month = dt->day = dt->hour = dt->minute = dt->second = 0;
}

void VQ_DATETIME2_Get(VQ_DATETIME2 *dt, time_t t) noexcept {
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return;
    fillDate(dt, tm);
    // Weekdays count from 0 for Sunday and days of the year from 0 for 1 January; a negative isdst
    // means daylight time is unknown.
    dt->weekday = static_cast<int8_t>(tm.tm_wday);
    dt->yday = static_cast<int16_t>(tm.tm_yday);
    dt->isdst = static_cast<int8_t>(tm.tm_isdst);
}

void VQ_DATETIME2_Reset(VQ_DATETIME2 *dt) noexcept {
    dt->year = 0;
    dt->month = dt->day = dt->hour = dt->minute = dt->second = dt->weekday = 0;
    dt->yday = 0;
    dt->isdst = 0;
}

// The text buffer must have room for VQ_DATETIME_TEXT_SIZE bytes. For kind 30 it is also an input,
// holding the caller's format on entry and the result on return.
void VQ_DATETIME_Generate_String(VQ_DATETIME *dt, char *text, int kind) noexcept {
    const int y = dt->year, mo = dt->month, d = dt->day, h = dt->hour, mi = dt->minute, s = dt->second;
    const size_t size = VQ_DATETIME_TEXT_SIZE;
    switch (kind) {
    case 0: std::snprintf(text, size, "%04d-%02d-%02d", y, mo, d); break;
    case 1: std::snprintf(text, size, VQ_KO("%04d년 %d월 %d일"), y, mo, d); break;
    case 10: std::snprintf(text, size, "%02d:%02d:%02d", h, mi, s); break;
    case 20: std::snprintf(text, size, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s); break;
    case 21:
        std::snprintf(text, size, VQ_KO("%04d년 %d월 %d일 %02d:%02d:%02d"), y, mo, d, h, mi, s);
        break;
    case 30: {
        char format[VQ_DATETIME_TEXT_SIZE];
        // The format is copied out first because snprintf must not read from the buffer it writes
        // to.
        std::snprintf(format, sizeof format, "%s", text);
        if (!safeDateFormat(format)) break;
        // Values are taken in fixed order from year to second, so a format with one conversion
        // prints the year. A refused format never gets here and stays in text as it was.
        std::snprintf(text, size, format, y, mo, d, h, mi, s);
        break;
    }
    default: break;
    }
}

int fwrite_VQ_DATETIME(VQ_DATETIME *records, int n, FILE *file) noexcept {
    return writeRecords<VQ_DATETIME, kDateTimeBytes>(records, n, file, [](const VQ_DATETIME &r, unsigned char *p) {
        packDate(p, r.year, r.month, r.day, r.hour, r.minute, r.second);
    });
}

int fread_VQ_DATETIME(VQ_DATETIME *records, int n, FILE *file) noexcept {
    return readRecords<VQ_DATETIME, kDateTimeBytes>(records, n, file,
                                                    [](const unsigned char *p, VQ_DATETIME &r) { unpackDate(p, r); });
}

int fwrite_VQ_DATETIME2(VQ_DATETIME2 *records, int n, FILE *file) noexcept {
    return writeRecords<VQ_DATETIME2, kDateTime2Bytes>(records, n, file, [](const VQ_DATETIME2 &r, unsigned char *p) {
        packDate(p, r.year, r.month, r.day, r.hour, r.minute, r.second);
        p[7] = static_cast<unsigned char>(r.weekday);
        // The cast keeps the bit pattern, so a yday of -1 is stored as FF FF and reads back as -1.
        put16(p + 8, static_cast<uint16_t>(r.yday));
        p[10] = static_cast<unsigned char>(r.isdst);
    });
}

int fread_VQ_DATETIME2(VQ_DATETIME2 *records, int n, FILE *file) noexcept {
    return readRecords<VQ_DATETIME2, kDateTime2Bytes>(records, n, file, [](const unsigned char *p, VQ_DATETIME2 &r) {
        unpackDate(p, r);
        r.weekday = static_cast<int8_t>(p[7]);
        r.yday = static_cast<int16_t>(get16(p + 8));
        r.isdst = static_cast<int8_t>(p[10]);
    });
}

int VQ_GetWeekday(int year, int month, int day) noexcept {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // Midnight is taken as standard time; where clocks run an hour ahead it becomes 01:00 of the
    // same day, which leaves the weekday alone. Days out of range roll over: 30 February 2024
    // counts as 1 March, a Friday, and gives 5.
    tm.tm_isdst = 0;
    time_t t = std::mktime(&tm);
    std::tm local{};
    // mktime has normalised tm itself; the broken-down form of t agrees.
    if (t != static_cast<time_t>(-1) && localtime_r(&t, &local)) return local.tm_wday;
    return tm.tm_wday;
}

// Places the parts in decimal digits: 2024, 3, 15 gives 20240315. Dates with two-digit months and
// days therefore sort in calendar order as plain ints.
int VQ_Calc_Integrated_YMD(int year, int month, int day) noexcept {
    // Wide arithmetic: no overflow for any argument; the result wraps to int.
    return static_cast<int>(static_cast<long long>(year) * 10000 + static_cast<long long>(month) * 100 + day);
}

// Splits 20240315 into 15, then 202403 % 100 = 3, then 2024. The parts come back as given only for
// a non-negative year and a month and day from 0 to 99; a negative value yields parts that are
// negative or zero.
void VQ_Extract_YMD_from_Integrated_YMD(int value, int *year, int *month, int *day) noexcept {
    *day = value % 100;
    *month = (value / 100) % 100;
    *year = value / 10000;
}

}  // extern "C"
