// Marker replacement in strings and files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VQManip.h"
#include "testutil.hpp"

namespace {

// One replacement and its outcome. With an empty end the start text itself is replaced; otherwise
// everything from start to end is. Flag 1 keeps the end marker and flag 2 the start marker, so 3
// swaps just the text between them. count holds completed replacements: "A[xyz" drops all behind
// the open marker and still counts 0.
struct Case {
    std::string src, start, end, repl;
    unsigned flags;
    std::string want;
    int count;
};

// The machine's cases, shared by the string form (all pairs) and used for
// the file form where a single pair is involved.
const Case kCases[] = {
    {"one two one", "one", "", "1", 0, "1 two 1", 2},
    {"aaab", "aab", "", "X", 0, "aX", 1},
    {"xxa", "ab", "", "X", 0, "xxa", 0},
    {"abababx", "ababx", "", "X", 0, "abX", 1},
    {"A[x]B[y]C", "[", "]", "R", 0, "ARBRC", 2},
    {"A[x]B[y]C", "[", "]", "R", 1, "AR]BR]C", 2},
    {"A[x]B[y]C", "[", "]", "R", 2, "A[RB[RC", 2},
    {"A[x]B[y]C", "[", "]", "R", 3, "A[R]B[R]C", 2},
    {"A[xyz", "[", "]", "R", 0, "A", 0},
    {"A[xyz", "[", "]", "R", 2, "A[", 0},
    {"A[x]B[yz", "[", "]", "R", 0, "ARB", 1},
    {"<!--x--->y", "<!--", "-->", "R", 0, "Ry", 1},
    {"<!<!--a-->", "<!--", "-->", "", 0, "<!", 1},
    {"<b>bold</b> <b>x</b", "<b>", "</b>", "*", 3, "<b>*</b> <b>", 1},
    {"no markers here", "{{", "}}", "R", 0, "no markers here", 0},
    {"key=\xC7\xD1\xB1\xDB;", "=", ";", "=\xB0\xAA;", 0, "key=\xB0\xAA;", 1},
    {"abc", "", "", "R", 0, "abc", 0},
    {"aXa", "a", "", "", 0, "X", 2},
};

// Several rows need a failed match to be reused. In "abababx" the search for "ababx" fails at the
// fifth byte, but the last "ab" read already begins the real match, which leaves "abX". The end
// marker behaves alike: in "--->" the first hyphen belongs to the removed text and the match
// starts at the second.
TEST(ReplaceString, StateMachineTable) {
    for (const auto &c : kCases) {
        // The capacity passed is 255 for 256 bytes, because it does not count the terminator.
        std::vector<char> out(256, '#');
        int n = VQ_ReplaceString_in_String(c.src.c_str(), c.start.c_str(), c.end.c_str(), c.repl.c_str(), out.data(),
                                           255, c.flags);
        EXPECT_EQ(std::string(out.data()), c.want)
            << "'" << c.src << "' start '" << c.start << "' end '" << c.end << "' flags " << c.flags;
        EXPECT_EQ(n, c.count) << "'" << c.src << "'";
    }
}

TEST(ReplaceString, PlainFormAndSameBuffer) {
    char out[64];
    EXPECT_EQ(VQ_ReplaceString_in_String2("one two one", "one", "1", 63, out), 2);
    EXPECT_STREQ(out, "1 two 1");
    char same[64] = "a-b-c";
    // Each hyphen grows to three bytes, so 5 bytes become 9 in the same buffer. Written directly,
    // the output would overtake source bytes not yet read; the result has to be as if the source
    // had been kept apart.
    EXPECT_EQ(VQ_ReplaceString_in_String2(same, "-", "<->", 63, same), 2);
    EXPECT_STREQ(same, "a<->b<->c");
}

TEST(ReplaceString, SmallCapacitySkipsPiecesThatDoNotFit) {
    struct Small {
        std::string src, start, end, repl;
        unsigned flags;
        int capacity;
        std::string want;
    };
    // A replacement is written whole or not at all, and copying goes on afterwards. With capacity
    // 3, "A" leaves 2 bytes, "LONG" is skipped, then "B" and "C" fit and the rest is dropped. With
    // capacity 6, "A", "LONG" and "B" use up the room, so the second "LONG" and "C" are lost.
    const Small cases[] = {
        {"A[x]BCDE", "[", "]", "LONG", 0, 3, "ABC"},     // replacement skipped, later bytes written
        {"A[x]B", "[", "]", "RRR", 3, 4, "A[]B"},        // markers fit, the replacement does not
        {"A[x]B[y]C", "[", "]", "LONG", 0, 6, "ALONGB"}, // the second one has no room left
        {"abcdef", "zz", "", "", 0, 4, "abcd"},
        {"abc", "b", "", "XYZ", 0, 0, ""},
        {"abc", "b", "", "XYZ", 0, -5, ""},
    };
    for (const auto &c : cases) {
        // The buffer is the capacity, one byte for the terminator and 8 guard bytes that must keep
        // their '#'. A negative capacity counts as 0 here, as such a call may still write the
        // terminator.
        std::vector<char> out(static_cast<size_t>(std::max(c.capacity, 0)) + 1 + 8, '#');
        VQ_ReplaceString_in_String(c.src.c_str(), c.start.c_str(), c.end.c_str(), c.repl.c_str(), out.data(),
                                   c.capacity, c.flags);
        EXPECT_EQ(std::string(out.data()), c.want) << "'" << c.src << "' capacity " << c.capacity;
        // Nothing beyond capacity + 1 bytes is written.
        for (size_t i = static_cast<size_t>(std::max(c.capacity, 0)) + 1; i < out.size(); ++i)
            EXPECT_EQ(out[i], '#') << "'" << c.src << "' byte " << i;
    }
}

TEST(ReplaceFile, FirstPairOnly) {
    vqtest::TempDir dir;
    struct FileCase {
        std::string content, start, end, repl;
        unsigned flags;
        std::string want;
        // 1 when a pair was replaced and 0 when none was completed. An open pair still shortens
        // the output although the result is 0, as the row "A[xyz" shows.
        int result;
    };
    // The length is given because the content has zero bytes, at which a plain literal would end.
    // The row also expects CR LF to pass through without translation.
    std::string binary("\x00\xFF[\x00]\r\n", 7);
    // After the first pair the remaining bytes are copied as they are, so "[y]" survives where the
    // string function would replace it as well.
    const FileCase cases[] = {
        {"A[x]B[y]C", "[", "]", "R", 0, "ARB[y]C", 1},
        {"A[x]B[y]C", "[", "]", "R", 3, "A[R]B[y]C", 1},
        {"one two one", "one", "", "1", 0, "1 two one", 1},
        {"A[xyz", "[", "]", "R", 2, "A[", 0},
        {"aaab aab", "aab", "", "X", 0, "aX aab", 1},
        {"xxa", "ab", "", "X", 0, "xxa", 0},
        {"no markers", "[", "]", "R", 0, "no markers", 0},
        {"", "[", "]", "R", 0, "", 0},
        {binary, "[", "]", "\n", 0, std::string("\x00\xFF\n\r\n", 5), 1},
    };
    for (const auto &c : cases) {
        // All rows reuse the same two file names. Each call must therefore replace the former
        // output completely, which the empty content after a longer one would reveal.
        std::string src = dir.write("src.txt", c.content);
        std::string dst = dir.file("dst.txt");
        EXPECT_EQ(VQ_ReplaceString_in_File(src.c_str(), c.start.c_str(), c.end.c_str(), c.repl.c_str(), dst.c_str(),
                                           c.flags),
                  c.result)
            << "'" << c.content << "'";
        EXPECT_EQ(vqtest::readFile(dst), c.want) << "'" << c.content << "'";
    }
}

TEST(ReplaceFile, MatchesAcrossReadBlocksAndCopiesLargeFiles) {
    vqtest::TempDir dir;
    // The start marker straddles the 64 KiB read blocks, with a failed
    // partial match just before it.
    std::string content = std::string(65530, 'a') + "<!-<!--" + std::string(70000, 'x') + "-->" +
                          std::string(200000, 'b') + "<!--second-->";
    std::string src = dir.write("big.txt", content);
    std::string dst = dir.file("out.txt");
    EXPECT_EQ(VQ_ReplaceString_in_File(src.c_str(), "<!--", "-->", "R", dst.c_str(), 0), 1);
    // The three bytes of the failed attempt are ordinary text and must appear in the output. The
    // second marker pair stays whole, as one pair is replaced per file.
    EXPECT_EQ(vqtest::readFile(dst),
              std::string(65530, 'a') + "<!-R" + std::string(200000, 'b') + "<!--second-->");
}

TEST(ReplaceFile, FailuresToOpen) {
    vqtest::TempDir dir;
    std::string src = dir.write("src.txt", "A[x]B");
    // -1 stands for a source that cannot be opened and -2 for trouble with the destination, so a
    // caller can tell the two apart.
    EXPECT_EQ(VQ_ReplaceString_in_File(dir.file("missing.txt").c_str(), "[", "]", "R", dir.file("o").c_str(), 0), -1);
    EXPECT_EQ(VQ_ReplaceString_in_File(src.c_str(), "[", "]", "R", dir.file("no/such/dir").c_str(), 0), -2);
    // On Linux /dev/full can be opened, but writing to it fails for lack of space. With buffered
    // output the error may not show before the flush or close, so those results matter too.
    EXPECT_EQ(VQ_ReplaceString_in_File(src.c_str(), "[", "]", "R", "/dev/full", 0), -2);  // writing fails
}

}  // namespace
