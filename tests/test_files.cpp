// File facts, extensions, backups, blocks, item files, descriptor tables,
// typed allocation, automatic start and the debug marker file.
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "VQManip.h"
#include "registry.h"
#include "rte_test.h"
#include "fatal_testutil.hpp"
#include "testutil.hpp"

namespace fs = std::filesystem;

namespace {

// Runs the library against real files in temporary directories and checks return values, output
// buffers, stream positions and the bytes left on disk. Text the library takes or shows in Korean
// is converted to code page 949 first, and paths are also passed with backslashes to check that
// both separators work. Calls that end the process run in death-test children, where the exit code
// and the echoed popup are the result. The automatic-start tests point XDG_CONFIG_DIRS at a
// temporary directory before each test and put the old value back afterwards.
std::string cp949(const char *utf8) {
    char buf[512];
    int n = RTE_Utf8ToCp949(utf8, buf, sizeof buf);
    return n < 0 ? "?" : std::string(buf, n);
}

std::string backslashed(std::string path) {
    for (char &c : path)
        if (c == '/') c = '\\';
    return path;
}

// An open stream over a file written with the given bytes.
struct Stream {
    FILE *f;
    // The file name is fixed, so two streams in one directory share a file and the later one
    // overwrites its content.
    Stream(const vqtest::TempDir &dir, const std::string &content, const char *mode = "rb") {
        f = std::fopen(dir.write("stream.dat", content).c_str(), mode);
    }
    ~Stream() {
        if (f) std::fclose(f);
    }
};

// Each byte's value is its own offset, so the bytes a read returns tell where it took them from.
std::string bytes0to(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(i);
    return s;
}

TEST(FileFacts, SizeAndExistence) {
    vqtest::TempDir dir;
    std::string p = dir.write("ten.bin", "0123456789");
    // A value no call would report, so the checks can tell a size that was written from one left
    // alone. On failure the variable must stay untouched.
    int size = -7;
    EXPECT_EQ(VQ_GetFileSize(p.c_str(), &size), 10);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(VQ_GetFileSize(backslashed(p).c_str(), &size), 10);
    EXPECT_EQ(VQFile_isExist(backslashed(p).c_str()), 1);

    size = -7;
    EXPECT_EQ(VQ_GetFileSize(dir.file("none").c_str(), &size), -1);
    EXPECT_EQ(VQ_GetFileSize(dir.path().c_str(), &size), -1);  // a directory is no file
    EXPECT_EQ(size, -7);
    EXPECT_EQ(VQFile_isExist(dir.file("none").c_str()), 0);
    EXPECT_EQ(VQFile_isExist(dir.path().c_str()), 0);
    // An empty file is a success with size 0, distinct from the -1 of a missing one.
    EXPECT_EQ(VQ_GetFileSize(dir.write("empty", "").c_str(), &size), 0);
}

TEST(FileFacts, LengthAndValuesKeepThePosition) {
    vqtest::TempDir dir;
    Stream s(dir, std::string("\x01\x02\x03\x04\xFF", 5));
    std::fseek(s.f, 1, SEEK_SET);
    EXPECT_EQ(VQ_Get_FileLength(s.f), 5);
    EXPECT_EQ(std::ftell(s.f), 1);
    // Arguments are the byte count and an offset from the current position, here 1. So this reads
    // the bytes at 2 and 3, 03 04, with the lowest byte first. The offset -1 reaches back to the
    // start of the file.
    EXPECT_EQ(VQ_Get_File_val_cap(s.f, 2, 1), 0x0403);
    EXPECT_EQ(VQ_Get_File_val_cap(s.f, 1, 3), 0xFF);
    EXPECT_EQ(VQ_Get_File_val_cap(s.f, 4, -1), 0x04030201);
    EXPECT_EQ(VQ_Get_File_val_cap(s.f, 4, 2), 0xFF04);  // past the end: zeros
    // Only sizes from 1 to 4 fit the int result; 5 and 0 give 0.
    EXPECT_EQ(VQ_Get_File_val_cap(s.f, 5, 0), 0);
    EXPECT_EQ(VQ_Get_File_val_cap(s.f, 0, 0), 0);
    EXPECT_EQ(std::ftell(s.f), 1);
    EXPECT_EQ(std::fgetc(s.f), 2);
}

TEST(FileNames, Extensions) {
    // Only the last path component counts, with either separator. A dot that begins the name
    // starts no extension, a dot that ends it is an extension by itself, and the dots in directory
    // names are ignored.
    struct { const char *path, *ext; } cases[] = {
        {"C:\\data\\run.log.txt", ".txt"}, {"C:\\data.d\\readme", ""}, {".profile", ""},
        {"dir/sub.x/file.tar.gz", ".gz"},  {"a\\b/c.", "."},            {"", ""},
        {"\\\\", ""},                      {"name.x\\", ""},
    };
    for (auto c : cases) {
        // The old content shows that a missing extension still writes an empty string.
        char dst[64] = "junk";
        EXPECT_STREQ(VQ_Get_FileExtension(c.path, dst), c.ext) << c.path;
    }
}

TEST(FileNames, ChangeExtension) {
    // The new text replaces everything from the last dot and is added as it stands, so "_2.txt"
    // turns "x.tar.gz" into "x.tar_2.txt". A path without a name in its last component is left
    // unchanged.
    struct { const char *path, *ext, *want; } cases[] = {
        {"report", ".csv", "report.csv"},     {"a.b\\c.txt", ".bak", "a.b\\c.bak"},
        {"a.b/c.txt", "", "a.b/c"},           {"dir/.profile", ".x", "dir/.profile.x"},
        {"", ".x", ""},                       {"\\\\", ".x", "\\\\"},
        {"x.tar.gz", "_2.txt", "x.tar_2.txt"},
    };
    for (auto c : cases) {
        // The path is edited in place, so the buffer needs room for a longer extension.
        char path[64];
        std::strcpy(path, c.path);
        EXPECT_STREQ(VQ_change_extension(path, c.ext), c.want) << c.path;
    }
}

TEST(Directories, KindsAndCreation) {
    vqtest::TempDir dir;
    std::string file = dir.write("f.txt", "x");
    EXPECT_EQ(VQ_isFile(file.c_str()), 1);
    EXPECT_EQ(VQ_isDirectory(file.c_str()), 0);
    EXPECT_EQ(VQ_isFile(dir.path().c_str()), 0);
    EXPECT_EQ(VQ_isDirectory(dir.path().c_str()), 1);
    EXPECT_EQ(VQ_isFolder(backslashed(dir.path()).c_str()), 1);
    EXPECT_EQ(VQ_isFile(dir.file("none").c_str()), 0);
    EXPECT_EQ(VQ_isDirectory(dir.file("none").c_str()), 0);

    EXPECT_EQ(VQ_ConfirmDirectory(dir.path().c_str()), 1);
    std::string made = dir.file("made");
    EXPECT_EQ(VQ_ConfirmDirectory(backslashed(made).c_str()), 1);
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_EQ(VQ_ConfirmFolder(made.c_str()), 1);
    // Only the last level is created; missing parents make the call fail.
    EXPECT_EQ(VQ_ConfirmDirectory(dir.file("no/such/parent").c_str()), 0);
    EXPECT_EQ(VQ_ConfirmDirectory(file.c_str()), 0);  // a file is in the way
}

TEST(Backup, RenamingQuietAndAsked) {
    vqtest::TempDir dir;
    std::string p = dir.file("log.txt"), bak = p + ".bak";
    // 2 reports that there is no file to move, apart from 1 for moved and 0 for not moved.
    EXPECT_EQ(VQFile_MoveBak(p.c_str(), 1), 2);

    dir.write("log.txt", "first");
    EXPECT_EQ(VQFile_MoveBak(p.c_str(), 0), 1);  // no backup yet: nothing to ask
    EXPECT_FALSE(fs::exists(p));
    EXPECT_EQ(vqtest::readFile(bak), "first");

    dir.write("log.txt", "second");
    HL_ClearPopups();
    EXPECT_EQ(VQFile_MoveBak(p.c_str(), 1), 1);  // quiet: replaced without asking
    EXPECT_EQ(HL_PopupCount(), 0);
    EXPECT_EQ(vqtest::readFile(bak), "second");

    dir.write("log.txt", "third");
    // Answering no must leave both the file and its older backup as they were.
    HL_SetConfirmAnswer(0);
    EXPECT_EQ(VQFile_MoveBak(p.c_str(), 0), 0);
    auto seen = vqtest::popups();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, 1);
    EXPECT_EQ(seen[0].title, cp949("질문"));
    // The question names the backup without its directory.
    EXPECT_EQ(seen[0].text, cp949("log.txt.bak 라는 파일이 존재합니다. 덮어쓸까요?"));
    EXPECT_EQ(vqtest::readFile(p), "third");
    EXPECT_EQ(vqtest::readFile(bak), "second");

