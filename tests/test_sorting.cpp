// Index tables and the parallel sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "VQManip.h"
#include "VQ_Sorting_Inner.hpp"

namespace {

// The primary template has no body, so a key type without a specialization below fails at link
// time. The specializations let one templated check drive the three separately named functions.
template <class K>
int indexing(int order, int n, const K *keys, int *index);
template <>
int indexing<double>(int order, int n, const double *keys, int *index) {
    return VQ_Indexing_double(order, n, keys, index);
}
template <>
int indexing<long>(int order, int n, const long *keys, int *index) {
    return VQ_Indexing_long(order, n, keys, index);
}
template <>
int indexing<int>(int order, int n, const int *keys, int *index) {
    return VQ_Indexing_int(order, n, keys, index);
}

// Sorts a copy and requires it to read 0, 1, 2 and so on, which catches duplicates, gaps and
// out-of-range entries alike: {2, 0, 2} sorts to {0, 2, 2} and fails at k = 1. An empty table
// passes.
bool isPermutation(const std::vector<int> &ix) {
    std::vector<int> sorted = ix;
    std::sort(sorted.begin(), sorted.end());
    for (size_t k = 0; k < sorted.size(); ++k)
        if (sorted[k] != static_cast<int>(k)) return false;
    return true;
}

// Walks the keys through the index table and fails only on a strict descent, so ties pass in
// either order. Entries of ix index keys unchecked and must already be in range.
template <class K>
bool ascendingBy(const std::vector<K> &keys, const std::vector<int> &ix) {
    for (size_t k = 1; k < ix.size(); ++k)
        if (keys[ix[k]] < keys[ix[k - 1]]) return false;
    return true;
}

// Inputs that trouble quicksorts: in order, reversed, flat, few values,
// organ pipe, saw tooth, random.
template <class K>
std::vector<std::pair<std::string, std::vector<K>>> shapes(int n) {
    // The fixed seed gives the same keys on each run. The "three values" and "random" shapes draw
    // from this one engine in turn, so an extra draw in between changes the later shape.
    std::mt19937 rng(12345);
    std::vector<std::pair<std::string, std::vector<K>>> out;
    std::vector<K> v(n);
    for (int i = 0; i < n; ++i) v[i] = static_cast<K>(i);
    out.push_back({"sorted", v});
    std::reverse(v.begin(), v.end());
    out.push_back({"reversed", v});
    out.push_back({"equal", std::vector<K>(n, static_cast<K>(7))});
    for (int i = 0; i < n; ++i) v[i] = static_cast<K>(rng() % 3);
    out.push_back({"three values", v});
    // Rises to the middle and falls again: n = 7 gives 0 1 2 3 2 1 0.
    for (int i = 0; i < n; ++i) v[i] = static_cast<K>(std::min(i, n - 1 - i));
    out.push_back({"organ pipe", v});
    for (int i = 0; i < n; ++i) v[i] = static_cast<K>(i % 17);
    out.push_back({"saw tooth", v});
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    for (int i = 0; i < n; ++i) v[i] = static_cast<K>(d(rng));
    // Keep this shape last: WorkStackDepthAndOverflow picks it with back().
    out.push_back({"random", v});
    return out;
}

template <class K>
void checkShapes() {
    for (int n : {1, 2, 7, 8, 9, 100, 5000}) {
        for (auto &[name, keys] : shapes<K>(n)) {
            const std::vector<K> before = keys;
            // Filled with -1, which is no valid index, so an entry the sort never writes fails the
            // permutation check.
            std::vector<int> up(n, -1), down(n, -1);
            ASSERT_EQ(indexing<K>(0, n, keys.data(), up.data()), 1) << name << " n=" << n;
            ASSERT_EQ(indexing<K>(1, n, keys.data(), down.data()), 1) << name << " n=" << n;
            EXPECT_TRUE(isPermutation(up)) << name << " n=" << n;
            EXPECT_TRUE(ascendingBy(keys, up)) << name << " n=" << n;
            // Equal keys must mirror too: if two equal keys come out as {0, 1} ascending, they
            // must come out as {1, 0} descending.
            std::reverse(down.begin(), down.end());
            EXPECT_EQ(down, up) << name << " n=" << n << ": descending is not the exact reverse";
            EXPECT_EQ(keys, before) << name << ": keys were moved";
        }
    }
}

TEST(Indexing, EveryShapeAndSizeForEachKeyType) {
    checkShapes<double>();
    checkShapes<long>();
    checkShapes<int>();
}

TEST(Indexing, SmallTablesAndOrderFlag) {
    const double keys[] = {3.0, 1.0, 2.0};
    int ix[3];
    EXPECT_EQ(VQ_Indexing_double(0, 3, keys, ix), 1);
    // Entry k holds the position of the k-th smallest key: 1.0 sits at 1, 2.0 at 2 and 3.0 at 0.
    EXPECT_EQ(std::vector<int>(ix, ix + 3), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(VQ_Indexing_double(1, 3, keys, ix), 1);
    EXPECT_EQ(std::vector<int>(ix, ix + 3), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(VQ_Indexing_double(2, 3, keys, ix), 1);  // only 1 means descending
    EXPECT_EQ(std::vector<int>(ix, ix + 3), (std::vector<int>{1, 2, 0}));

    // The odd starting value shows that a table of one entry is still written.
    int one = -5;
    EXPECT_EQ(VQ_Indexing_int(1, 1, std::vector<int>{9}.data(), &one), 1);
    EXPECT_EQ(one, 0);
    // A count of zero or below returns 0 and must leave the index table unwritten.
    int untouched[2] = {42, 43};
    EXPECT_EQ(VQ_Indexing_int(0, 0, std::vector<int>{1, 2}.data(), untouched), 0);
    EXPECT_EQ(VQ_Indexing_long(0, -3, std::vector<long>{1, 2}.data(), untouched), 0);
    EXPECT_EQ(untouched[0], 42);
    EXPECT_EQ(untouched[1], 43);
}

TEST(Indexing, LongKeysUseTheWholeLong) {
    // The low 32 bits of both 1L << 40 and its negative are zero, so a sort that narrowed keys to
    // int would see them as equal and place 5 last.
    const long keys[] = {1L << 40, 5, -(1L << 40), (1L << 40) + 1};
    int ix[4];
    ASSERT_EQ(VQ_Indexing_long(0, 4, keys, ix), 1);
    EXPECT_EQ(std::vector<int>(ix, ix + 4), (std::vector<int>{2, 1, 0, 3}));
}

TEST(Indexing, LargeRandomInput) {
    const int n = 300000;
    std::mt19937_64 rng(7);
    std::normal_distribution<double> d;
    std::vector<double> keys(n);
    for (double &k : keys) k = d(rng);
    std::vector<int> ix(n);
    ASSERT_EQ(VQ_Indexing_double(0, n, keys.data(), ix.data()), 1);
    EXPECT_TRUE(isPermutation(ix));
    EXPECT_TRUE(ascendingBy(keys, ix));
}

TEST(Indexing, NotANumberKeysStillGiveAPermutation) {
    std::vector<double> keys(200);
    // NaN compares false with everything, so no ascending order is defined here and only the
    // permutation is checked.
    for (size_t i = 0; i < keys.size(); ++i) keys[i] = i % 5 == 0 ? std::nan("") : double(i % 13);
    std::vector<int> ix(keys.size());
    EXPECT_EQ(VQ_Indexing_double(0, int(keys.size()), keys.data(), ix.data()), 1);
    EXPECT_TRUE(isPermutation(ix));
}

// The work stack: the smaller part goes first, so a stack of two entries per
// halving is always enough; a stack too small gives 0 and still a permutation.
TEST(Indexing, WorkStackDepthAndOverflow) {
    const int n = 100000;
    // For n = 100000, log2 is about 16.6, rounded up to 17, which gives 34 entries. The array
    // passed is one longer than the size stated, as in the other direct calls below.
    const int enough = 2 * static_cast<int>(std::ceil(std::log2(n)));
    for (auto &[name, keys] : shapes<double>(n)) {
        std::vector<int> stack(enough + 1), ix(n);
        EXPECT_EQ(VQ_InnerIndexTable(0, n, keys.data(), ix.data(), stack.data(), enough), 1) << name;
        EXPECT_TRUE(ascendingBy(keys, ix)) << name;
    }
    // The auto copies the keys out of the temporary list, so they outlive it.
    auto keys = shapes<double>(1000).back().second;  // random
    int stack[3];
    std::vector<int> ix(keys.size(), -1);
    EXPECT_EQ(VQ_InnerIndexTable(1, int(keys.size()), keys.data(), ix.data(), stack, 2), 0);
    EXPECT_TRUE(isPermutation(ix));
    EXPECT_FALSE(ascendingBy(keys, ix));
}

// A key that counts the comparisons made of it.
struct Counted {
    double v;
    // One counter shared by all keys, so it has to be reset before each measured sort.
    static inline long compares = 0;
    bool operator<(const Counted &o) const { return ++compares, v < o.v; }
    bool operator>(const Counted &o) const { return ++compares, v > o.v; }
};

// No input shape makes the sort quadratic: reversed input, the classic
// victim of a badly placed median, stays within a few n log n comparisons.
TEST(Indexing, ComparisonsStayNearNLogN) {
    const int n = 100000;
    // About 6.6 million comparisons for this n, whereas n squared is 10 billion.
    const double budget = 4.0 * n * std::log2(n);
    for (auto &[name, keys] : shapes<double>(n)) {
        std::vector<Counted> counted(n);
        for (int i = 0; i < n; ++i) counted[i].v = keys[i];
        std::vector<int> stack(51), ix(n);
        // Without this reset, counts from earlier shapes would add up against the budget of a
        // single one.
        Counted::compares = 0;
        ASSERT_EQ(VQ_InnerIndexTable(0, n, counted.data(), ix.data(), stack.data(), 50), 1) << name;
        EXPECT_LT(Counted::compares, budget) << name;
    }
}

TEST(SortArrays, DoubleArraysFollowTheFirst) {
    // The first array supplies the keys and the second is rearranged with it. The second call
    // starts from the ascending result of the first.
    double times[] = {3, 1, 2}, values[] = {30, 10, 20};
    EXPECT_EQ(VQ_Sort_doubleArray(0, 2, 3, times, values), 0);
    EXPECT_EQ(std::vector<double>(times, times + 3), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(std::vector<double>(values, values + 3), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(VQ_Sort_doubleArray(1, 2, 3, times, values), 0);
    EXPECT_EQ(std::vector<double>(times, times + 3), (std::vector<double>{3, 2, 1}));
    EXPECT_EQ(std::vector<double>(values, values + 3), (std::vector<double>{30, 20, 10}));
}

TEST(SortArrays, IntArraysManyAtOnce) {
    // More than the twenty arrays the library once held: all still follow.
    const int n = 50, m = 23;
    std::mt19937 rng(3);
    std::vector<std::vector<int>> arrays(m, std::vector<int>(n));
    for (int i = 0; i < n; ++i) {
        // Array k holds the row's key times 100 plus k: key 12 gives 1200, 1201, up to 1222. Rows
        // with equal keys are identical in every array, so the order of ties cannot affect the
        // final check.
        int key = static_cast<int>(rng() % 1000);
        for (int k = 0; k < m; ++k) arrays[k][i] = key * 100 + k;
    }
    std::vector<int *> p;
    for (auto &a : arrays) p.push_back(a.data());
    // The arrays are passed one by one, so m has to match the number of pointers written here.
    VQ_Sort_intArray(0, m, n, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10],
                     p[11], p[12], p[13], p[14], p[15], p[16], p[17], p[18], p[19], p[20], p[21],
                     p[22]);
    EXPECT_TRUE(std::is_sorted(arrays[0].begin(), arrays[0].end()));
    for (int k = 1; k < m; ++k)
        for (int i = 0; i < n; ++i) ASSERT_EQ(arrays[k][i], arrays[0][i] + k) << "array " << k;
}

TEST(SortArrays, NothingToSortLeavesArraysAlone) {
    int a[] = {3, 1, 2};
    // No elements in one array, then no arrays of three elements: both return 0, the same value as
    // a completed sort, so the contents are checked as well.
    EXPECT_EQ(VQ_Sort_intArray(0, 1, 0, a), 0);
    EXPECT_EQ(VQ_Sort_intArray(0, 0, 3, a), 0);
    EXPECT_EQ(std::vector<int>(a, a + 3), (std::vector<int>{3, 1, 2}));
}

}  // namespace
