// Wide-character text files and the CP949 to UTF-16 conversion beneath them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "VQManip.h"
#include "syllables.hpp"
#include "testutil.hpp"
#include "widechar.h"

namespace {

using vqtest::cp949;
using vqtest::iconvText;
// The encoding name fixes the byte order, so iconv adds no byte order mark; tests that want one
// put kBom in front themselves.
std::string utf16le(const std::string &utf8) { return iconvText("UTF-16LE", "UTF-8", utf8); }
const std::string kBom = "\xFF\xFE";

// Collects units until VQ_fgetc_w returns -1. That value stands both for the end of the file and
// for a unit of 0xFFFF, so a caller cannot tell from the result which of them stopped the loop.
std::vector<int> readUnits(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rb");
    std::vector<int> units;
    for (int u; (u = VQ_fgetc_w(f)) != -1;) units.push_back(u);
    std::fclose(f);
    return units;
}

TEST(WideFile, ReadsUnitsLowByteFirstAsSignedValues) {
    vqtest::TempDir dir;
    EXPECT_EQ(readUnits(dir.write("empty", "")), std::vector<int>{});
    // The last single byte is not read.
    std::string bytes = kBom + std::string("A\0\x34\x12\x80\xFF\x00\x80Z", 9);
    // Units come back sign-extended from 16 bits: FF FE is 0xFEFF, read as -257, 80 FF is 0xFF80,
    // read as -128, and 00 80 is 0x8000, read as -32768. The length 9 is given because the bytes
    // include a NUL.
    EXPECT_EQ(readUnits(dir.write("units", bytes)),
              (std::vector<int>{-257, 'A', 0x1234, -128, -32768}));
    // 0xFFFF reads as the end.
    EXPECT_EQ(readUnits(dir.write("ffff", std::string("B\0\xFF\xFF" "C\0", 6))),
              std::vector<int>{'B'});
}

TEST(WideFile, WritesLowSixteenBitsLowByteFirst) {
    vqtest::TempDir dir;
    std::string path = dir.file("out");
    FILE *f = std::fopen(path.c_str(), "wb");
    EXPECT_EQ(VQ_fputc_w(0xFEFF, f), 0xFEFF);
    // The return value is the argument as passed, not the unit written: 0x12345 comes back whole
    // while the file gets 45 23.
    EXPECT_EQ(VQ_fputc_w(0x12345, f), 0x12345);
    // Here -1 is a successful write of 0xFFFF, although a failed write returns the same value.
    // Only the file's bytes, compared below, tell the two apart.
    EXPECT_EQ(VQ_fputc_w(-1, f), -1);
    std::fclose(f);
    EXPECT_EQ(vqtest::readFile(path), std::string("\xFF\xFE\x45\x23\xFF\xFF", 6));

    f = std::fopen(path.c_str(), "rb");  // not open for writing
    EXPECT_EQ(VQ_fputc_w('A', f), -1);
    EXPECT_EQ(VQ_fputs_w_Temp("AB", f), -1);
    std::fclose(f);
}

TEST(WideFile, StrcpyWidensBytesAsSigned) {
    // Filled with 9 so that the last element shows nothing is written past the terminator.
    unsigned short dst[6] = {9, 9, 9, 9, 9, 9};
    // No CP949 conversion happens here: each byte is widened as a signed char, so 0x80 becomes
    // 0xFF80 and 0xFF becomes 0xFFFF.
    VQ_strcpy_w_Temp(dst, "A\x80\xFF~");
    EXPECT_EQ(std::vector<unsigned short>(dst, dst + 6),
              (std::vector<unsigned short>{'A', 0xFF80, 0xFFFF, '~', 0, 9}));
}

// Returns the raw bytes of the file, two for each unit. The file is closed before it is read,
// since buffered output may not be in it earlier.
std::string putsToFile(const std::string &text) {
    vqtest::TempDir dir;
    std::string path = dir.file("puts");
    FILE *f = std::fopen(path.c_str(), "wb");
    VQ_fputs_w_Temp(text.c_str(), f);
    std::fclose(f);
    return vqtest::readFile(path);
}

TEST(WideFile, PutsConvertsCp949AndCutsAt1024Units) {
    // 한 U+D55C, 글 U+AE00, μ U+03BC (CP949 A5 EC), no terminator.
    EXPECT_EQ(putsToFile(cp949("한글 μV")),
              std::string("\x5C\xD5\x00\xAE\x20\x00\xBC\x03\x56\x00", 10));
    EXPECT_EQ(putsToFile(""), "");

    std::string ascii(1500, 'x');
    EXPECT_EQ(putsToFile(ascii).size(), 2048u);
    std::string korean;
    // 1100 syllables are 2200 bytes of CP949 but 1100 units, so this shows that the limit counts
    // units after conversion and not input bytes.
    for (int i = 0; i < 1100; ++i) korean += cp949("가");
    std::string written = putsToFile(korean);
    ASSERT_EQ(written.size(), 2048u);
    // The last unit is a whole U+AC00, low byte first; the cut does not split a unit.
    EXPECT_EQ(written.substr(2046), std::string("\x00\xAC", 2));
    // Exactly 1024 syllables fit uncut, and 1000 give 2000 bytes. Both cuts of the input fall on
    // an even offset, so no two-byte character is split.
    EXPECT_EQ(putsToFile(korean.substr(0, 2 * 1024)).size(), 2048u);
    EXPECT_EQ(putsToFile(korean.substr(0, 2 * 1000)).size(), 2000u);

    vqtest::TempDir dir;
    FILE *f = std::fopen(dir.file("n").c_str(), "wb");
    // The result counts the units written after the cut, not bytes or input characters.
    EXPECT_EQ(VQ_fputs_w_Temp(korean.c_str(), f), 1024);
    EXPECT_EQ(VQ_fputs_w_Temp(cp949("한글").c_str(), f), 2);
    std::fclose(f);
}

// Runs one replacement in the constructor and keeps its result and the output's bytes for the test
// to compare. The initial 99 is a result no test expects.
struct Replace {
    vqtest::TempDir dir;
    int result = 99;
    std::string out;
    // src and markers: UTF-8 text written as UTF-16LE; replacement in CP949.
    Replace(const std::string &srcBytes, const char *start, const char *end,
            const std::string &replacementUtf8, unsigned int flags) {
        std::string src = dir.write("src.txt", srcBytes);
        result = VQ_ReplaceString_in_File_w(src.c_str(), start, end,
                                            cp949(replacementUtf8).c_str(),
                                            dir.file("dst.txt").c_str(), flags);
        out = vqtest::readFile(dir.file("dst.txt"));
    }
};

TEST(WideFileReplace, KoreanReplacementInFileWithByteOrderMark) {
    std::string text = "<p>a</p><!-- first -->\r\n<b>줄</b><!-- second -->\r\n";
    // The text holds two marker pairs and only the first is replaced, markers included.
    Replace r(kBom + utf16le(text), "<!--", "-->", "한글 대체 μ", 0);
    EXPECT_EQ(r.result, 1);
    ASSERT_EQ(r.out.substr(0, 2), kBom);
    // The mark is skipped first, because a UTF-16LE decoder would turn it into a character of the
    // text.
    std::string decoded = iconvText("UTF-8", "UTF-16LE", r.out.substr(2));
    EXPECT_EQ(decoded, "<p>a</p>한글 대체 μ\r\n<b>줄</b><!-- second -->\r\n");
}

TEST(WideFileReplace, FlagsKeepMarkers) {
    struct Case {
        unsigned int flags;
        const char *end;
        const char *want;
        int result;
    } cases[] = {
        {0, "]", "ARB[y]C", 1},
        {1, "]", "AR]B[y]C", 1},
        {2, "]", "A[RB[y]C", 1},
        {3, "]", "A[R]B[y]C", 1},
        {0, "", "ARx]B[y]C", 1},  // empty end marker: the start marker alone
        {2, "", "A[Rx]B[y]C", 1},
    };
    // Bit 1 keeps the end marker and bit 2 the start marker, with the replacement between them:
    // flags 3 turn [x] into [R]. With an empty end marker nothing after the start marker is
    // dropped.
    for (const auto &c : cases) {
        Replace r(utf16le("A[x]B[y]C"), "[", c.end, "R", c.flags);
        EXPECT_EQ(r.result, c.result) << "flags " << c.flags << " end '" << c.end << "'";
        EXPECT_EQ(r.out, utf16le(c.want)) << "flags " << c.flags << " end '" << c.end << "'";
    }
}

TEST(WideFileReplace, UnmatchedAndPartialMarkers) {
    struct Case {
        const char *src, *start, *end;
        unsigned int flags;
        const char *want;
        int result;
    } cases[] = {
        {"<!--x--->y", "<!--", "-->", 0, "Ry", 1},  // end found after a failed "--"
        {"aaab", "aab", "", 0, "aR", 1},            // match restarts one unit on
        {"xxa", "ab", "", 0, "xxa", 0},             // unfinished match at the end
        {"no markers", "<!--", "-->", 0, "no markers", 0},
        {"A[xyz", "[", "]", 0, "A", 0},  // no end marker: the rest is dropped
        {"A[xyz", "[", "]", 2, "A[", 0},
        {"A[x]", "", "]", 0, "A[x]", 0},  // an empty start marker matches nothing
    };
    for (const auto &c : cases) {
        Replace r(utf16le(c.src), c.start, c.end, "R", c.flags);
        // A result of 0 does not mean an unchanged copy: when the end marker is missing, the
        // output stops at the start marker and no replacement is written.
        EXPECT_EQ(r.result, c.result) << c.src;
        EXPECT_EQ(r.out, utf16le(c.want)) << c.src;
    }
}

TEST(WideFileReplace, NonAsciiMarkersNeverMatch) {
    std::string text = "앞<!--주석-->뒤";
    // The end marker is empty, so a match of the start marker alone would already replace
    // something. The result 0 therefore shows that markers, unlike the replacement text, are not
    // converted from CP949.
    Replace r(utf16le(text), cp949("주석").c_str(), "", "R", 0);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.out, utf16le(text));
}