    HL_SetConfirmAnswer(1);
    EXPECT_EQ(VQFile_MoveBak(backslashed(p).c_str(), 0), 1);
    EXPECT_EQ(vqtest::readFile(bak), "third");
    HL_ClearPopups();
}

TEST(Blocks, ReadWriteAndOffsets) {
    vqtest::TempDir dir;
    Stream s(dir, bytes0to(64), "rb+");
    char buf[32] = {};
    // Block 2 of size 16 starts at byte 32.
    EXPECT_EQ(VQ_Get_FileBlock(s.f, 2, 16, buf, 16), 1);
    EXPECT_EQ(std::string(buf, 16), bytes0to(48).substr(32));
    // Block 4 would start at 64, exactly the end of the file, so there is nothing to read.
    EXPECT_EQ(VQ_Get_FileBlock(s.f, 4, 16, buf, 16), 0);
    EXPECT_EQ(VQ_Get_FileBlock(s.f, 3, 16, buf, 20), 0);  // only 16 there
    EXPECT_EQ(VQ_Get_FileBlock(s.f, -1, 16, buf, 1), 0);

    EXPECT_EQ(VQ_Put_FileBlock(s.f, 1, 8, "ABCDEFGH", 8), 1);
    // A block size of 0 puts the start at byte 0, so the 17 bytes cover the eight written at 8 to
    // 15 and one old neighbour on each side.
    EXPECT_EQ(VQ_Get_FileBlock(s.f, 0, 0, buf, 17), 1);
    // The literal is split because a hex escape takes every hex digit that follows: "\x07A" would
    // be read as one longer escape.
    EXPECT_EQ(std::string(buf + 7, 10), std::string("\x07" "ABCDEFGH" "\x10"));

    std::fseek(s.f, 4, SEEK_SET);
    char recs[12];
    // The offset counts from the current position: 4 + 8 = 12, where "EFGH" was written. The
    // result is in bytes, not records, and the position returns to 4.
    EXPECT_EQ(VQ_Fread_Offset(recs, 4, 3, s.f, 8), 12);
    EXPECT_EQ(std::string(recs, 12), std::string("EFGH\x10\x11\x12\x13\x14\x15\x16\x17", 12));
    EXPECT_EQ(std::ftell(s.f), 4);
    // Starts at 4 + 54 = 58, where 6 of the 12 bytes remain. A short read returns 0 and leaves the
    // stream at the end of the file instead of going back.
    EXPECT_EQ(VQ_Fread_Offset(recs, 4, 3, s.f, 54), 0);  // runs out after 6 bytes
    EXPECT_EQ(std::ftell(s.f), 64);
}

