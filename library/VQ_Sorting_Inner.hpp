// The index quicksort behind VQ_Indexing_double, _long and _int.
//
// Kept in a header so that the one algorithm serves the three key types and
// can be run with a smaller work stack where its overflow path must be seen.
#pragma once

#include <algorithm>
#include <utility>

// Fills index[0..n-1] with the 0-based positions of keys in ascending order
// (descending, the exact reverse, when order is 1). The keys are never moved
// or written. stack[1..stackSize] (stackSize + 1 ints) is the work stack of
// pending segments.
//
// Returns 1 when sorted, 0 when n is below 1 (index untouched) or the work
// stack overflowed. After an overflow the table is still a permutation of
// 0..n-1, only partly ordered, so a caller that uses it without looking at
// the result never indexes outside the keys.
template <class Key>
int VQ_InnerIndexTable(int order, int n, const Key *keys, int *index, int *stack, int stackSize) {
    if (n < 1) return 0;
    // Positions here are 0-based (l, r and the stack entries alike); the
    // steps are those of the classic 1-based formulation shifted by one.
    int *ix = index;
    const Key *a = keys;
    constexpr int kInsertionBelow = 7;  // r - l below this: straight insertion
    constexpr int kPrefetch = 16;       // entries ahead whose keys are fetched
    constexpr int kPrefetchFrom = 64;   // segments at least this long

    for (int k = 0; k < n; ++k) ix[k] = k;
    int result = 1;
    int top = 0;
    int l = 0, r = n - 1;
    for (;;) {
        if (r - l < kInsertionBelow) {
            for (int j = l + 1; j <= r; ++j) {
                int t = ix[j];
                const Key v = a[t];
                int i = j - 1;
                for (; i >= 0; --i) {
                    int u = ix[i];
                    if (!(a[u] > v)) break;
                    ix[i + 1] = u;
                }
                ix[i + 1] = t;
            }
            if (top == 0) break;
            r = stack[top--];
            l = stack[top--];
        } else {
            // Median of three, the median going to l + 1 as the pivot:
            // afterwards key(l) <= key(l+1) <= key(r), and the two outer
            // ones stop the scans below without bounds checks. (With the
            // median at l and the smallest at l + 1, the pivot's swap back
            // would leave each part's largest key at its first place, and
            // reversed input would then split off two keys per pass.)
            std::swap(ix[(l + r) / 2], ix[l + 1]);
            if (a[ix[r]] < a[ix[l]]) std::swap(ix[l], ix[r]);
            if (a[ix[r]] < a[ix[l + 1]]) std::swap(ix[l + 1], ix[r]);
            if (a[ix[l + 1]] < a[ix[l]]) std::swap(ix[l], ix[l + 1]);
            int i = l + 1, j = r;
            const int t = ix[l + 1];
            const Key v = a[t];
            int ti, tj;
            if (r - l >= kPrefetchFrom) {
                // The keys are met in random order; asking for them a little
                // ahead of the scans hides most of the memory latency.
                for (;;) {
                    do {
                        ti = ix[++i];
                        if (i + kPrefetch <= r) __builtin_prefetch(&a[ix[i + kPrefetch]]);
                    } while (a[ti] < v);
                    do {
                        tj = ix[--j];
                        if (j - kPrefetch >= l) __builtin_prefetch(&a[ix[j - kPrefetch]]);
                    } while (a[tj] > v);
                    if (j < i) break;
                    ix[i] = tj;
                    ix[j] = ti;
                }
            } else {
                for (;;) {
                    do ti = ix[++i]; while (a[ti] < v);
                    do tj = ix[--j]; while (a[tj] > v);
                    if (j < i) break;
                    ix[i] = tj;
                    ix[j] = ti;
                }
            }
            ix[l + 1] = ix[j];
            ix[j] = t;
            top += 2;
            if (top > stackSize) {
                result = 0;
                break;
            }
            // The larger part waits on the stack; the smaller one goes next.
            if (r - i + 1 < j - l) {
                stack[top] = j - 1;
                stack[top - 1] = l;
                l = i;
            } else {
                stack[top] = r;
                stack[top - 1] = i;
                r = j - 1;
            }
        }
    }
    if (order == 1) std::reverse(index, index + n);
    return result;
}
