// The integer list object.
#include <sys/resource.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "VQManip.h"
#include "rte_test.h"
#include "fatal_testutil.hpp"
#include "testutil.hpp"

namespace {

std::vector<int> entries(const VQIntObj &o, int n) { return std::vector<int>(o.items, o.items + n); }

struct List {
    VQIntObj o;
    explicit List(int capacity, std::vector<int> values = {}) {
        VQIntObj_Initialize2(&o, capacity);
        for (int v : values) o.AddItem(&o, v);
    }
    ~List() { VQIntObj_Finish(&o); }
};

TEST(IntObj, InitialiseGivesZeroedStorageWithScratchEntry) {
    List l(200);
    EXPECT_EQ(l.o.capacity, 200);
    EXPECT_EQ(l.o.count, 0);
    EXPECT_EQ(l.o.language, VQ_LANGUAGE_ENGLISH);
    EXPECT_EQ(entries(l.o, 201), std::vector<int>(201, 0));
}

TEST(IntObj, InitialiseLeavesItemsAlone) {
    VQIntObj o;
    int sentinel[1] = {7};
    o.items = sentinel;
    VQIntObj_Initialize(&o);
    EXPECT_EQ(o.items, sentinel);
    EXPECT_EQ(o.capacity, 0);
    o.Finish(&o);  // holds nothing: changes nothing
    EXPECT_EQ(o.items, sentinel);
}

TEST(IntObj, FullListIgnoresAddWithoutMessage) {
    HL_ClearPopups();
    List l(3, {1, 2, 3});
    l.o.AddItem(&l.o, 4);
    EXPECT_EQ(l.o.count, 3);
    EXPECT_EQ(entries(l.o, 4), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(HL_PopupCount(), 0);
}

TEST(IntObj, FindIndexLooksBelowCountOnly) {
    List l(5, {5, 6, 5, 7});
    EXPECT_EQ(l.o.FindIndex(&l.o, 5), 0);
    EXPECT_EQ(l.o.FindIndex(&l.o, 7), 3);
    l.o.DeleteItem(&l.o, 3);  // 7 stays behind the end
    EXPECT_EQ(l.o.FindIndex(&l.o, 7), -1);
    l.o.SwapItem(&l.o, 0, 1);  // scratch entry now holds 5... and 6 in place 0
    l.o.items[5] = 99;
    EXPECT_EQ(l.o.FindIndex(&l.o, 99), -1);
    List empty(3);
    EXPECT_EQ(empty.o.FindIndex(&empty.o, 0), -1);
}

TEST(IntObj, DeleteItemShiftsDownAndKeepsTheOldTail) {
    List l(4, {5, 6, 7});
    l.o.DeleteItem(&l.o, 0);
    EXPECT_EQ(l.o.count, 2);
    EXPECT_EQ(entries(l.o, 3), (std::vector<int>{6, 7, 7}));
    for (int bad : {-1, 2, 100}) {
        l.o.DeleteItem(&l.o, bad);
        EXPECT_EQ(l.o.count, 2) << "index " << bad;
    }
    List empty(2);
    empty.o.DeleteItem(&empty.o, 0);
    EXPECT_EQ(empty.o.count, 0);
}

TEST(IntObj, SwapGoesThroughTheScratchEntry) {
    List l(4, {5, 6, 7});
    l.o.SwapItem(&l.o, 0, 2);
    EXPECT_EQ(entries(l.o, 5), (std::vector<int>{7, 6, 5, 0, 5}));
}

TEST(IntObj, SwapUsesTheCopyItemSlot) {
    // Operations call each other through the record's slots.
    static int copies;
    copies = 0;
    List l(3, {1, 2});
    auto original = l.o.CopyItem;
    static void (*chain)(VQIntObj *, int, int);
    chain = original;
    l.o.CopyItem = [](VQIntObj *o, int d, int s) { ++copies; chain(o, d, s); };
    l.o.SwapItem(&l.o, 0, 1);
    EXPECT_EQ(copies, 3);
    l.o.CopyItem = original;
}

TEST(IntObj, ResetZeroesEveryEntryButKeepsCount) {
    List l(3, {5, 6, 7});
    l.o.SwapItem(&l.o, 0, 1);
    l.o.Reset(&l.o);
    EXPECT_EQ(l.o.count, 3);
    EXPECT_EQ(entries(l.o, 4), (std::vector<int>{0, 0, 0, 0}));
    l.o.items[1] = 9;
    l.o.ResetItem(&l.o, 4);  // beyond the scratch entry: nothing
    l.o.ResetItem(&l.o, 1);
    EXPECT_EQ(l.o.items[1], 0);
}

TEST(IntObj, CopyNeedsRoomForTheSourceCount) {
    List src(5, {1, 2, 3});
    src.o.language = VQ_LANGUAGE_KOREAN;
    List small(2, {8});
    EXPECT_EQ(small.o.Copy(&small.o, &src.o), 0);
    EXPECT_EQ(small.o.count, 1);
    EXPECT_EQ(entries(small.o, 3), (std::vector<int>{8, 0, 0}));
    EXPECT_EQ(small.o.language, VQ_LANGUAGE_ENGLISH);

    List fit(3, {9, 9, 9});
    fit.o.items[3] = 4;
    EXPECT_EQ(fit.o.Copy(&fit.o, &src.o), 1);
    EXPECT_EQ(fit.o.count, 3);
    EXPECT_EQ(fit.o.capacity, 3);
    EXPECT_EQ(fit.o.language, VQ_LANGUAGE_KOREAN);
    EXPECT_EQ(entries(fit.o, 4), (std::vector<int>{1, 2, 3, 4}));
}

TEST(IntObj, FinishTwiceAndReinit) {
    VQIntObj o;
    VQIntObj_Initialize2(&o, 4);
    o.AddItem(&o, 1);
    o.Init(&o, 10);  // re-size: contents are lost
    EXPECT_EQ(o.capacity, 10);
    EXPECT_EQ(o.count, 0);
    VQIntObj_Finish(&o);
    EXPECT_EQ(o.items, nullptr);
    EXPECT_EQ(o.capacity, 0);
    VQIntObj_Finish(&o);
    EXPECT_EQ(o.capacity, 0);
}

void failAllocation(int language) {
    fataltest::echoPopupsAndLimitMemory();
    VQIntObj o;
    VQIntObj_Initialize(&o);
    o.language = language;
    o.Init(&o, 400000000);
}

TEST(IntObjDeathTest, AllocationFailureShowsMessageAndEndsWithFailure) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fataltest::prepare();
    EXPECT_EXIT(failAllocation(VQ_LANGUAGE_ENGLISH), testing::ExitedWithCode(1),
                "popup<Error\\|Memory not allocated!\nProgram will exit>");
    // Korean: the CP949 bytes of the title "에러".
    EXPECT_EXIT(failAllocation(VQ_LANGUAGE_KOREAN), testing::ExitedWithCode(1), "popup<\xBF\xA1\xB7\xAF\\|");
    EXPECT_EXIT(failAllocation(5), testing::ExitedWithCode(1), testing::Not(testing::HasSubstr("popup<")));
}

}  // namespace