TEST(WideFileReplace, OddLengthLosesLastByte) {
    Replace r(utf16le("ab<x>c") + "Q", "<", ">", "-", 0);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.out, utf16le("ab-c"));
}

TEST(WideFileReplace, FilesThatCannotBeOpened) {
    vqtest::TempDir dir;
    std::string src = dir.write("src.txt", utf16le("[x]"));
    EXPECT_EQ(VQ_ReplaceString_in_File_w(dir.file("missing").c_str(), "[", "]", "R",
                                         dir.file("out").c_str(), 0),
              -1);
    EXPECT_EQ(VQ_ReplaceString_in_File_w(src.c_str(), "[", "]", "R",
                                         dir.file("no/such/dir/out").c_str(), 0),
              -2);
    // Reading or writing that fails after the open.
    EXPECT_EQ(VQ_ReplaceString_in_File_w(dir.path().c_str(), "[", "]", "R",
                                         dir.file("out").c_str(), 0),
              -1);
    // Opening /dev/full succeeds and writing to it fails for lack of space. With output this
    // small, the error may surface only when the stream is flushed or closed.
    EXPECT_EQ(VQ_ReplaceString_in_File_w(src.c_str(), "[", "]", "R", "/dev/full", 0), -2);
    // Either slash separates path parts.
    std::string back = dir.path() + "\\out.txt";
    // On Linux a backslash is an ordinary file name character, so finding out.txt inside the
    // directory shows that the path was translated.
    EXPECT_EQ(VQ_ReplaceString_in_File_w(src.c_str(), "[", "]", "R", back.c_str(), 0), 1);
    EXPECT_EQ(vqtest::readFile(dir.file("out.txt")), utf16le("R"));
}