const char *kItems = "[A]\nPort=1\nName=alpha\n[B]\nPort=2\nEmpty=\nSpeed : 3.5\n";

TEST(ItemFiles, SectionsKeysAndDefaults) {
    vqtest::TempDir dir;
    Stream s(dir, kItems);
    // Position 7 is behind the start of the first "Port=" line, so finding the value 1 shows that
    // the search begins at the top of the file. The position must be 7 again after each call.
    std::fseek(s.f, 7, SEEK_SET);
    char dst[256];
    // A section that is empty or not in the file gives the first match in the whole file. A
    // section that exists is searched from there onward, so "Name=" is not found from "[B]". The
    // separator is part of the key, and a missing key leaves dst alone while an empty value clears
    // it.
    struct { const char *section, *key, *want; } cases[] = {
        {"[B]", "Port=", "2"},  {"[C]", "Port=", "1"},       {"", "Port=", "1"},
        {"[B]", "Name=", "unchanged"}, {"[A]", "Name=", "alpha"},   {"[B]", "Speed : ", "3.5"},
        {"[B]", "Empty=", ""}, {"[B]", "Baud=", "unchanged"},
    };
    for (auto c : cases) {
        std::strcpy(dst, "unchanged");
        EXPECT_STREQ(VQ_GetSectionItem(s.f, c.section, c.key, dst), c.want) << c.section << c.key;
        EXPECT_EQ(std::ftell(s.f), 7);
    }
    EXPECT_EQ(VQ_GetSectionItem_long(s.f, "[B]", "Port=", -1), 2);
    EXPECT_EQ(VQ_GetSectionItem_long(s.f, "[B]", "Baud=", 9600), 9600);
    // For numbers an item without a value counts as missing and gives the default.
    EXPECT_EQ(VQ_GetSectionItem_long(s.f, "[B]", "Empty=", 7), 7);
    EXPECT_DOUBLE_EQ(VQ_GetSectionItem_double(s.f, "[B]", "Speed : ", 0), 3.5);
    EXPECT_DOUBLE_EQ(VQ_GetSectionItem_double(s.f, "[B]", "Gain=", 1.25), 1.25);
    EXPECT_EQ(VQ_GetStringItem_long(s.f, "Port=", 0), 1);
    EXPECT_DOUBLE_EQ(VQ_GetStringItem_double(s.f, "Speed : ", 0), 3.5);
    std::strcpy(dst, "x");
    EXPECT_STREQ(VQ_GetStringItem(s.f, "Name=", dst), "alpha");
    EXPECT_EQ(std::ftell(s.f), 7);
}

