// The older item, file-search and trim helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "VQManip.h"
#include "rte_test.h"
#include "testutil.hpp"

namespace {

// An item file opened for reading, closed at the end.
struct OpenFile {
    // The destructor body closes the file before the members are destroyed, so the handle is gone
    // by the time dir's own destructor runs.
    vqtest::TempDir dir;
    FILE *f = nullptr;
    // Binary mode keeps carriage returns and line feeds as single bytes on every platform, which
    // the fixed offsets in these tests rely on. A failed open leaves f null, and the destructor
    // then skips the close.
    explicit OpenFile(const std::string &content) { f = std::fopen(dir.write("items.txt", content).c_str(), "rb"); }
    ~OpenFile() {
        if (f) std::fclose(f);
    }
};

TEST(OldItems, GetStringItemSearchesFromTheStartAndRestoresThePosition) {
    OpenFile file("Name=first\nPort=COM3\r\nBaud=9600\nPort=COM4\n");
    ASSERT_TRUE(file.f);
    // Offset 30 is the last digit of "9600", behind the first Port line (bytes 11 to 21) but
    // before the second (from byte 32). A search from here would give COM4, so COM3 shows that the
    // search began at byte 0.
    std::fseek(file.f, 30, SEEK_SET);
    char dst[256] = "old";
    EXPECT_EQ(GetStringItem(file.f, "Port=", dst), dst);
    EXPECT_STREQ(dst, "COM3\r");  // only the line feed is cut
    EXPECT_EQ(std::ftell(file.f), 30);
    // dst still holds "COM3\r" at this point, so the empty result shows that a miss clears the
    // buffer.
    GetStringItem(file.f, "Missing=", dst);
    EXPECT_STREQ(dst, "");
    EXPECT_EQ(std::ftell(file.f), 30);
    GetStringItem(file.f, "Baud=", dst);
    EXPECT_STREQ(dst, "9600");
}

TEST(OldItems, ModeFromCurrentWalksThroughRepeatedKeys) {
    OpenFile file("A=1\nB=x\nA=2\n");
    char dst[256];
    EXPECT_STREQ(GetStringItem_mode(file.f, "A=", dst, 1), "1");
    EXPECT_EQ(std::ftell(file.f), 4);  // behind the found line
    EXPECT_STREQ(GetStringItem_mode(file.f, "A=", dst, 1), "2");
    long end = std::ftell(file.f);
    EXPECT_STREQ(GetStringItem_mode(file.f, "A=", dst, 1), "");
    EXPECT_EQ(std::ftell(file.f), end);  // not found: restored
    // The position is at the end of the file here, yet mode 0 finds the first "A=" again, because
    // only mode 1 starts at the current position.
    EXPECT_STREQ(GetStringItem_mode(file.f, "A=", dst, 0), "1");
}

TEST(OldItems, LongLinesAreCutAndTheirRestIsNoLine) {
    std::string longValue(400, 'v');
    OpenFile file("K=" + longValue + "K=inside\nK=2\n");
    char dst[256];
    GetStringItem_mode(file.f, "K=", dst, 1);
    // 2 key bytes and 253 value bytes make 255, which with the terminator fill 256 bytes. The
    // "K=inside" further along the same line must not be taken for an entry, so the next call
    // gives "2".
    EXPECT_EQ(std::string(dst), longValue.substr(0, 253));
    EXPECT_STREQ(GetStringItem_mode(file.f, "K=", dst, 1), "2");
}

TEST(OldFileSearch, FindsTextsAndPutsThePositionBehind) {
    // The literal is split because a hex escape takes in every hex digit after it, and "a" and "b"
    // are such digits. The 0xFF byte equals -1 as a signed char, so a reader that narrowed its
    // bytes before testing for EOF would stop there.
    std::string content = "xx\xFF" "aaab[SEC]tail";
    OpenFile file(content);
    struct Case {
        const char *text;
        int fromCurrent;
        long start, result, after;
    };
    // In the 16-byte content "aab" fills bytes 4 to 6, so the position ends at 7, one behind the
    // match. A miss or an empty text gives 0 and puts the position back at start, even for "il!",
    // whose first two letters match at the very end.
    const Case cases[] = {
        {"aab", 0, 0, 1, 7},     {"\xFF" "a", 0, 0, 1, 4}, {"[SEC]", 1, 2, 1, 12},
        {"aab", 1, 7, 0, 7},     {"nothing", 0, 5, 0, 5},  {"", 0, 3, 0, 3},
        {"tail", 1, 12, 1, 16},  {"il!", 1, 3, 0, 3},
    };
    for (const auto &c : cases) {
        std::fseek(file.f, c.start, SEEK_SET);
        EXPECT_EQ(Move_File_Pointer_next_string(file.f, c.text, c.fromCurrent), c.result) << c.text;
        EXPECT_EQ(std::ftell(file.f), c.after) << c.text;
    }
}

TEST(OldFileSearch, OverlappingPrefixesAndTextsLongerThanALine) {
    OpenFile shortFile("abababac");
    // The first five letters match at byte 0 and the sixth fails, while the real match starts at
    // byte 2, inside the part already read. A search that dropped those bytes would miss it.
    EXPECT_EQ(Move_File_Pointer_next_string(shortFile.f, "ababac", 0), 1);
    EXPECT_EQ(std::ftell(shortFile.f), 8);
    std::string needle = "abab" + std::string(300, 'c') + "abac";
    OpenFile file("ababab" + std::string(300, 'c') + "abac!");
    EXPECT_EQ(Move_File_Pointer_next_string(file.f, needle.c_str(), 0), 1);
    // The needle has 4 + 300 + 4 = 308 bytes and starts at byte 2, so the position ends at 310,
    // just before the "!".
    EXPECT_EQ(std::ftell(file.f), 310);
}

TEST(OldPaths, ExtractFilename) {
    char dst[64];
    // Both slash kinds separate, a path without one is copied whole, and one that ends in a
    // separator gives an empty name.
    const char *cases[][2] = {{"C:\\a\\b.txt", "b.txt"}, {"/x/y/z", "z"}, {"plain", "plain"}, {"dir/", ""}};
    for (auto &c : cases) {
        Extract_Filename_only(c[0], dst);
        EXPECT_STREQ(dst, c[1]) << c[0];
    }
}

TEST(OldTrims, SpacesOnly) {
    struct Case {
        void (*fn)(char *);
        const char *src, *want;
    };
    // Tabs and line feeds are not trimmed, and they shield the spaces behind them: "\ta " loses
    // only its last space.
    const Case cases[] = {
        {TRB_Trim, "  a b\t", "a b\t"}, {TRB_Trim, "   ", ""},     {TRB_Trim, "\ta ", "\ta"},
        {TRB_LTrim, "  a ", "a "},      {TRB_LTrim, "    ", ""},   {TRB_RTrim, " a  ", " a"},
        {TRB_All_Trim, " a b ", "ab"},  {TRB_All_Trim, "", ""},    {TRB_RTrim, "a\n ", "a\n"},
    };
    for (const auto &c : cases) {
        char buf[32];
        std::strcpy(buf, c.src);
        c.fn(buf);
        EXPECT_STREQ(buf, c.want) << "'" << c.src << "'";
    }
    char buf[8] = "ab  ";
    TRB_RTrim(buf);
    // Comparing five bytes shows that both trailing spaces were overwritten with zeros, not just
    // the first.
    EXPECT_EQ(std::string(buf, 5), std::string("ab\0\0\0", 5));
}

TEST(OldPopups, ValueBoxesShowTextAndValue) {
    HL_ClearPopups();
    TRB_ValuePopup("Gain", "Current gain", 2.5f);
    TRB_StrValuePopup("Port", "Opened", "COM3");
    // The 150 letters fill the buffer by themselves, so neither the line feed nor "tail" appears
    // in the text.
    TRB_StrValuePopup("Long", std::string(150, 'x').c_str(), "tail");
    auto seen = vqtest::popups();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].title, "Gain");
    EXPECT_EQ(seen[0].text, "Current gain\n2.5");
    EXPECT_EQ(seen[1].text, "Opened\nCOM3");
    EXPECT_EQ(seen[2].text, std::string(99, 'x'));  // cut to the message buffer
}

