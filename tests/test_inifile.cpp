// The INI document layer: values that come back exactly, files of other
// tools, and writes that replace the old file whole or not at all.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ini_testutil.hpp"
#include "inifile.h"
#include "testutil.hpp"

namespace {

// Owns one document handle for the length of a scope, so a test that stops early at a failed
// ASSERT still disposes it. Keep each Doc where it is made: a copy would hold the same handle and
// dispose it a second time. The default argument asks for sorted output; 0 keeps the order of
// insertion.
struct Doc {
    IniText h;
    explicit Doc(int sorted = 1) : h(Ini_New(sorted)) {}
    ~Doc() { Ini_Dispose(h); }
    // Turns a missing key into the text "<missing>", which keeps it apart from a key whose value
    // is empty. The copy belongs to the caller and is freed here; v starts as null so that a
    // lookup that sets nothing is harmless to free.
    std::string str(const char *s, const char *k) {
        char *v = nullptr;
        Ini_GetStringCopy(h, s, k, &v);
        std::string out = v ? v : "<missing>";
        std::free(v);
        return out;
    }
};

// Lists hidden names too, which is how the tests below notice leftover temporaries. Sorting is
// needed because the iterator gives entries in no fixed order, and callers compare the whole list.
std::vector<std::string> dirEntries(const std::string &dir) {
    std::vector<std::string> out;
    for (auto &e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// Each value is stored under its index, k0 to k17, written by one document and read by another.
// The inner block disposes the writer first, so whatever the reader returns can only have come
// from the file.
TEST(IniFile, StringsComeBackByteForByte) {
    const std::vector<std::string> values = {
        "",
        "plain words",
        "  leading and trailing  ",
        "\ttabbed\t",
        "\"quoted\"",
        "\"",
        "say \"hi\" there",
        "C:\\dir\\file.txt",
        "ends with backslash\\",
        "\\\"",
        "line one\nline two\r\nline three\n",
        "\n",
        "x = y ; not a comment",
        "# not a comment either",
        "[not a section]",
        "bell\x07 and del\x7f",
        "\xC7\xD1\xB1\xDB \\ \xB0\xA1",  // CP949 text around a backslash
        std::string(100000, 'L'),          // one very long line
    };
    vqtest::TempDir dir;
    std::string path = dir.file("s.ini");
    {
        Doc d;
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(Ini_PutString(d.h, "S", ("k" + std::to_string(i)).c_str(), values[i].c_str()), 0);
        ASSERT_EQ(Ini_WriteToFile(d.h, path.c_str()), 0);
    }
    Doc d;
    ASSERT_EQ(Ini_ReadFromFile(d.h, path.c_str()), 0);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(d.str("S", ("k" + std::to_string(i)).c_str()), values[i]) << "value " << i;
}

TEST(IniFile, NumbersAndBooleansComeBackExactly) {
    // The largest finite double and the smallest positive one stress both ends of the number
    // formatting; a fixed count of decimals would turn the small one into 0.
    const double dbl = std::numeric_limits<double>::max(), den = std::numeric_limits<double>::denorm_min();
    const std::vector<double> doubles = {0.0, -0.0, 0.1, 1.0 / 3.0, -2.5e-300, dbl, den, 123456789.0,
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity()};
    const std::vector<int> ints = {0, -1, 42, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
    vqtest::TempDir dir;
    std::string path = dir.file("n.ini");
    {
        Doc d;
        for (size_t i = 0; i < doubles.size(); ++i) Ini_PutDouble(d.h, "D", std::to_string(i).c_str(), doubles[i]);
        for (size_t i = 0; i < ints.size(); ++i) Ini_PutInt(d.h, "I", std::to_string(i).c_str(), ints[i]);
        // A nonzero number counts as true and is not kept as given: 7 is written as the word True
        // and read back as 1.
        Ini_PutBoolean(d.h, "B", "t", 7);
        Ini_PutBoolean(d.h, "B", "f", 0);
        // Kept out of the list because NaN has many bit patterns and compares unequal to itself;
        // it is checked with isnan instead.
        Ini_PutDouble(d.h, "D", "nan", std::nan(""));
        ASSERT_EQ(Ini_WriteToFile(d.h, path.c_str()), 0);
    }
    Doc d;
    ASSERT_EQ(Ini_ReadFromFile(d.h, path.c_str()), 0);
    for (size_t i = 0; i < doubles.size(); ++i) {
        // Starts at 7, a value not in the list, so a getter that reports success without storing
        // anything is caught.
        double v = 7;
        ASSERT_EQ(Ini_GetDouble(d.h, "D", std::to_string(i).c_str(), &v), 1);
        // Compares bytes because 0.0 == -0.0 holds, so a plain comparison would miss a lost minus
        // sign.
        EXPECT_EQ(std::memcmp(&v, &doubles[i], sizeof v), 0) << "double " << doubles[i];
    }
    double nan = 0;
    EXPECT_EQ(Ini_GetDouble(d.h, "D", "nan", &nan), 1);
    EXPECT_TRUE(std::isnan(nan));
    for (size_t i = 0; i < ints.size(); ++i) {
        int v = 7;
        ASSERT_EQ(Ini_GetInt(d.h, "I", std::to_string(i).c_str(), &v), 1);
        EXPECT_EQ(v, ints[i]);
    }
    int t = 5, f = 5;
    EXPECT_EQ(Ini_GetBoolean(d.h, "B", "t", &t), 1);
    EXPECT_EQ(Ini_GetBoolean(d.h, "B", "f", &f), 1);
    EXPECT_EQ(t, 1);
    EXPECT_EQ(f, 0);
    EXPECT_NE(vqtest::readFile(path).find("t = True\n"), std::string::npos);
}

// Feeds raw text through Ini_PutString and reads it with the typed getter named by kind, without a
// file in between. A getter returns 1 for a usable value and INI_BadValue for text it can't
// convert. Examples: "-0x10" gives -16, and "2147483648" is refused because it is one above the
// largest 32-bit int.
TEST(IniFile, ReadsValuesOfOtherToolsAndRejectsWhatIsNoValue) {
    struct Case {
        const char *text;
        int kind;  // 0 int, 1 double, 2 boolean
        int result;
        double expect;
    } cases[] = {
        {"12", 0, 1, 12},         {"+12", 0, 1, 12},       {"-0x10", 0, 1, -16},   {" 7 ; port", 0, 1, 7},
        {"2147483648", 0, INI_BadValue, 0},                {"1.5", 0, INI_BadValue, 0},
        {"abc", 0, INI_BadValue, 0},                       {"", 0, INI_BadValue, 0},
        {"1e3", 1, 1, 1000},      {"5", 1, 1, 5},          {"-.5", 1, 1, -0.5},    {"2.5 # x", 1, 1, 2.5},
        {"1,5", 1, INI_BadValue, 0},                       {"++1", 1, INI_BadValue, 0},
        {"yes", 2, 1, 1},         {"On", 2, 1, 1},         {"TRUE", 2, 1, 1},      {"2", 2, 1, 1},
        {"no", 2, 1, 0},          {"off", 2, 1, 0},        {"False", 2, 1, 0},     {"0", 2, 1, 0},
        {"maybe", 2, INI_BadValue, 0},
    };
    for (const Case &c : cases) {
        Doc d;
        Ini_PutString(d.h, "s", "k", c.text);
        // No case expects -99, so finding it afterwards shows that the getter left the caller's
        // variable alone.
        int i = -99;
        double x = -99;
        int rc = c.kind == 0 ? Ini_GetInt(d.h, "s", "k", &i)
                 : c.kind == 1 ? Ini_GetDouble(d.h, "s", "k", &x)
                               : Ini_GetBoolean(d.h, "s", "k", &i);
        EXPECT_EQ(rc, c.result) << "text '" << c.text << "'";
        double got = c.kind == 1 ? x : i;
        // A rejected text must not touch the output, so -99 is expected there and the expect
        // column counts only when result is 1.
        EXPECT_EQ(got, c.result == 1 ? c.expect : -99) << "text '" << c.text << "'";
    }
    Doc d;
    // A key that doesn't exist is not an error: the getter returns 0 and the caller's default of 3
    // survives.
    int v = 3;
    EXPECT_EQ(Ini_GetInt(d.h, "none", "k", &v), 0);
    EXPECT_EQ(v, 3);
}

TEST(IniFile, ReadsHandWrittenAndForeignFiles) {
    vqtest::TempDir dir;
    // A byte-order mark, CRLF, comments, a top-level item, odd spacing,
    // "key: value", a continued value with a blank and a comment line in it,
    // an unclosed quote, a repeated key and a repeated section.
    std::string text =
        "\xEF\xBB\xBFtop = level\r\n"
        "; comment\r\n"
        "# another\r\n"
        "\r\n"
        "[ Serial Port ]\r\n"
        "Baud=9600\r\n"
        "parity :  none  \r\n"
        "path = C:\\temp\\a b\r\n"
        "multi = first\r\n"
        "\tsecond\r\n"
        "\r\n"
        "    # inside\r\n"
        "\tthird\r\n"
        "\r\n"
        "half = \"open\r\n"
        "garbage line without delimiter\r\n"
        "[other]\r\n"
        "x = 1\r\n"
        "[serial port]\r\n"
        "baud = 19200\r\n"
        "url = http://host:80/\r\n";
    std::string path = dir.write("foreign.ini", text);
    Doc d;
    ASSERT_EQ(Ini_ReadFromFile(d.h, path.c_str()), 0);
    // Baud appears twice, first 9600 and then 19200 under a header spelled in another case. Both
    // headers name one section and the later value wins, whatever case the lookup uses.
    int baud = 0;
    EXPECT_EQ(Ini_GetInt(d.h, "SERIAL PORT", "BAUD", &baud), 1);
    EXPECT_EQ(baud, 19200);
    // Items above the first header live in the section with the empty name. Finding "top" also
    // proves the byte-order mark was dropped, since it would otherwise be part of the key.
    EXPECT_EQ(d.str("", "top"), "level");
    EXPECT_EQ(d.str("Serial Port", "parity"), "none");
    // In an unquoted value a backslash is an ordinary character, so "\t" in a path does not become
    // a tab.
    EXPECT_EQ(d.str("Serial Port", "path"), "C:\\temp\\a b");
    // Indented lines continue the value with their indent removed. The blank line between them
    // stays as an empty line, the comment line vanishes, and the blank line after "third" is not
    // part of the value.
    EXPECT_EQ(d.str("Serial Port", "multi"), "first\nsecond\n\nthird");
    EXPECT_EQ(d.str("Serial Port", "half"), "\"open");
    // Only the first delimiter splits the line; the colons after the equals sign belong to the
    // value.
    EXPECT_EQ(d.str("Serial Port", "url"), "http://host:80/");
    // A line without a delimiter is skipped, and the read still succeeds and goes on with the
    // sections after it.
    EXPECT_EQ(d.str("Serial Port", "garbage line without delimiter"), "<missing>");
    EXPECT_EQ(d.str("other", "x"), "1");
}

TEST(IniFile, WritesSortedSectionsAndKeys) {
    vqtest::TempDir dir;
    std::string path = dir.file("sorted.ini");
    Doc d(1);
    Ini_PutInt(d.h, "beta", "zeta", 1);
    Ini_PutInt(d.h, "Alpha", "b", 2);
    Ini_PutInt(d.h, "beta", "Alpha", 3);
    Ini_PutInt(d.h, "alpha", "A", 4);
    Ini_PutString(d.h, "", "loose", "");
    ASSERT_EQ(Ini_WriteToFile(d.h, path.c_str()), 0);
    // Sorting ignores case, so "Alpha" comes before "zeta" and "A" before "b". "Alpha" and "alpha"
    // are one section under its first spelling. The nameless section comes first without a header,
    // and an empty value leaves no blank after the equals sign.
    EXPECT_EQ(vqtest::readFile(path), "loose =\n\n[Alpha]\nA = 4\nb = 2\n\n[beta]\nAlpha = 3\nzeta = 1\n");
    Doc unsorted(0);
    Ini_PutInt(unsorted.h, "b", "y", 1);
    Ini_PutInt(unsorted.h, "a", "x", 2);
    Ini_PutInt(unsorted.h, "b", "a", 3);
    ASSERT_EQ(Ini_WriteToFile(unsorted.h, path.c_str()), 0);
    // Unsorted output follows first insertion: the late key "a" joins the existing section b
    // instead of opening a second one.
    EXPECT_EQ(vqtest::readFile(path), "[b]\ny = 1\na = 3\n\n[a]\nx = 2\n");
    // An empty section "" (an empty header) writes nothing, not even a blank.
    Doc headerOnly(1);
    ASSERT_EQ(Ini_ReadFromFile(headerOnly.h, dir.write("empty.ini", "[]\n[s]\nk = 1\n").c_str()), 0);
    ASSERT_EQ(Ini_WriteToFile(headerOnly.h, path.c_str()), 0);
    EXPECT_EQ(vqtest::readFile(path), "[s]\nk = 1\n");
}

TEST(IniFile, NamesFoldAsciiCaseButNotKoreanCharacters) {
    Doc d;
    // Two CP949 characters that differ only in a trail byte 'A' / 'a'.
    Ini_PutInt(d.h, "s", "\x81\x41", 1);
    // 0x41 and 0x61 are 'A' and 'a' in ASCII. Folding byte by byte would make both names one key,
    // and this call would overwrite the 1 stored above.
    Ini_PutInt(d.h, "s", "\x81\x61", 2);
    // Blanks around names are dropped both when storing and when looking up, so "  Key " in "S" is
    // found as "KEY" in " s ".
    Ini_PutInt(d.h, "S", "  Key ", 3);
    int a = 0, b = 0, k = 0;
    Ini_GetInt(d.h, "s", "\x81\x41", &a);
    Ini_GetInt(d.h, "s", "\x81\x61", &b);
    Ini_GetInt(d.h, " s ", "KEY", &k);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(k, 3);
}

TEST(IniFile, RefusesNamesThatCannotStandInTheFile) {
    Doc d;
    // Each of these would read back as something else: a split at the first equals sign, a header,
    // a comment, or two lines. They are refused when stored, so writing never meets them.
    for (const char *key : {"a=b", "[x", ";x", "#x", "two\nlines"})
        EXPECT_EQ(Ini_PutInt(d.h, "s", key, 1), INI_BadName) << key;
    EXPECT_EQ(Ini_PutInt(d.h, "line\nbreak", "k", 1), INI_BadName);
    // A closing bracket in a section name and a colon in a key are allowed, although the reader
    // gives both characters a meaning; the round trip below proves they survive.
    EXPECT_EQ(Ini_PutInt(d.h, "a]b", "c:d", 1), 0);
    vqtest::TempDir dir;
    std::string path = dir.file("names.ini");
    ASSERT_EQ(Ini_WriteToFile(d.h, path.c_str()), 0);
    Doc back;
    ASSERT_EQ(Ini_ReadFromFile(back.h, path.c_str()), 0);
    int v = 0;
    EXPECT_EQ(Ini_GetInt(back.h, "a]b", "c:d", &v), 1);
    EXPECT_EQ(Ini_PutInt(nullptr, "s", "k", 1), INI_BadHandle);
}

TEST(IniFile, EmptySectionAndKeyNamesRoundTrip) {
    vqtest::TempDir dir;
    std::string path = dir.file("empty-names.ini");
    Doc d;
    Ini_PutInt(d.h, "", "a", 1);
    Ini_PutInt(d.h, "", "", 2);
    Ini_PutInt(d.h, "s", "a", 3);
    Ini_PutInt(d.h, "s", "", 4);
    ASSERT_EQ(Ini_WriteToFile(d.h, path.c_str()), 0);
    // An empty key is written as a line that starts with the equals sign, and it sorts before "a".
    EXPECT_EQ(vqtest::readFile(path), "= 2\na = 1\n\n[s]\n= 4\na = 3\n");
    Doc back;
    ASSERT_EQ(Ini_ReadFromFile(back.h, path.c_str()), 0);
    int v[4] = {};
    Ini_GetInt(back.h, "", "a", &v[0]);
    Ini_GetInt(back.h, "", "", &v[1]);
    Ini_GetInt(back.h, "s", "a", &v[2]);
    Ini_GetInt(back.h, "s", "", &v[3]);
    // Packs four lookups into one number, 1*1000 + 2*100 + 3*10 + 4 = 1234, so a swapped or lost
    // value shows up as a wrong digit.
    EXPECT_EQ(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], 1234);
    // A first key that begins with the bytes of a byte-order mark keeps them.
    Doc bom;
    Ini_PutInt(bom.h, "", "\xEF\xBB\xBFk", 5);
    ASSERT_EQ(Ini_WriteToFile(bom.h, path.c_str()), 0);
    Doc bomBack;
    ASSERT_EQ(Ini_ReadFromFile(bomBack.h, path.c_str()), 0);
    EXPECT_EQ(Ini_GetInt(bomBack.h, "", "\xEF\xBB\xBFk", &v[0]), 1);
    EXPECT_EQ(Ini_GetInt(bomBack.h, "", "k", &v[0]), 0);
}

TEST(IniFile, ReadingMergesAndMissingFilesChangeNothing) {
    vqtest::TempDir dir;
    Doc d;
    Ini_PutInt(d.h, "s", "kept", 1);
    Ini_PutInt(d.h, "s", "replaced", 1);
    // The two failures have separate codes: a path that doesn't exist is UTIL_NotFound, while one
    // that exists but can't be read as a file is UTIL_IOError.
    EXPECT_EQ(Ini_ReadFromFile(d.h, dir.file("missing.ini").c_str()), UTIL_NotFound);
    EXPECT_EQ(Ini_ReadFromFile(d.h, dir.path().c_str()), UTIL_IOError);  // a directory
    std::string path = dir.write("m.ini", "[S]\nreplaced = 2\nnew = 3\n");
    ASSERT_EQ(Ini_ReadFromFile(d.h, path.c_str()), 0);
    int kept = 0, replaced = 0, added = 0;
    Ini_GetInt(d.h, "s", "kept", &kept);
    Ini_GetInt(d.h, "s", "replaced", &replaced);
    Ini_GetInt(d.h, "s", "new", &added);
    // Gives 1 + 2*10 + 3*100 = 321: the key absent from the file stays, the shared one takes the
    // file's value, and the new one is added.
    EXPECT_EQ(kept + replaced * 10 + added * 100, 321);
    // Backslashes separate path parts too.
    std::string back = dir.path() + "\\m.ini";
    EXPECT_EQ(Ini_ReadFromFile(d.h, back.c_str()), 0);
}

TEST(IniFile, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    vqtest::TempDir dir;
    std::string path = dir.write("keep.ini", "[old]\nvalue = 1\n");
    chmod(path.c_str(), 0640);
    Doc d;
    // Even the shortest line, "key0 = 0", takes 9 bytes with its newline, so 200 keys need at
    // least 1800 bytes and must run into the 256-byte limit below.
    for (int i = 0; i < 200; ++i) Ini_PutInt(d.h, "big", ("key" + std::to_string(i)).c_str(), i);
    {
        initest::FileSizeLimit limit(256);
        EXPECT_EQ(Ini_WriteToFile(d.h, path.c_str()), UTIL_DiskFull);
    }
    EXPECT_EQ(vqtest::readFile(path), "[old]\nvalue = 1\n");
    EXPECT_EQ(dirEntries(dir.path()), std::vector<std::string>{"keep.ini"});
    EXPECT_EQ(Ini_WriteToFile(d.h, dir.file("no/such/dir.ini").c_str()), UTIL_NotFound);
    // A good write replaces the file and keeps its permission bits.
    ASSERT_EQ(Ini_WriteToFile(d.h, path.c_str()), 0);
    struct stat st;
    stat(path.c_str(), &st);
    // The mask drops the file type bits from st_mode, leaving just the permissions to compare.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dirEntries(dir.path()), std::vector<std::string>{"keep.ini"});
}

TEST(IniFile, WritingThroughASymbolicLinkKeepsTheLink) {
    vqtest::TempDir dir;
    std::string real = dir.write("real.ini", "");
    std::string link = dir.file("link.ini");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    Doc d;
    Ini_PutInt(d.h, "s", "k", 5);
    ASSERT_EQ(Ini_WriteToFile(d.h, link.c_str()), 0);
    struct stat st;
    lstat(link.c_str(), &st);
    // A rename onto the link's own name would replace the link with a plain file, so the save has
    // to work on the file it points to. lstat looks at the link itself, where stat would follow
    // it.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(vqtest::readFile(real), "[s]\nk = 5\n");
}

// A sticky directory anyone may write, like /tmp: a link there is followed
// only when it belongs to the directory's owner or to the saving user, live
// or dangling alike; any other is refused and nothing is written.
TEST(IniFile, LinksOthersPlantedInASharedDirectoryAreRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
    // The saver is uid 0 because the test gets past the skip only as root; the other id just has
    // to differ from it.
    const uid_t me = 0, other = 65534;
    struct Case {
        const char *name;
        bool dangling;
        uid_t linkOwner, dirOwner;
        int want;
    } cases[] = {
        {"another user's live link", false, other, me, UTIL_AccessDenied},
        {"another user's dangling link", true, other, me, UTIL_AccessDenied},
        {"the saver's live link", false, me, me, 0},
        {"the saver's dangling link", true, me, me, 0},
        {"the directory owner's link", false, other, other, 0},
    };
    vqtest::TempDir dir;
    chmod(dir.path().c_str(), 0755);
    Doc d;
    Ini_PutInt(d.h, "s", "k", 5);
    int i = 0;
    for (auto &c : cases) {
        std::string shared = dir.file("shared" + std::to_string(i));
        // The shared directory took its number before this increment, so directory and target of
        // one case carry the same index.
        std::string name = "target" + std::to_string(i++), target = dir.file(name);
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(chown(shared.c_str(), c.dirOwner, c.dirOwner), 0);
        // Set with chmod, because the mode given to mkdir is filtered by the umask and could lose
        // the write bits for others.
        chmod(shared.c_str(), 01777);
        // A live target starts with known text, to show whether a refused save touched it. A
        // dangling case creates no target, so the link points at nothing.
        if (!c.dangling) chmod(dir.write(name, "root only\n").c_str(), 0600);
        std::string link = shared + "/settings.ini";
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        // lchown changes the owner of the link itself; chown would follow it to the target and
        // fail when the link dangles.
        ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);

        EXPECT_EQ(Ini_WriteToFile(d.h, link.c_str()), c.want) << c.name;
        struct stat st;
        EXPECT_TRUE(lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << c.name << ": the link stays";
        // Neither a refused nor a successful save may leave a temporary beside the link.
        EXPECT_EQ(dirEntries(shared), std::vector<std::string>{"settings.ini"}) << c.name;
        if (c.want == 0)
            EXPECT_EQ(vqtest::readFile(target), "[s]\nk = 5\n") << c.name;
        else if (c.dangling)
            EXPECT_FALSE(std::filesystem::exists(target)) << c.name;
        else
            EXPECT_EQ(vqtest::readFile(target), "root only\n") << c.name;
    }
}

// Saves killed at random moments: the next save removes the temporaries
// they left, but not one that a living save still holds.
TEST(IniFile, KilledSavesLeaveNoTemporaryBehind) {
    vqtest::TempDir dir;
    std::string path = dir.file("settings.ini");
    Doc d;
    std::string filler(100, 'v');
    // Some 20000 lines of over 100 bytes make a file of more than 2 MB, so a save lasts long
    // enough for a kill to land in the middle.
    for (int i = 0; i < 20000; ++i) Ini_PutString(d.h, "big", ("key" + std::to_string(i)).c_str(), filler.c_str());
    // Stands for a leftover of an earlier run. No process holds a lock on it, so the final save
    // must remove it.
    dir.write(".settings.ini.Ab12Cd", "[left]\nby = an older save\n");
    for (int round = 0; round < 20; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            for (;;) {
                // One byte goes out before each save, so the parent knows that a save is about to
                // start. The loop has no normal end; _exit skips the exit handlers inherited from
                // the test process.
                if (write(ready[1], "s", 1) != 1) _exit(1);
                Ini_WriteToFile(d.h, path.c_str());
            }
        }
        // With the parent's copy of the write end closed, a child that dies early makes read
        // return 0 and fails the assertion instead of blocking forever.
        close(ready[1]);
        char c;
        // Waits for 1, 2 or 3 bytes depending on the round, so the kill comes after at least 0, 1
        // or 2 finished saves and hits both a first save and a replacing one.
        for (int saves = 0; saves <= round % 3; ++saves) ASSERT_EQ(read(ready[0], &c, 1), 1);
        vqtest::signalProcess(pid, SIGKILL);
        // Once the child is reaped its descriptors are closed, so locks it held are gone and its
        // temporaries count as abandoned.
        waitpid(pid, nullptr, 0);
        close(ready[0]);
    }
    std::string held = dir.write(".settings.ini.Zz98Yx", "");
    int fd = open(held.c_str(), O_RDONLY);
    // An flock lock belongs to this open of the file, so a save in the same process that opens it
    // anew still meets the lock, as it would with another process.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);

    ASSERT_EQ(Ini_WriteToFile(d.h, path.c_str()), 0);
    EXPECT_EQ(dirEntries(dir.path()), (std::vector<std::string>{".settings.ini.Zz98Yx", "settings.ini"}));
    // Closing the descriptor releases the lock, which turns the held file into a leftover for the
    // next save to remove.
    close(fd);
    ASSERT_EQ(Ini_WriteToFile(d.h, path.c_str()), 0);
    EXPECT_EQ(dirEntries(dir.path()), std::vector<std::string>{"settings.ini"});
}

}  // namespace