TEST(ItemFiles, CaptureBetweenMarkers) {
    vqtest::TempDir dir;
    Stream s(dir, "xx<a>hi</a>yy<a>no end");
    char dst[32];
    // The captured text includes both markers, and the stream stops just behind the end marker.
    EXPECT_EQ(VQ_Capture_String_from_fp(s.f, "<a>", "</a>", dst, sizeof dst), 1);
    EXPECT_STREQ(dst, "<a>hi</a>");
    EXPECT_EQ(std::fgetc(s.f), 'y');

    std::rewind(s.f);
    // A size of 5 holds four characters and the terminator. The text is cut, but the stream still
    // moves past the whole match to byte 11.
    EXPECT_EQ(VQ_Capture_String_from_fp(s.f, "<a>", "</a>", dst, 5), 1);
    EXPECT_STREQ(dst, "<a>h");
    EXPECT_EQ(std::ftell(s.f), 11);

    // From the current position: the next start has no end behind it.
    EXPECT_EQ(VQ_Capture_String_from_fp(s.f, "<a>", "</a>", dst, sizeof dst), 0);
    EXPECT_STREQ(dst, "");
    EXPECT_EQ(std::ftell(s.f), 16);  // just behind the start text
    std::strcpy(dst, "x");
    // When even the start text is missing, dst is emptied and the position does not move.
    EXPECT_EQ(VQ_Capture_String_from_fp(s.f, "<b>", "</b>", dst, sizeof dst), 0);
    EXPECT_STREQ(dst, "");
    EXPECT_EQ(std::ftell(s.f), 16);
}

