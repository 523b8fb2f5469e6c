// VQ_Sorting: index tables and the parallel sort of several arrays.
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "VQ_Sorting_Inner.hpp"
#include "vq_internal.hpp"

namespace {

constexpr int kWorkStack = 50;  // entries of the index sort's work stack

// An int vector with valid indices low..high (high - low + 2 ints, as the
// sort's 1-based stack has always been sized).
int *ivector(int low, int high) {
    void *mem = std::malloc(static_cast<size_t>(high - low + 2) * sizeof(int));
    if (!mem) VQ_InnerFatalMessage("Error", "Memory allocation error in ivector()");
    return static_cast<int *>(mem) - low;
}

void free_ivector(int *vector, int low) { std::free(vector + low); }

template <class Key>
int indexTable(int order, int n, const Key *keys, int *index) {
    if (n < 1) return 0;
    int *stack = ivector(1, kWorkStack);
    int result = VQ_InnerIndexTable(order, n, keys, index, stack, kWorkStack);
    free_ivector(stack, 1);
    return result;
}

// Rearranges every array in the order of the first one's keys. The arrays
// are taken from the argument list one at a time, so their number is not
// limited.
template <class T>
int sortParallel(int order, int m, int n, va_list args) {
    if (m < 1 || n < 1) return 0;
    int *index = static_cast<int *>(std::calloc(static_cast<size_t>(n), sizeof(int)));
    T *temp = static_cast<T *>(std::calloc(static_cast<size_t>(n), sizeof(T)));
    if (index && temp) {
        T *array = va_arg(args, T *);
        // The table is a permutation whatever the result, so it is used as is.
        indexTable(order, n, array, index);
        for (int k = 0; k < m; ++k) {
            if (k > 0) array = va_arg(args, T *);
            std::memcpy(temp, array, static_cast<size_t>(n) * sizeof(T));
            for (int i = 0; i < n; ++i) array[i] = temp[index[i]];
        }
    }
    std::free(index);
    std::free(temp);
    return 0;
}

}  // namespace

extern "C" {

int VQ_Indexing_double(int order, int n, const double *keys, int *index) noexcept {
    return indexTable(order, n, keys, index);
}

int VQ_Indexing_long(int order, int n, const long *keys, int *index) noexcept {
    return indexTable(order, n, keys, index);
}

int VQ_Indexing_int(int order, int n, const int *keys, int *index) noexcept {
    return indexTable(order, n, keys, index);
}

int VQ_Sort_doubleArray(int order, int m, int n, ...) noexcept {
    va_list args;
    va_start(args, n);
    int result = sortParallel<double>(order, m, n, args);
    va_end(args);
    return result;
}

int VQ_Sort_intArray(int order, int m, int n, ...) noexcept {
    va_list args;
    va_start(args, n);
    int result = sortParallel<int>(order, m, n, args);
    va_end(args);
    return result;
}

}  // extern "C"
