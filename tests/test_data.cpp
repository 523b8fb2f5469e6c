// Column data sets: descriptors, allocation, release and raw files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "VQManip.h"
#include "rte_test.h"
#include "fatal_testutil.hpp"
#include "testutil.hpp"

namespace {

TEST(Data, DescriptorSizesFollowTheTypeCode) {
    struct {
        int type, size;
    } cases[] = {{1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 4}, {8, 4}, {6, 8}, {7, -5}, {0, -5}, {99, -5}};
    for (auto &c : cases) {
        VQ_DATA_IFC table[2] = {};
        // A marker no type code yields: types 7, 0 and 99 leave the size as it was, though the
        // type itself is recorded even then.
        table[1].size = -5;
        void *var = nullptr;
        VQ_Proc_DataDESetting(table, 1, &var, c.type);
        EXPECT_EQ(table[1].size, c.size) << "type " << c.type;
        EXPECT_EQ(table[1].type, c.type);
        // The descriptor keeps the address of the caller's pointer, not its value, so a later
        // allocation through the table reaches the caller's own variable.
        EXPECT_EQ(table[1].array, &var);
    }
}

TEST(Data, ColumnsAreSavedOneAfterAnotherAndReadBack) {
    vqtest::TempDir dir;
    std::string path = dir.file("cols.bin");
    int *ints = nullptr;
    double *dbls = nullptr;
    VQ_DATA_IFC table[2];
    VQ_Proc_DataDESetting(table, 0, reinterpret_cast<void **>(&ints), 3);
    VQ_Proc_DataDESetting(table, 1, reinterpret_cast<void **>(&dbls), 6);
    int allocated = 0;
    // Gives every column 3 zeroed rows and returns the number of columns. The null argument means
    // no clean-up function.
    EXPECT_EQ(VQ_Data_IFC_IsAllocError_then_stop(table, 2, 3, nullptr), 2);
    // The caller keeps this flag; the allocation does not receive it, and the release below acts
    // only when it is set.
    allocated = 1;
    ASSERT_NE(ints, nullptr);
    EXPECT_EQ(ints[2], 0);
    EXPECT_EQ(dbls[2], 0.0);
    for (int i = 0; i < 3; ++i) {
        // The four bytes of the first value differ, so the byte order in the file can be seen.
        ints[i] = 0x01020304 * (i + 1);
        dbls[i] = 0.5 + i;
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    EXPECT_EQ(VQ_Data_IFC_fwrite_in_Save_Data(table, 2, 3, f), 2);
    std::fclose(f);
    std::string bytes = vqtest::readFile(path);
    // Three ints take 12 bytes and three doubles 24, so the second column starts at offset 12.
    ASSERT_EQ(bytes.size(), 36u);
    EXPECT_EQ(bytes.substr(0, 4), "\x04\x03\x02\x01");
    double first;
    // Copied out because offset 12 in a string need not be aligned for a double.
    std::memcpy(&first, bytes.data() + 12, 8);
    EXPECT_EQ(first, 0.5);

    VQ_Data_IFC_Free_Data(&allocated, table, 2);
    EXPECT_EQ(allocated, 0);
    VQ_Data_IFC_Free_Data(&allocated, table, 2);  // flag 0: nothing, no double free
    // The descriptors survive the release, so the same table can allocate again without being set
    // up anew.
    VQ_Data_IFC_IsAllocError_then_stop(table, 2, 3, nullptr);
    allocated = 1;
    f = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(VQ_Data_IFC_fread_in_Open_Data(table, 2, 3, f), 2);
    std::fclose(f);
    EXPECT_EQ(ints[1], 0x01020304 * 2);
    EXPECT_EQ(dbls[2], 2.5);
    VQ_Data_IFC_Free_Data(&allocated, table, 2);
}

TEST(Data, ShortFilesAndZeroRows) {
    vqtest::TempDir dir;
    // The length is given because the text contains zero bytes, at which it would otherwise end.
    std::string path = dir.write("short.bin", std::string("\x01\x00\x00\x00", 4));
    int *col = nullptr;
    VQ_DATA_IFC table[1];
    VQ_Proc_DataDESetting(table, 0, reinterpret_cast<void **>(&col), 3);
    VQ_Data_IFC_IsAllocError_then_stop(table, 1, 3, nullptr);
    col[1] = col[2] = 9;
    FILE *f = std::fopen(path.c_str(), "rb");
    // The result counts columns, not rows: it is 1 although the file held only one of three rows.
    // The rows not read keep their 9.
    EXPECT_EQ(VQ_Data_IFC_fread_in_Open_Data(table, 1, 3, f), 1);
    std::fclose(f);
    EXPECT_EQ(col[0], 1);
    EXPECT_EQ(col[2], 9);
    // This release takes no flag, so the caller must know that the columns are allocated.
    VQ_IFC_Free_and_NULL(table, 1);

    int allocated = 0;
    // Zero rows are not taken for an allocation failure, and the empty column can be saved, read
    // and released like any other.
    EXPECT_EQ(VQ_Data_IFC_IsAllocError_then_stop(table, 1, 0, nullptr), 1);
    allocated = 1;
    std::string empty = dir.file("empty.bin");
    f = std::fopen(empty.c_str(), "wb");
    EXPECT_EQ(VQ_Data_IFC_fwrite_in_Save_Data(table, 1, 0, f), 1);
    std::fclose(f);
    EXPECT_EQ(vqtest::readFile(empty), "");
    f = std::fopen(empty.c_str(), "rb");
    EXPECT_EQ(VQ_Data_IFC_fread_in_Open_Data(table, 1, 0, f), 1);
    std::fclose(f);
    VQ_Data_IFC_Free_Data(&allocated, table, 1);
}

// Writes to the error output so that its place before the message can be checked.
void cleanup() { fprintf(stderr, "cleanup<>"); }

// The second column asks for 4 GiB under a 512 MiB limit.
void allocateTooMuch() {
    fataltest::echoPopupsAndLimitMemory();
    static double *small, *huge;
    VQ_DATA_IFC table[2];
    VQ_Proc_DataDESetting(table, 0, reinterpret_cast<void **>(&small), 6);
    VQ_Proc_DataDESetting(table, 1, reinterpret_cast<void **>(&huge), 6);
    // 1048576 bytes times 4096 rows is 4294967296, which a 32-bit product would wrap to 0; the
    // size has to be worked out in a wider type for the failure to occur. The first column needs
    // only 32 KiB.
    table[1].size = 1 << 20;
    VQ_Data_IFC_IsAllocError_then_stop(table, 2, 4096, cleanup);
}

TEST(DataDeathTest, AllocationFailureRunsTheCleanUpAndFails) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fataltest::prepare();
    // The two texts adjoin in the pattern, which fixes the order: clean-up first, then the
    // message, then the exit.
    EXPECT_EXIT(allocateTooMuch(), testing::ExitedWithCode(1),
                "cleanup<>popup<Memory Allocation Error\\|Memory not allocated!\nProgram will exit>");
}

}  // namespace