TEST(Descriptors, SavedTableReadsBack) {
    int port = 3, missing = 11;
    double gain = 3.14159265, speed = -2.5e-7;
    char name[64] = "field one";
    short other = 5;
    VQ_INIDE table[6];
    // The last argument is the type: 3 for an int, 6 for a double, 7 for a character buffer. The
    // table refers to the variables themselves, so they must outlive it, and loading writes
    // straight into them.
    VQ_Proc_INIDESetting(table, 0, &port, "Port=", 3);
    VQ_Proc_INIDESetting(table, 1, &gain, "Gain=", 6);
    VQ_Proc_INIDESetting(table, 2, name, "Name : ", 7);
    VQ_Proc_INIDESetting(table, 3, &speed, "Speed=", 6);
    VQ_Proc_INIDESetting(table, 4, &other, "Other=", 4);  // not a saved type
    VQ_Proc_INIDESetting(table, 5, &missing, "AVeryLongKeyThatRunsPastTheFiftyOneBytesOfAKeyTextXYZ=", 3);
    // A longer key is cut to 51 characters, leaving the last byte for the terminator.
    EXPECT_EQ(std::strlen(table[5].key), 51u);

    vqtest::TempDir dir;
    std::string p = dir.file("items.txt");
    FILE *out = std::fopen(p.c_str(), "w");
    VQ_Proc_in_Save_INI(out, table, 5);  // the last entry stays unsaved
    std::fclose(out);
    // Doubles are written with six significant digits, so 3.14159265 comes back below as 3.14159.
    // The entry of type 4 writes no line.
    EXPECT_EQ(vqtest::readFile(p), "Port=3\nGain=3.14159\nName : field one\nSpeed=-2.5e-07\n");

    // Clears the variables so that the values checked below can only come from the file.
    port = 0, gain = 0, speed = 0, missing = 12;
    std::strcpy(name, "");
    FILE *in = std::fopen(p.c_str(), "r");
    VQ_Proc_in_Open_INI(in, table, 6);
    std::fclose(in);
    EXPECT_EQ(port, 3);
    EXPECT_DOUBLE_EQ(gain, 3.14159);
    EXPECT_STREQ(name, "field one");
    EXPECT_DOUBLE_EQ(speed, -2.5e-7);
    EXPECT_EQ(other, 5);
    EXPECT_EQ(missing, 12);  // no item: the variable keeps its value

    // An int item written as a fraction is truncated toward zero.
    Stream s(dir, "Port=-7.9\n");
    VQ_Proc_in_Open_INI(s.f, table, 1);
    EXPECT_EQ(port, -7);
}

TEST(Memory, TypedAllocations) {
    // Element sizes for the type codes 1 to 10, looked up with type - 1.
    const size_t sizes[] = {1, 1, 2, 4, sizeof(long), 2, 4, sizeof(unsigned long), 4, 8};
    for (int type = 1; type <= 10; ++type) {
        // A pointer that is neither null nor usable, so the call must overwrite it.
        void *block = reinterpret_cast<void *>(1);
        void *got = VQProc_AllocMem(&block, 5, type);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got, block);
        EXPECT_GE(malloc_usable_size(block), 5 * sizes[type - 1]) << "type " << type;
        // Each block must arrive filled with zeros over its whole length.
        EXPECT_EQ(std::string(static_cast<char *>(block), 5 * sizes[type - 1]),
                  std::string(5 * sizes[type - 1], '\0'));
        VQProc_FreeMem(block);
    }
    VQ_Free_and_NULL(nullptr);
    VQProc_FreeMem(nullptr);

    // The pointer to store the result in may be null, since the matrix is also returned. Each of
    // the 3 rows needs 4 doubles, 32 bytes.
    double **m = static_cast<double **>(VQProc_AllocMem2D(nullptr, 3, 4, 10));
    for (int r = 0; r < 3; ++r) {
        EXPECT_GE(malloc_usable_size(m[r]), 32u);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m[r][c], 0.0);
        for (int c = 0; c < 4; ++c) m[r][c] = r * 10 + c;  // rows do not overlap
    }
    EXPECT_EQ(m[0][3] + m[1][0] + m[2][3], 3 + 10 + 23);
    VQProc_FreeMem2D(m, 3);
    VQProc_FreeMem2D(nullptr, 3);
}

TEST(MemoryDeathTest, UnknownTypeOrNoMemoryEndsWithFailure) {
    // This style starts the test program anew for each child instead of going on from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A regular expression matched against the child's error output, so the bar is escaped to be
    // taken literally.
    const char *message = "popup<Error\\|Memory not allocated!\nProgram will exit>";
    // Type 11 is one past the last known code. The later cases use a type below the first one and
    // a negative count, and all must end in the same popup and exit code 1.
    EXPECT_EXIT(
        {
            fataltest::echoPopups();
            void *p;
            VQProc_AllocMem(&p, 4, 11);
        },
        testing::ExitedWithCode(1), message);
    EXPECT_EXIT(
        {
            fataltest::echoPopups();
            VQProc_AllocMem2D(nullptr, 2, 2, 0);
        },
        testing::ExitedWithCode(1), message);
    EXPECT_EXIT(
        {
            fataltest::echoPopups();
            void *p;
            VQProc_AllocMem(&p, -1, 10);
        },
        testing::ExitedWithCode(1), message);
}

