// Word lists, words by number, blanking by list and type names.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

#include "VQManip.h"
#include "rte_test.h"
#include "fatal_testutil.hpp"
#include "testutil.hpp"

namespace {

// Fills a list and finishes it at the end of the scope. Its count stays 0 after construction, so a
// test has to set count before any look-up can find a word.
struct List {
    VQParse l{};
    List(int capacity, int size, std::vector<std::string> words) {
        VQParse_Initialize(&l, capacity, size);
        for (size_t i = 0; i < words.size(); ++i) VQParse_Add(&l, static_cast<int>(i), words[i].c_str());
    }
    ~List() { VQParse_Finish(&l); }
};

TEST(ParseList, InitialiseAddAndFinish) {
    List list(3, 5, {"int", "unsigned", "x"});
    EXPECT_EQ(list.l.capacity, 3);
    EXPECT_EQ(list.l.count, 0);  // Add leaves count alone
    EXPECT_EQ(list.l.size, 5);
    EXPECT_EQ(list.l.reserved, 0);
    EXPECT_STREQ(list.l.items[0], "int");
    EXPECT_STREQ(list.l.items[1], "unsi");  // cut to size - 1
    // Comparing all 5 bytes shows that the rest of the cell is zero, which EXPECT_STREQ would not
    // see.
    EXPECT_EQ(std::string(list.l.items[2], 5), std::string("x\0\0\0\0", 5));
    VQParse_Add(&list.l, 3, "over");  // index == capacity: ignored
    VQParse_Add(&list.l, -1, "under");
    EXPECT_EQ(VQParse_HasString_in_StringList(&list.l, "int"), 0);  // count 0: nothing takes part
    list.l.count = 2;
    EXPECT_EQ(VQParse_HasString_in_StringList(&list.l, "int"), 1);
    EXPECT_EQ(VQParse_HasString_in_StringList(&list.l, "unsi"), 1);
    EXPECT_EQ(VQParse_HasString_in_StringList(&list.l, "x"), 0);  // beyond count
    // A stored "int" does not answer to "in": only whole words match.
    EXPECT_EQ(VQParse_HasString_in_StringList(&list.l, "in"), 0);
    VQParse_Finish(&list.l);
    EXPECT_EQ(list.l.items, nullptr);
    EXPECT_EQ(list.l.capacity + list.l.count + list.l.size, 0);
    VQParse_Finish(&list.l);  // already finished: nothing happens
    // The destructor of list finishes this second table.
    VQParse_Initialize(&list.l, 1, 8);  // and it can be used again
    VQParse_Add(&list.l, 0, "again");
    list.l.count = 1;
    EXPECT_EQ(VQParse_HasString_in_StringList(&list.l, "again"), 1);
}

TEST(ParseWords, CountAndPositions) {
    struct Case {
        const char *text;
        int count;
    };
    // Only blanks, tabs and line ends separate words. Bytes from 0x80 up belong to them, so the
    // last text has three.
    for (const Case &c : {Case{"", 0}, Case{" \t\r\n", 0}, Case{" a  b ", 2}, Case{"int", 1},
                          Case{"\xC7\xD1 \xB1\xDB\tx", 3}})
        EXPECT_EQ(VQParse_Count_StringItem(c.text), c.count) << "'" << c.text << "'";

    const char *text = " ab\tcde  f";
    struct Pos {
        int n, found, start, end;
    };
    // Words count from 0 and end is one past the last letter: "cde" fills bytes 4 to 6, so it
    // gives 4 and 7.
    for (const Pos &p : {Pos{0, 1, 1, 3}, Pos{1, 1, 4, 7}, Pos{2, 1, 9, 10}, Pos{3, 0, 0, 0},
                          Pos{-1, 0, 0, 0}, Pos{-5, 0, 0, 0}}) {
        // Starting from -1 shows that a miss writes 0 to both instead of leaving them alone.
        int start = -1, end = -1;
        EXPECT_EQ(VQParse_GetIndex_nth_Item(text, p.n, &start, &end), p.found) << p.n;
        EXPECT_EQ(start, p.start) << p.n;
        EXPECT_EQ(end, p.end) << p.n;
    }
    char dst[64];
    EXPECT_EQ(VQParse_GetString_nth_Item(text, dst, 1), 1);
    EXPECT_STREQ(dst, "cde");
    EXPECT_EQ(VQParse_GetString_nth_Item(text, dst, 5), 0);
    EXPECT_STREQ(dst, "");
    EXPECT_EQ(VQParse_GetString_nth_Item(text, dst, -1), 0);
}

TEST(ParseWords, RangeOfWords) {
    struct Case {
        const char *text;
        int n, m, result;
        const char *want;
    };
    // Both ends are included and the blanks between the words are copied as they stand. A last
    // word beyond the text means up to the final word. The result only tells whether word n
    // exists: 3 to 4 gives 0, while the reversed range 2 to 0 gives 1 with an empty text.
    const Case cases[] = {
        {"int  x ;", 0, 1, 1, "int  x"}, {"int  x ;", 0, 5, 1, "int  x ;"}, {"int  x ;", 1, 2, 1, "x ;"},
        {"int  x ;", 2, 2, 1, ";"},      {"int  x ;", 3, 4, 0, ""},        {"int  x ;", 2, 0, 1, ""},
    };
    for (const auto &c : cases) {
        char dst[64] = "old";
        EXPECT_EQ(VQParse_GetString_nth_to_mth_Item(c.text, dst, c.n, c.m), c.result) << c.n << "-" << c.m;
        EXPECT_STREQ(dst, c.want) << c.n << "-" << c.m;
    }
}

TEST(ParseWords, BlankingByList) {
    List list(4, 32, {"unsigned", "int"});
    list.l.count = 2;
    const char *decl = "static unsigned int x;";
    char dst[64];
    EXPECT_EQ(VQParse_SetSpace_for_NotExistWord_in_StringList(&list.l, decl, dst), 1);
    // Blanked words keep their length, so the others stay in their columns: "static" and its blank
    // become 7 spaces. "x;" is one word, since only white space separates, and it goes as a whole.
    EXPECT_STREQ(dst, "       unsigned int   ");
    EXPECT_EQ(VQParse_SetSpace_for_ExistWord_in_StringList(&list.l, decl, dst), 1);
    EXPECT_STREQ(dst, "static              x;");
    // The result is 1 only when something was blanked. With nothing to blank the text is still
    // copied to dst.
    EXPECT_EQ(VQParse_SetSpace_for_ExistWord_in_StringList(&list.l, "static x;", dst), 0);
    EXPECT_STREQ(dst, "static x;");
    EXPECT_EQ(VQParse_SetSpace_for_NotExistWord_in_StringList(&list.l, "\tint  unsigned\n", dst), 0);
    EXPECT_STREQ(dst, "\tint  unsigned\n");
    // In place, with every word blanked.
    char same[64] = "a\tb int c";
    // Source and target may be the same buffer, since no character moves. The tab between "a" and
    // "b" is kept, as only words are overwritten.
    EXPECT_EQ(VQParse_SetSpace_for_NotExistWord_in_StringList(&list.l, same, same), 1);
    EXPECT_STREQ(same, " \t  int  ");

    List empty(2, 8, {"int"});  // count stays 0: no word is in it
    EXPECT_EQ(VQParse_SetSpace_for_NotExistWord_in_StringList(&empty.l, "int x", dst), 1);
    EXPECT_STREQ(dst, "     ");
    // A word longer than the look-up buffer is looked up by its first 1023 bytes.
    std::string longWord(1500, 'w');
    // The cell size of 1100 holds the 1023 letters uncut, so the shortened look-up finds them.
    List longList(1, 1100, {std::string(1023, 'w')});
    longList.l.count = 1;
    // The text needs 2 + 1500 bytes and a terminator, 1503 in all, and the buffer has 1508.
    std::vector<char> out(longWord.size() + 8);
    EXPECT_EQ(VQParse_SetSpace_for_ExistWord_in_StringList(&longList.l, ("a " + longWord).c_str(), out.data()), 1);
    // The match was made on 1023 letters, yet all 1500 are blanked.
    EXPECT_EQ(std::string(out.data()), "a " + std::string(1500, ' '));
}

TEST(ParseTypes, DeclarationNamesAndCodes) {
    struct Case {
        const char *decl, *name;
    };
    // The comparison is exact: a capital letter, a leading blank or a doubled blank gives no name.
    // Such texts have to clear dst, which is why it starts as "old".
    const Case cases[] = {
        {"char", "VQDT_CHAR"},
        {"unsigned char", "VQDT_UCHAR"},
        {"short", "VQDT_SHORT"},
        {"short int", "VQDT_SHORT"},
        {"int", "VQDT_INT"},
        {"long", "VQDT_LONG"},
        {"long int", "VQDT_LONG"},
        {"unsigned short", "VQDT_USHORT"},
        {"unsigned short int", "VQDT_USHORT"},
        {"unsigned int", "VQDT_UINT"},
        {"unsigned", "VQDT_UINT"},
        {"unsigned long", "VQDT_ULONG"},
        {"unsigned long int", "VQDT_ULONG"},
        {"float", "VQDT_FLOAT"},
        {"double", "VQDT_DOUBLE"},
        {"long long", ""},
        {"Int", ""},
        {" int", ""},
        {"unsigned  int", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        char dst[16] = "old";
        VQParse_GetVQDTString_from_DeclarationString(c.decl, dst);
        EXPECT_STREQ(dst, c.name) << "'" << c.decl << "'";
    }
    const int codes[] = {VQDT_CHAR, VQDT_UCHAR, VQDT_SHORT, VQDT_INT,   VQDT_LONG,
                         VQDT_USHORT, VQDT_UINT, VQDT_ULONG, VQDT_FLOAT, VQDT_DOUBLE};
    // Pins the codes to 1 to 10 in this order, so inserting a type in the middle would fail here.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(codes[i], i + 1);
}

// In a child process: an address-space limit makes the table allocation
// fail; the message goes to stderr so the parent can check it.
void failTableAllocation() {
    // Has to come first, so that the limit is already in force when the table is requested.
    fataltest::echoPopupsAndLimitMemory();
    VQParse l{};
    // 1 << 28 is 268,435,456 entries, so even a single byte for each would ask for 256 MiB.
    VQParse_Initialize(&l, 1 << 28, 16);
}

TEST(ParseListDeathTest, AllocationFailureShowsTheMessageAndEndsWithFailure) {
    // In this style gtest starts the test program afresh for the child instead of only forking, so
    // the lowered memory limit never touches the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fataltest::prepare();
    // The pattern is a regular expression, so the bar is escaped to stand for itself. The rest has
    // to match the popup's title and text letter for letter, odd spelling included.
    EXPECT_EXIT(failTableAllocation(), testing::ExitedWithCode(EXIT_FAILURE),
                "popup<Eorror\\|Memory not allocated!\nProgram will exit>");
}

}  // namespace
