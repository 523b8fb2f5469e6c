// String utilities: whitespace, characters, index edits, paths, line ends,
// HTML.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VQManip.h"

namespace {

// The Korean word for "text" in CP949: two double-byte characters.
const std::string kKo = "\xC5\xD8\xBD\xBA\xC6\xAE";

using Fn2 = void (*)(const char *, char *);

// Runs fn into a fresh buffer and, again, with the source as destination.
std::string run2(Fn2 fn, const std::string &src, bool inPlaceToo = true) {
    // Eight output bytes per source byte plus 16 leave room even when src is empty. The '#' filler
    // holds no zero byte, so the terminator that ends out has to come from fn.
    std::vector<char> dst(src.size() * 8 + 16, '#');
    fn(src.c_str(), dst.data());
    std::string out(dst.data());
    if (inPlaceToo) {
        // The range copy leaves out the terminator of src. The resize then appends zero bytes,
        // which both end the source text and give this buffer the same room as dst.
        std::vector<char> same(src.begin(), src.end());
        same.resize(src.size() * 8 + 16, '\0');
        fn(same.data(), same.data());
        // The in-place pass is compared with the first pass, not with a wanted text. Callers
        // compare the returned string with their expectation, which then covers both passes.
        EXPECT_EQ(std::string(same.data()), out) << "in place, source '" << src << "'";
    }
    return out;
}

// Each row carries its function pointer, so one loop serves four functions and run2 tries each of
// them with separate and with shared buffers.
TEST(StringWhitespace, TrimsTable) {
    struct Case {
        Fn2 fn;
        const char *name;
        std::string src, want;
    };
    // Trimming touches the ends and leaves inner blanks as they are: "\r\n a b\v\f" becomes "a b".
    // WS_to_space keeps the length and swaps each whitespace byte for one space. In its row the
    // escape \f is followed by a plain letter f, so the source has 13 bytes, as has the result.
    const Case cases[] = {
        {VQ_Trim, "Trim", "  \t", ""},
        {VQ_Trim, "Trim", "ab  ", "ab"},
        {VQ_Trim, "Trim", "\r\n a b\v\f", "a b"},
        {VQ_Trim, "Trim", "  " + kKo + " " + kKo + "\n", kKo + " " + kKo},
        {VQ_LTrim, "LTrim", "\t\n x y ", "x y "},
        {VQ_LTrim, "LTrim", "", ""},
        {VQ_RTrim, "RTrim", " x y \t\r\n", " x y"},
        {VQ_RTrim, "RTrim", kKo + "\xA0", kKo + "\xA0"},  // 160 is no whitespace
        {VQ_WS_to_space, "WS_to_space", "a\tb\nc\rd\ve\ff g", "a b c d e f g"},
    };
    for (const auto &c : cases) EXPECT_EQ(run2(c.fn, c.src), c.want) << c.name << " of '" << c.src << "'";
}

// Trimming at the end overwrites the removed blanks with zeros instead of just placing one
// terminator. Bytes 2 and 3, a space and a tab, must both become zero; byte 4 was the terminator
// from the start.
TEST(StringWhitespace, RTrimClearsTheTrailingBytes) {
    char buf[8];
    std::memcpy(buf, "ab \t\0XY", 8);
    VQ_RTrim(buf, buf);
    // The explicit length 5 makes the comparison include the zero bytes, which a C string
    // comparison would stop at.
    EXPECT_EQ(std::string(buf, 5), std::string("ab\0\0\0", 5));
}

TEST(StringWhitespace, LimitContWSKeepsTheFirstBytesOfEachRun) {
    struct Case {
        std::string src;
        int n;
        std::string want;
    };
    // The number is the count of whitespace bytes that may stay in a run. In "a \t\t b" the run is
    // space, tab, tab, space: with 2 the space and the first tab survive, with 0 the run
    // disappears, and with 9 the text is unchanged. Runs at both ends follow the same rule, as " x
    // y   z " with 1 shows.
    const Case cases[] = {
        {"a \t\t b", 2, "a \tb"},
        {"a \t\t b", 1, "a b"},
        {"a \t\t b", 0, "ab"},
        {"  00-1A-2B  \n", 0, "00-1A-2B"},
        {"a \t\t b", 9, "a \t\t b"},
        {" x  y   z ", 1, " x y z "},
        {kKo + "  " + kKo, 1, kKo + " " + kKo},
    };
    for (const auto &c : cases) {
        // The source length plus a terminator is enough, since this conversion drops bytes and
        // adds none.
        std::vector<char> dst(c.src.size() + 1);
        VQ_Limit_ContWS(c.src.c_str(), dst.data(), c.n);
        EXPECT_EQ(std::string(dst.data()), c.want) << "'" << c.src << "' n=" << c.n;
        std::string same = c.src;
        VQ_Limit_ContWS(same.data(), same.data(), c.n);
        // The call shortens the text inside the string object, but size() keeps its old value.
        // Going through c_str() stops at the new terminator; comparing the object itself would
        // include the leftover bytes.
        EXPECT_EQ(std::string(same.c_str()), c.want);
    }
}

TEST(StringChars, SearchCountAndReplace) {
    // The search answers 1 or 0 for present or absent, not a position: 'c' stands at index 2 and
    // the result is 1.
    EXPECT_EQ(VQ_str_SrchChar("abc", 'c'), 1);
    EXPECT_EQ(VQ_str_SrchChar("abc", 'd'), 0);
    EXPECT_EQ(VQ_str_SrchChar("", 'a'), 0);
    EXPECT_EQ(VQStr_CountChar("a,b,,c", ','), 3);
    EXPECT_EQ(VQ_Search_colon("12:30:45"), 2);
    char dst[32];
    // Replacing and deleting both return the number of bytes affected: two dots here, and three
    // hyphens in the deletion below, where the adjacent pair counts twice.
    EXPECT_EQ(VQStr_ReplaceChar("a.b.c", dst, '.', '/'), 2);
    EXPECT_STREQ(dst, "a/b/c");
    EXPECT_EQ(VQStr_DelChar_in_String("a-b--c", dst, '-'), 3);
    EXPECT_STREQ(dst, "abc");
    // Case conversion must leave double-byte characters alone. The Korean bytes are passed between
    // ASCII letters and digits and have to come out unchanged.
    VQStr_Uppercase(("aZ9" + kKo).c_str(), dst);
    EXPECT_EQ(std::string(dst), "AZ9" + kKo);
    VQStr_Lowercase(("Ab" + kKo + "Q").c_str(), dst);
    EXPECT_EQ(std::string(dst), "ab" + kKo + "q");
    EXPECT_EQ(VQStr_isdigit("0123"), 1);
    // An empty text contains no byte that is not a digit, so it counts as numeric. Callers that
    // need at least one digit have to test for emptiness themselves.
    EXPECT_EQ(VQStr_isdigit(""), 1);
    EXPECT_EQ(VQStr_isdigit("12a"), 0);
    // Bytes above 127 are negative where char is signed, so they also check that the digit test
    // copes with such values.
    EXPECT_EQ(VQStr_isdigit("\xB1\xB2"), 0);
}

TEST(StringChars, NthOccurrence) {
    struct Case {
        const char *src;
        int n, index;
        const char *prefix;
    };
    // The index is that of the n-th separator: in "a,b,c" the second comma is at 3. With fewer
    // separators than asked for, the text length is returned, 5 for n = 3. An n below 1 acts like
    // 1, so 0 and -5 both give index 1.
    const Case cases[] = {
        {"a,b,c", 2, 3, "a,b"}, {"a,b,c", 3, 5, "a,b,c"}, {"a,b,c", 1, 1, "a"},
        {"a,b,c", 0, 1, "a"},   {"a,b,c", -5, 1, "a"},    {"", 1, 0, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(VQStr_strnchr(c.src, ',', c.n), c.index) << c.src << " n=" << c.n;
        char dst[16];
        // The copying form returns the same index and stores exactly that many leading bytes, so
        // the separator itself is left out.
        EXPECT_EQ(VQStr_GetString_to_strnchr(c.src, dst, ',', c.n), c.index);
        EXPECT_STREQ(dst, c.prefix);
    }
}

TEST(StringIndex, RangesStayInsideTheText) {
    char dst[32];
    // Ranges include the first index and exclude the second: 1 to 3 changes bytes 1 and 2.
    VQStr_FillChar_for_IndexRange("abcdef", dst, '*', 1, 3);
    EXPECT_STREQ(dst, "a**def");
    // A range reaching past the end stops at the terminator.
    std::memset(dst, 'Z', sizeof dst);
    VQStr_FillChar_for_IndexRange("abc", dst, '*', 2, 20);
    EXPECT_STREQ(dst, "ab*");
    // A negative start is raised to 0, so -3 to 1 covers just byte 0.
    VQStr_FillChar_for_IndexRange("abc", dst, '*', -3, 1);
    EXPECT_STREQ(dst, "*bc");
    VQStr_GetString_for_IndexRange("abcdef", dst, 2, 4);
    EXPECT_STREQ(dst, "cd");
    VQStr_GetString_for_IndexRange("abc", dst, 1, 99);
    EXPECT_STREQ(dst, "bc");
    // A start at or behind the end of the range gives an empty text, not an error.
    VQStr_GetString_for_IndexRange("abc", dst, 3, 1);
    EXPECT_STREQ(dst, "");
}

TEST(StringIndex, InsertString) {
    char dst[1100];
    // The position must lie inside the text. Index 3 equals the length of "abc", so nothing is
    // appended and the source is copied unchanged, as it is for -1 further down.
    VQStr_InsertString("abc", dst, "X", 3);
    EXPECT_STREQ(dst, "abc");
    VQStr_InsertString("abc", dst, "X", 0);
    EXPECT_STREQ(dst, "Xabc");
    VQStr_InsertString("abc", dst, "XY", 2);
    EXPECT_STREQ(dst, "abXYc");
    VQStr_InsertString("abc", dst, "X", -1);
    EXPECT_STREQ(dst, "abc");
    char same[1100] = "abc";
    // With one shared buffer the tail "bc" has to be moved behind the insertion before "123" lands
    // on it; otherwise the tail would be lost.
    VQStr_InsertString(same, same, "123", 1);
    EXPECT_STREQ(same, "a123bc");
    // The result is cut at 1023 bytes; nothing beyond byte 1023 is written.
    std::string big(1000, 'a');
    std::memset(dst, 'Z', sizeof dst);
    // The full result would have 1100 bytes: 10 'a', 100 'b' and 990 'a'. The cut leaves 913 of
    // the last group, because 10 + 100 + 913 = 1023.
    VQStr_InsertString(big.c_str(), dst, std::string(100, 'b').c_str(), 10);
    EXPECT_EQ(std::strlen(dst), 1023u);
    // Index 1023 takes the terminator, so index 1024 is the first byte that must still show the
    // filler.
    EXPECT_EQ(dst[1024], 'Z');
    char buf[8] = "bc";
    EXPECT_EQ(VQ_InsertChar_before_String(buf, 'a'), buf);
    EXPECT_STREQ(buf, "abc");
}

TEST(StringPaths, PiecesWithEitherSeparator) {
    // Four ways to split one path at its last separator. dir is the part before it, or the whole
    // path if there is none. dirOnly keeps the separator and is empty without one. dirOnly2 drops
    // all trailing separators: for a doubled backslash before x, dir still ends in one backslash
    // while dirOnly2 ends in "data". name is what follows the last separator, possibly nothing.
    struct Case {
        const char *path, *dir, *dirOnly, *dirOnly2, *name;
    };
    const Case cases[] = {
        {"file.txt", "file.txt", "", "", "file.txt"},
        {"C:\\data\\run.log", "C:\\data", "C:\\data\\", "C:\\data", "run.log"},
        {"/home/op/run.log", "/home/op", "/home/op/", "/home/op", "run.log"},
        {"C:\\data/sub\\x", "C:\\data/sub", "C:\\data/sub\\", "C:\\data/sub", "x"},
        {"C:\\data\\\\x", "C:\\data\\", "C:\\data\\\\", "C:\\data", "x"},
        {"dir\\", "dir", "dir\\", "dir", ""},
        {"\\", "", "\\", "", ""},
    };
    for (const auto &c : cases) {
        char dst[64];
        VQ_Get_Path(c.path, dst);
        EXPECT_STREQ(dst, c.dir) << c.path;
        VQ_GetDirectoryName_Only(c.path, dst);
        EXPECT_STREQ(dst, c.dirOnly) << c.path;
        // With the flag set to 1 the second function must agree with the first; with 0 it removes
        // the separators at the end.
        VQ_GetDirectoryName_Only2(c.path, dst, 1);
        EXPECT_STREQ(dst, c.dirOnly) << c.path;
        VQ_GetDirectoryName_Only2(c.path, dst, 0);
        EXPECT_STREQ(dst, c.dirOnly2) << c.path;
        EXPECT_EQ(VQ_Extract_Filename_only(c.path, dst), dst);
        EXPECT_STREQ(dst, c.name) << c.path;
    }
}

TEST(StringPaths, ShortenedDisplayForms) {
    char dst[128];
    const char *path = "C:\\data\\projects\\vantor\\run.log";  // 31 bytes, name 7
    // The form is the first 3 bytes, three dots and as much of the end as the width allows: 20 - 6
    // = 14 bytes, which is "vantor\\run.log".
    VQ_Reduce_Pathname(path, 20, dst);
    EXPECT_STREQ(dst, "C:\\...vantor\\run.log");
    EXPECT_EQ(std::strlen(dst), 20u);
    // The width 5 is raised to 7 + 6 = 13, enough for the drive, the dots and the whole file name.
    VQ_Reduce_Pathname(path, 5, dst);  // never narrower than the name + 6
    EXPECT_STREQ(dst, "C:\\...run.log");
    VQ_Reduce_Pathname(path, 100, dst);  // fits: bytes 3 to 5 still become dots
    EXPECT_STREQ(dst, "C:\\...a\\projects\\vantor\\run.log");
    VQ_Reduce_Pathname("a\\b", 20, dst);  // too short for the form: unchanged
    EXPECT_STREQ(dst, "a\\b");

    std::string p30 = "C:\\abcdefghijklmnopqrstuvw.txt";
    ASSERT_EQ(p30.size(), 30u);
    // This variant keeps 7 leading bytes and fills the rest of the width from the end: 7 + 3 + 10
    // = 20, so the tail starts at byte 20 of 30.
    VQ_Reduce_Pathname2(p30.c_str(), 20, dst);
    EXPECT_EQ(std::string(dst), p30.substr(0, 7) + "..." + p30.substr(20));
    VQ_Reduce_Pathname2(p30.c_str(), 30, dst);
    EXPECT_EQ(std::string(dst), p30);
    VQ_Reduce_Pathname2(p30.c_str(), 4, dst);  // below 10 counts as 10
    EXPECT_EQ(std::string(dst), p30.substr(0, 7) + "...");
    char same[64];
    std::strcpy(same, p30.c_str());
    // Width 12 leaves two bytes for the tail. Source and destination are the same buffer, so "xt"
    // is taken from the end of the very text being overwritten.
    VQ_Reduce_Pathname2(same, 12, same);
    EXPECT_STREQ(same, "C:\\abcd...xt");
}

TEST(StringLines, ConversionsAndRemoval) {
    char dst[64];
    EXPECT_EQ(VQ_Conv_String_to_ASCII_Symbol("a\r\nb\n", dst), dst);
    EXPECT_STREQ(dst, "a<CR><LF>b<LF>");
    // Two carriage returns ahead of one line feed both disappear, not just the one next to it.
    EXPECT_STREQ(VQ_Conv_CRLF_to_LF("a\r\nb\r\r\n", dst), "a\nb\n");
    struct Case {
        const char *src;
        int mode, result;
        const char *after;
    };
    // Mode 2 removes a newline at the very end, mode 1 removes the last newline wherever it
    // stands, and mode 0 removes all of them. The result is the number removed, 3 for "a\n\nb\n"
    // in mode 0. Other modes change nothing and return 0.
    const Case cases[] = {
        {"ab\n", 2, 1, "ab"},    {"a\nb", 2, 0, "a\nb"}, {"", 2, 0, ""},
        {"a\nb\nc", 1, 1, "a\nbc"}, {"abc", 1, 0, "abc"}, {"a\n\nb\n", 0, 3, "ab"},
        {"\n\n", 0, 2, ""},      {"a\n", 7, 0, "a\n"},   {"a\n", -1, 0, "a\n"},
    };
    for (const auto &c : cases) {
        std::strcpy(dst, c.src);
        EXPECT_EQ(VQ_Del_nl(dst, c.mode), c.result) << "mode " << c.mode;
        EXPECT_STREQ(dst, c.after);
    }
}

TEST(StringLines, SgetsReadsOneLine) {
    struct Case {
        int n;
        const char *src, *want;
    };
    // The limit counts the terminator, as in fgets: 3 yields "on", and 5 is just enough for
    // "one\n". A limit of -1 means no limit. The newline is kept and ends the read, so "two" is
    // not copied.
    const Case cases[] = {
        {-1, "one\ntwo", "one\n"}, {-1, "one", "one"},  {3, "one\ntwo", "on"},
        {5, "one\ntwo", "one\n"},   {100, "ab", "ab"},  {1, "abc", ""},
    };
    for (const auto &c : cases) {
        char dst[16];
        std::memset(dst, 'Z', sizeof dst);
        EXPECT_EQ(VQ_sgets(dst, c.n, c.src), dst);
        EXPECT_STREQ(dst, c.want) << "n=" << c.n << " '" << c.src << "'";
    }
    // With a limit of 0 even the terminator is left out, so the array is checked by byte and not
    // as a string.
    char untouched[2] = {'Z', 'Z'};
    VQ_sgets(untouched, 0, "abc");  // no room at all: nothing written
    EXPECT_EQ(untouched[0], 'Z');
}

TEST(StringHtml, EntitiesAndTags) {
    struct Case {
        int allow;
        std::string src, want;
    };
    // With allow 1 a complete tag passes through, quotes included, while a '<' that has no '>' or
    // is followed by a blank or newline is escaped. After a word, the first space of a run stays
    // plain and the following ones become &nbsp;. At the start of the text the first two stay
    // plain.
    const Case cases[] = {
        {1, "a<b>c", "a<b>c"},
        {0, "a<b>c", "a&lt;b&gt;c"},
        {1, "a<b", "a&lt;b"},
        {1, "a< b>", "a&lt; b&gt;"},
        {1, "a<\nb>", "a&lt;<BR>b&gt;"},
        {1, "<a href=\"x\">&", "<a href=\"x\">&amp;"},
        {0, "\"it's\" & more\n", "&quot;it&#039;s&quot; &amp; more<BR>"},
        {0, "   x", "  &nbsp;x"},
        {0, "a  b   c", "a &nbsp;b &nbsp;&nbsp;c"},
        {0, "x>" + kKo, "x&gt;" + kKo},
    };
    for (const auto &c : cases) {
        // The longest replacements, such as &quot; and &nbsp;, take 6 bytes for one source byte,
        // so six times the source plus a terminator holds the largest result.
        std::vector<char> dst(c.src.size() * 6 + 1);
        EXPECT_EQ(VQPHP_htmlentities(c.allow, c.src.c_str(), dst.data()), 1);
        EXPECT_EQ(std::string(dst.data()), c.want) << "allow " << c.allow << " '" << c.src << "'";
    }
}

}  // namespace