// A string the library or the engine builds cannot be had: the library takes
// its fatal path and the engine returns its code, and neither lets an
// exception reach the caller (which would end in terminate()).
TEST(MemoryDeathTest, NoExceptionLeavesAnExportedFunction) {
#ifdef FATALTEST_ASAN
    GTEST_SKIP() << "the address sanitizer's operator new ends the process instead of throwing";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fataltest::prepare();
    const char *message = "popup<Error\\|Memory not allocated!\nProgram will exit>";
    EXPECT_EXIT(
        {
            std::string quotes(64u << 20, '"');  // six times as long as entities
            fataltest::echoPopupsAndLimitMemory();
            char out[64];
            VQPHP_htmlentities(0, quotes.c_str(), out);
        },
        testing::ExitedWithCode(EXIT_FAILURE), message);
    // The engine returns instead of exiting, so the child turns the expected code into exit status
    // 3 and anything else into 4.
    EXPECT_EXIT(
        {
            std::string dir(200u << 20, 'a');  // the path is built of copies
            fataltest::echoPopupsAndLimitMemory();
            char out[MAX_PATHNAME_LEN];
            std::exit(MakePathname(dir.c_str(), "x", out) == UTIL_OutOfMemory ? 3 : 4);
        },
        testing::ExitedWithCode(3), "");
}

// The automatic-start value lives in a temporary configuration directory.
class AutoRun : public testing::Test {
protected:
    void SetUp() override {
        const char *old = std::getenv("XDG_CONFIG_DIRS");
        saved_ = old ? old : "";
        // Tells a variable that was set but empty from one that was not set, so that teardown can
        // restore either state.
        hadOld_ = old != nullptr;
        setenv("XDG_CONFIG_DIRS", (dir_.path() + ":/etc/xdg").c_str(), 1);
        char bin[MAX_PATHNAME_LEN];
        // The entries start programs from this directory, so the expected Exec lines begin with
        // it.
        GetProjectDir(bin);
        binDir_ = bin;
    }
    void TearDown() override {
        if (hadOld_) setenv("XDG_CONFIG_DIRS", saved_.c_str(), 1);
        else unsetenv("XDG_CONFIG_DIRS");
    }
    std::string entry(const std::string &name) { return dir_.path() + "/autostart/" + name + ".desktop"; }

    vqtest::TempDir dir_;
    std::string binDir_;
    std::string saved_;
    bool hadOld_ = false;
};

TEST_F(AutoRun, EntryWrittenReadBackAndDeleted) {
    // Any of these characters would make the writer quote or escape the program path, and the
    // literal text expected below would no longer match.
    ASSERT_EQ(binDir_.find_first_of(" \"'\\$`%"), std::string::npos) << "test needs a plain path";
    VQ_SetReg_AutoRun("Vantor", "vantor", "--port \"COM 1\" 100% a\\\"b", 1);
    ASSERT_TRUE(fs::exists(entry("Vantor")));
    // A percent sign is doubled because a single one starts a field code. The argument a\"b means
    // a"b; it is quoted with a backslash before the inner quote, and that backslash is doubled
    // again by the file's own string escapes.
    EXPECT_EQ(vqtest::readFile(entry("Vantor")),
              "[Desktop Entry]\nType=Application\nName=Vantor\nExec=" + binDir_ +
                  "/vantor --port \"COM 1\" 100%% \"a\\\\\"b\"\nTerminal=false\n");
    EXPECT_EQ(fs::status(entry("Vantor")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);

    VQ_SetReg_AutoRun("Vantor", "vantor2", "", 1);  // replaced whole
    EXPECT_NE(vqtest::readFile(entry("Vantor")).find("Exec=" + binDir_ + "/vantor2\n"), std::string::npos);
    // One file in the directory shows that replacing the entry leaves no second or temporary file
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path() + "/autostart"), fs::directory_iterator()), 1);

    VQ_SetReg_AutoRun("Vantor", "", "", 0);
    EXPECT_FALSE(fs::exists(entry("Vantor")));
    VQ_SetReg_AutoRun("Vantor", "", "", 0);  // nothing left to delete
}