TEST(OldNumbers, HoursMinutesSeconds) {
    int h, m, s;
    Extract_HMS_from_Htime(1.5, &h, &m, &s);
    EXPECT_EQ((std::vector<int>{h, m, s}), (std::vector<int>{1, 30, 0}));
    // Unlike 1.5, this sum has no exact binary form. Plain truncation of a value a hair below 30
    // would give 29 seconds.
    Extract_HMS_from_Htime(2.0 + 15.0 / 60 + 30.0 / 3600, &h, &m, &s);
    EXPECT_EQ((std::vector<int>{h, m, s}), (std::vector<int>{2, 15, 30}));
}

TEST(OldNumbers, MaxMinByElementCode) {
    double d[] = {2.5, -1.0, 7.0};
    double max = 0, min = 0;
    // The code selects how the elements are read: 1 as signed char, 2 and 3 as int, 4 as float, 5
    // as double. These are not the VQDT_ codes, where 5 is VQDT_LONG.
    Find_Max_Min_value(d, 5, 3, &max, &min);
    EXPECT_EQ(max, 7.0);
    EXPECT_EQ(min, -1.0);
    signed char c[] = {-100, 5, 120};
    max = min = 0;
    Find_Max_Min_value(c, 1, 3, &max, &min);
    EXPECT_EQ(max, 120.0);
    EXPECT_EQ(min, -100.0);
    int i[] = {3, -9};
    for (int code : {2, 3}) {
        max = min = 0;
        Find_Max_Min_value(i, code, 2, &max, &min);
        EXPECT_EQ(max, 3.0);
        EXPECT_EQ(min, -9.0);
    }
    float f[] = {0.5f, -0.25f};
    // Every array here has values on both sides of the starting max and min, and 0.5 and -0.25 are
    // exact in float and double, so exact comparison works.
    max = 0.1, min = -0.1;
    Find_Max_Min_value(f, 4, 2, &max, &min);
    EXPECT_EQ(max, 0.5);
    EXPECT_EQ(min, -0.25);
    max = 1, min = -1;
    Find_Max_Min_value(d, 6, 3, &max, &min);  // unknown code: unchanged
    EXPECT_EQ(max, 1.0);
    EXPECT_EQ(min, -1.0);
}

TEST(OldWords, CountPrintableRuns) {
    EXPECT_EQ(Count_item_in_string("ab  cd\te"), 3);
    // Bytes from 0x80 up end a word just as blanks do, so "a" and "b" around two of them count as
    // two words. VQParse_Count_StringItem, by contrast, counts such bytes as part of a word.
    EXPECT_EQ(Count_item_in_string("\xC7\xD1 \xB1\xDB"), 0);
    EXPECT_EQ(Count_item_in_string("a\xC7\xD1" "b"), 2);
    EXPECT_EQ(Count_item_in_string(""), 0);
    EXPECT_EQ(Count_item_in_string("~!"), 1);
}

}  // namespace
