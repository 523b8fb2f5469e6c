// The index quicksort behind VQ_Indexing_double, _long and _int.
//
// Kept in a header so that the one algorithm serves the three key types and
// can be run with a smaller work stack where its overflow path must be seen.
#pragma once

// Fills index[0..n-1] with the 0-based positions of keys in ascending order
// (descending, the exact reverse, when order is 1). The keys are never moved
// or written. stack[1..stackSize] is the work stack of pending segments.
//
// Returns 1 when sorted, 0 when n is below 1 (index untouched) or the work
// stack overflowed. After an overflow the table is still a permutation of
// 0..n-1, only partly ordered, so a caller that uses it without looking at
// the result never indexes outside the keys.
template <class Key>
int VQ_InnerIndexTable(int order, int n, const Key *keys, int *index, int *stack, int stackSize) {
    if (n < 1) return 0;
    // 1-based views: ix[1..n] is the table, key(k) the key at table entry k.
    int *ix = index - 1;
    const Key *a = keys;
    auto key = [&](int k) -> const Key & { return a[ix[k] - 1]; };
    auto swap = [&](int p, int q) {
        int t = ix[p];
        ix[p] = ix[q];
        ix[q] = t;
    };
    constexpr int kInsertionBelow = 7;  // r - l below this: straight insertion

    for (int k = 1; k <= n; ++k) ix[k] = k;
    int result = 1;
    int top = 0;
    int l = 1, r = n;
    for (;;) {
        if (r - l < kInsertionBelow) {
            for (int j = l + 1; j <= r; ++j) {
                int t = ix[j];
                const Key v = a[t - 1];
                int i = j - 1;
                for (; i >= 1; --i) {
                    if (!(key(i) > v)) break;
                    ix[i + 1] = ix[i];
                }
                ix[i + 1] = t;
            }
            if (top == 0) break;
            r = stack[top--];
            l = stack[top--];
        } else {
            // Median of three: afterwards key(l+1) <= key(l) <= key(r), and
            // the two outer ones stop the scans below without bounds checks.
            swap((l + r) / 2, l + 1);
            if (key(r) < key(l + 1)) swap(r, l + 1);
            if (key(r) < key(l)) swap(l, r);
            if (key(l) < key(l + 1)) swap(l + 1, l);
            int i = l + 1, j = r;
            int t = ix[l];
            const Key v = a[t - 1];
            for (;;) {
                do ++i; while (key(i) < v);
                do --j; while (key(j) > v);
                if (j < i) break;
                swap(i, j);
            }
            ix[l] = ix[j];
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
    for (int k = 0; k < n; ++k) --index[k];
    if (order == 1)
        for (int k = 0; k < n / 2; ++k) {
            int t = index[k];
            index[k] = index[n - 1 - k];
            index[n - 1 - k] = t;
        }
    return result;
}