// The words of a desktop entry's Exec value: the string escapes first, then
// double quotes group and a backslash in them escapes " ` $ and itself.
std::vector<std::string> execWords(const std::string &value) {
    std::string line;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char c = value[++i];
            // Letters other than s, n, t and r stand for themselves, which turns a doubled
            // backslash into one.
            line += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        } else {
            line += value[i];
        }
    }
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted && c == '\\' && i + 1 < line.size() && std::strchr("\"`$\\", line[i + 1])) {
            word += line[++i];
        } else if (c == '"') {
            quoted = !quoted;
            // An opening quote already begins a word, so an empty pair of quotes yields an empty
            // word instead of nothing.
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c == '%' && i + 1 < line.size() && line[i + 1] == '%' ? line[++i] : c;
            inWord = true;
        }
    }
    // The last word has no space behind it to end it.
    if (inWord) words.push_back(word);
    return words;
}

// Whatever the program's path holds, it stays the one first word of the
// command, and the arguments stay arguments.
TEST_F(AutoRun, ProgramPathStaysOneWord) {
    // The names hold quotes with spaces, a backslash at the end, backslashes before a quote, and
    // the characters that a shell or a field code would expand.
    for (std::string program : {"inst\" --evil \"z/vantor", "vantor\\", "a b\\\\\"c\\d", "100% $HOME `x`"}) {
        VQ_SetReg_AutoRun("Vantor", program.c_str(), "--port 1", 1);
        std::string text = vqtest::readFile(entry("Vantor"));
        size_t at = text.find("\nExec=");
        ASSERT_NE(at, std::string::npos) << program;
        // Skips the six characters of "\nExec=", so that the value runs from here to the next
        // newline.
        at += 6;
        std::vector<std::string> want = {binDir_ + "/" + program, "--port", "1"};
        EXPECT_EQ(execWords(text.substr(at, text.find('\n', at) - at)), want) << program;
    }
}

TEST_F(AutoRun, KoreanNameAndTextBecomeUtf8) {
    std::string name = cp949("노드콘솔");
    VQ_SetReg_AutoRun(name.c_str(), "vantor", cp949("관제").c_str(), 1);
    // The name went in as code page 949, but the file is looked up, and its text compared, in
    // UTF-8.
    std::string text = vqtest::readFile(entry("노드콘솔"));
    EXPECT_NE(text.find("Name=노드콘솔\n"), std::string::npos);
    EXPECT_NE(text.find("/vantor 관제\n"), std::string::npos);
}

TEST_F(AutoRun, NamesThatLeaveTheDirectoryOrBreakTheFileAreRefused) {
    for (const char *bad : {"../escape", "a/b", "a\\b", "two\nlines", "tab\there", ""}) {
        VQ_SetReg_AutoRun(bad, "vantor", "", 1);
    }
    VQ_SetReg_AutoRun(std::string(100, 'n').c_str(), "vantor", "", 1);  // over 99 bytes
    VQ_SetReg_AutoRun("Long", "vantor", std::string(300, 'x').c_str(), 1);  // over 259 bytes
    // "../escape" taken from the autostart directory would end up here, one level higher.
    EXPECT_FALSE(fs::exists(dir_.path() + "/escape.desktop"));
    EXPECT_FALSE(fs::exists(dir_.path() + "/autostart")) << "nothing is written";

    HKEY key;
    // The key is found in any letter case and with either slash.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software/microsoft/windows/currentversion/RUN", 0,
                            KEY_ALL_ACCESS, &key), REG_NoError);
    const unsigned char bell[] = "\"/bin/true\" \a";
    // The control character at the end makes the value invalid. The length leaves out the
    // terminator. The next call fails for its type, 7, and since neither stored anything, the
    // delete finds no value.
    EXPECT_EQ(RegSetValueExA(key, "Bell", 0, REG_SZ, bell, sizeof bell - 1), REG_BadParameter);
    EXPECT_EQ(RegSetValueExA(key, "Bell", 0, 7, bell, 4), REG_BadParameter);
    EXPECT_EQ(RegDeleteValueA(key, "Bell"), REG_NotFound);
    EXPECT_EQ(RegCloseKey(key), REG_NoError);
    // A closed key is no longer a valid handle.
    EXPECT_EQ(RegCloseKey(key), REG_BadParameter);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Other", 0, KEY_ALL_ACCESS, &key), REG_NotFound);
}

