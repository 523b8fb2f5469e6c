// The library's string, path and number functions on arbitrary values,
// units, formats and paths. Each output goes to a heap block of exactly the
// size the header promises, so that the sanitizer sees a byte written past
// it. Input: 8 bytes of a double, 4 of an int, 1 of a choice, then the
// NUL-separated texts: unit, format, path, extension, text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "VQManip.h"
#include "fuzz_input.hpp"

namespace {

// An output block of exactly n bytes.
struct Out {
    // The fill holds no zero byte, so a function that never ends its text is caught; fresh memory
    // might hold a zero by chance.
    explicit Out(size_t n) : bytes(new char[n]), size(n) { std::memset(bytes.get(), 'Z', n); }
    char *get() { return bytes.get(); }
    // The result must end inside the block.
    void check() const {
        // A bounded search, since strlen would itself run past a block without an end.
        if (!std::memchr(bytes.get(), '\0', size)) std::abort();
    }
    std::unique_ptr<char[]> bytes;
    size_t size;
};

// Moves data and size on through the references, so the order of the calls sets the input's
// layout. Input that runs short leaves the remaining bytes zero: of 10 bytes the double takes 8,
// the int gets 2 and two zero bytes, and the choice is 0.
template <typename T>
T take(const uint8_t *&data, size_t &size) {
    T v{};
    size_t n = size < sizeof v ? size : sizeof v;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
}

// value can be any bit pattern, NaN and infinities among them. The numeric results are not
// compared with anything; only the texts are checked for their end.
void numbers(double value, int number, unsigned choice, const std::string &unit) {
    Out u(unit.size() + VQ_ADJ_VAL_UNIT_EXTRA);
    VQ_Adj_val_unit(value, unit.c_str(), u.get(), choice & 1);
    u.check();
    VQ_ceil(value);
    Out wind(7);
    VQ_GenStr_WindDirection(value, wind.get());
    wind.check();
    // The remainder keeps the sign, so widths run from -63 to 63.
    int width = number % 64;
    // The longest int, -2147483648, takes 11 characters, so a smaller width still needs 12 bytes;
    // a width of 20 gets 21.
    Out digits(static_cast<size_t>(width > 11 ? width : 11) + 1);
    VQStr_GenNumString(digits.get(), number, width);
    digits.check();
    int a, b, c;
    double d;
    VQ_Extract_HMS_from_Htime(value, &a, &b, &c);
    VQ_Extract_DMS_from_LonLatDegree(value, &a, &b, &d);
    VQ_Extract_HMS_from_Stime(number, &a, &b, &c);
    // xs ascends only while value is below 1.0, so tables out of order are tried too.
    const double xs[] = {value, 1.0, 2.0}, ys[] = {3.0, value, -1.0};
    VQ_LinearInterp(xs, ys, 3, value / 2);
    VQ_LinearInterp_NotSortedArrayY(xs, ys, 3, value * 2);
}

void dateText(int number, unsigned choice, const std::string &format) {
    // 30 fills three of the eight places, so it comes up for a choice whose remainder by 8 is 5, 6
    // or 7.
    static const int kinds[] = {0, 1, 10, 20, 21, 30, 30, 30};
    VQ_DATETIME dt{};
    // The fields are cut from number unchecked, so impossible dates and negative months get
    // through. 0x1F0C07E8 gives year 2024, month 12 and day 31, and second 7 from the year's upper
    // byte.
    dt.year = static_cast<uint16_t>(number);
    dt.month = static_cast<int8_t>(number >> 16);
    dt.day = static_cast<int8_t>(number >> 24);
    dt.hour = static_cast<int8_t>(choice);
    dt.minute = static_cast<int8_t>(choice >> 1);
    dt.second = static_cast<int8_t>(number >> 8);
    Out text(VQ_DATETIME_TEXT_SIZE);
    // The block carries the format in and the result out. A format that is too long is cut, and
    // the line below then supplies its end.
    std::memcpy(text.get(), format.c_str(), std::min(format.size() + 1, static_cast<size_t>(VQ_DATETIME_TEXT_SIZE)));
    text.get()[VQ_DATETIME_TEXT_SIZE - 1] = '\0';
    VQ_DATETIME_Generate_String(&dt, text.get(), kinds[choice % 8]);
    text.check();
}

void paths(const std::string &path, const std::string &extension, int number, unsigned choice) {
    vqfuzz::Text p(path);
    size_t n = path.size() + 1;
    Out a(n), b(n), c(n), d(n), e(n);
    VQ_Get_Path(p.c_str(), a.get());
    VQ_GetDirectoryName_Only(p.c_str(), b.get());
    VQ_GetDirectoryName_Only2(p.c_str(), c.get(), choice & 2);
    VQ_Extract_Filename_only(p.c_str(), d.get());
    VQ_Get_FileExtension(p.c_str(), e.get());
    for (Out *o : {&a, &b, &c, &d, &e}) o->check();
    if (path.size() <= 255) {  // paths are at most 255 bytes
        // The extension is changed in place, so the block holds the path at first and needs room
        // for the new extension behind all of it.
        Out changed(path.size() + extension.size() + 1);
        std::memcpy(changed.get(), path.c_str(), n);
        VQ_change_extension(changed.get(), extension.c_str());
        changed.check();
    }
    int width = number % 300;
    // A negative width adds nothing; converted to size_t as it is, it would wrap to a huge number.
    Out reduced(path.size() + static_cast<size_t>(width > 0 ? width : 0) + 16);
    VQ_Reduce_Pathname2(p.c_str(), width, reduced.get());
    reduced.check();
}

void strings(const std::string &text, int number, unsigned choice) {
    vqfuzz::Text t(text);
    size_t n = text.size() + 1;
    // A choice of 0 makes this the terminator itself, so replacing, deleting and searching are
    // tried with that as well.
    char ch = static_cast<char>(choice);
    Out trim(n), ws(n), limited(n), replaced(n), deleted(n), upper(n), upto(n), noCr(n);
    VQ_Trim(t.c_str(), trim.get());
    VQ_WS_to_space(t.c_str(), ws.get());
    VQ_Limit_ContWS(t.c_str(), limited.get(), number % 4);
    VQStr_ReplaceChar(t.c_str(), replaced.get(), ch, 'x');
    VQStr_DelChar_in_String(t.c_str(), deleted.get(), ch);
    VQStr_Uppercase(t.c_str(), upper.get());
    VQStr_GetString_to_strnchr(t.c_str(), upto.get(), ch, number % 8);
    VQ_Conv_CRLF_to_LF(t.c_str(), noCr.get());
    for (Out *o : {&trim, &ws, &limited, &replaced, &deleted, &upper, &upto, &noCr}) o->check();
    Out symbols(4 * text.size() + 1);
    VQ_Conv_String_to_ASCII_Symbol(t.c_str(), symbols.get());
    symbols.check();
    Out range(n);
    // Either index may be negative or the two reversed: number 261 gives 5 and 1.
    VQStr_GetString_for_IndexRange(t.c_str(), range.get(), number % 64, (number >> 8) % 64);
    range.check();
    Out inserted(1024);
    VQStr_InsertString(t.c_str(), inserted.get(), "ins", number % 32);
    inserted.check();
    // Preset because the append below reads both, whatever the extraction reports.
    int first = -1, last = -1;
    VQStr_Extract_IntNumber_in_String(t.c_str(), choice & 4, &first, &last);
    // n already counts the terminator, so the 12 bytes more cover the 11 characters of the longest
    // int.
    Out appended(n + 12);
    VQStr_Append_IntNumber_in_String(appended.get(), t.c_str(), first, last, number);
    appended.check();
}

}  // namespace

// The fixed-size values must be taken first, since the texts are split from whatever bytes remain.
// One choice byte serves several calls at once: 6 picks kind 30, sets the flags tested with 2 and
// 4, clears the one tested with 1, and is also the character searched for.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    double value = take<double>(data, size);
    int number = take<int>(data, size);
    unsigned choice = take<uint8_t>(data, size);
    auto parts = vqfuzz::split(data, size, 5);
    std::string unit = vqfuzz::cString(parts[0]), format = vqfuzz::cString(parts[1]);
    std::string path = vqfuzz::cString(parts[2]), extension = vqfuzz::cString(parts[3]);
    std::string text = vqfuzz::cString(parts[4]);
    numbers(value, number, choice, unit);
    dateText(number, choice, format);
    paths(path, extension, number, choice);
    strings(text, number, choice);
    return 0;
}