// MultiByteToWideChar

std::vector<unsigned short> toUnits(unsigned int codePage, unsigned long flags,
                                    const std::string &text, int length) {
    // The first call, without a buffer, asks for the number of units; the second must fill a
    // buffer of exactly that size. A failure and an empty result both give an empty vector.
    int n = MultiByteToWideChar(codePage, flags, text.c_str(), length, nullptr, 0);
    std::vector<unsigned short> units(n > 0 ? n : 0);
    if (n > 0) {
        EXPECT_EQ(MultiByteToWideChar(codePage, flags, text.c_str(), length, units.data(), n), n);
    }
    return units;
}

TEST(MultiByteToWideChar, EveryHangulSyllable) {
    std::string utf32;
    // Builds U+AC00 to U+D7A3, 11172 syllables, as UTF-32 with the low byte first. Each takes two
    // bytes in CP949.
    for (char32_t c = 0xAC00; c <= 0xD7A3; ++c)
        for (int shift = 0; shift < 32; shift += 8) utf32 += static_cast<char>(c >> shift);
    std::string text = iconvText("CP949", "UTF-32LE", utf32);
    ASSERT_EQ(text.size(), 2u * 11172);
    auto units = toUnits(CP_ACP, MB_PRECOMPOSED, text, static_cast<int>(text.size()));
    ASSERT_EQ(units.size(), 11172u);
    // ASSERT stops at the first wrong syllable instead of reporting thousands.
    for (size_t i = 0; i < units.size(); ++i) ASSERT_EQ(units[i], 0xAC00 + i) << "syllable " << i;
}

TEST(MultiByteToWideChar, LengthsBuffersAndInvalidInput) {
    std::string text = cp949("가A");
    // Length -1 reads up to the terminator and converts it too, hence the final 0; an explicit
    // length, as in the next check, adds none.
    EXPECT_EQ(toUnits(CP_ACP, 0, text, -1), (std::vector<unsigned short>{0xAC00, 'A', 0}));
    EXPECT_EQ(toUnits(949, 0, text, 2), (std::vector<unsigned short>{0xAC00}));
    EXPECT_EQ(toUnits(CP_UTF8, 0, "가", -1), (std::vector<unsigned short>{0xAC00, 0}));

    unsigned short small[2] = {7, 7};
    // The text needs three units with its terminator and the buffer holds two, so the call returns
    // 0 and not a partial count.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, small, 2), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text.c_str(), 0, small, 2), 0);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, text.c_str(), -1, small, 2), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0x100, text.c_str(), -1, small, 2), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, -1, small, 2), 0);

    // A lone byte 0x80 and a lead byte cut off at the end.
    std::string bad = std::string("A\x80" "B") + text.substr(0, 1);
    // Each bad byte gives one U+FFFD and consumes nothing after it, so the B behind 0x80 survives.
    EXPECT_EQ(toUnits(CP_ACP, 0, bad, static_cast<int>(bad.size())),
              (std::vector<unsigned short>{'A', 0xFFFD, 'B', 0xFFFD}));
    // With this flag the same input is an error instead, reported even when only the size is asked
    // for.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bad.c_str(),
                                  static_cast<int>(bad.size()), nullptr, 0),
              0);
}

}  // namespace