TEST_F(AutoRun, WithoutRightsNothingIsWrittenOrDeleted) {
    // The configuration directory cannot be made: a file stands in its way.
    std::string blocked = dir_.write("plainfile", "x");
    setenv("XDG_CONFIG_DIRS", blocked.c_str(), 1);
    VQ_SetReg_AutoRun("Vantor", "vantor", "", 1);
    EXPECT_EQ(vqtest::readFile(blocked), "x");
    HKEY key;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                            KEY_SET_VALUE, &key), REG_AccessDenied);

    // An entry that a user without write rights may not remove.
    setenv("XDG_CONFIG_DIRS", dir_.path().c_str(), 1);
    VQ_SetReg_AutoRun("Vantor", "vantor", "", 1);
    ASSERT_TRUE(fs::exists(entry("Vantor")));
    // Root is not held back by permission bits, so as root the check runs in a child that has
    // given up its rights.
    if (geteuid() == 0) {
        // Other users may enter and read the directory but not write to it, so the child fails for
        // lack of write rights and not because it cannot reach the entry.
        chmod(dir_.path().c_str(), 0755);
        pid_t pid = fork();
        if (pid == 0) {
            // The group must change first: after setuid the process no longer has the right to
            // change it. Exit code 2 marks a failed change, so it cannot pass for a refusal.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            VQ_SetReg_AutoRun("Vantor", "vantor", "", 0);
            VQ_SetReg_AutoRun("Other", "vantor", "", 1);
            HKEY k;
            // _exit ends the child without running the parent's exit handlers or the rest of the
            // tests. Only a denied open gives 0.
            _exit(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                0, KEY_ALL_ACCESS, &k) == REG_AccessDenied ? 0 : 1);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
        // Deleting a file needs write rights on its directory, not on the file. They are given
        // back afterwards so that the directory can be cleaned up.
        chmod((dir_.path() + "/autostart").c_str(), 0555);
        VQ_SetReg_AutoRun("Vantor", "vantor", "", 0);
        VQ_SetReg_AutoRun("Other", "vantor", "", 1);
        chmod((dir_.path() + "/autostart").c_str(), 0755);
    }
    EXPECT_TRUE(fs::exists(entry("Vantor")));
    EXPECT_FALSE(fs::exists(entry("Other")));
}

TEST(DebugMarker, FileNamedByTimeAndValue) {
    vqtest::TempDir dir;
    fs::path old = fs::current_path();
    // The marker file is written to the current directory, so the test moves into its own and
    // returns before that is removed.
    fs::current_path(dir.path());
    std::time_t before = std::time(nullptr);
    VQProc_SaveDebugFlagFile(12.5);
    std::time_t after = std::time(nullptr);
    fs::current_path(old);

    std::vector<std::string> names;
    for (auto &e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    ASSERT_EQ(names.size(), 1u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(names[0], m, std::regex(R"((\d{8}_\d{6})_Debug_pos_12\.5\.txt)")))
        << names[0];
    bool inTime = false;
    // The clock may pass a second during the call, so a stamp from any second between the two
    // readings is accepted.
    for (std::time_t t = before; t <= after; ++t) {
        char stamp[32];
        std::tm local;
        localtime_r(&t, &local);
        std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
        inTime = inTime || m[1] == stamp;
    }
    EXPECT_TRUE(inTime) << names[0];
    EXPECT_EQ(vqtest::readFile(dir.file(names[0])), "12.5\n");
}

}  // namespace
