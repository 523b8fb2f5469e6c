// Column data sets: one array per column, described by a table of column
// descriptors; allocation, release and raw files.
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vq_internal.hpp"

namespace {

// Sizes, allocates, frees and transfers a data set held as one array per column. Each descriptor
// holds the address of the caller's own pointer, so allocation fills that variable and later calls
// follow it back to the data. Descriptors are set first, then the arrays are allocated, and only
// then can rows be saved or loaded. Columns go to the file one after another with no header.
size_t columnBytes(const VQ_DATA_IFC &c, int rows) {
    return (rows > 0 && c.size > 0) ? static_cast<size_t>(rows) * static_cast<size_t>(c.size) : 0;
}

// One column as file bytes: elements little-endian whatever the host.
void writeColumn(const VQ_DATA_IFC &c, int rows, FILE *file) {
    size_t bytes = columnBytes(c, rows);
    // An empty or unallocated column adds no bytes, so loading needs the same descriptors and row
    // count as saving to stay in step.
    if (!bytes || !*c.array) return;
    const unsigned char *p = static_cast<const unsigned char *>(*c.array);
    if constexpr (std::endian::native == std::endian::little) {
        std::fwrite(p, 1, bytes, file);
    } else {
        // Walks each element from its last byte to its first: a 4-byte value goes out as bytes 3,
        // 2, 1, 0.
        for (size_t off = 0; off < bytes; off += c.size)
            for (int b = c.size - 1; b >= 0; --b) std::fputc(p[off + b], file);
    }
}

void readColumn(const VQ_DATA_IFC &c, int rows, FILE *file) {
    size_t bytes = columnBytes(c, rows);
    if (!bytes || !*c.array) return;
    unsigned char *p = static_cast<unsigned char *>(*c.array);
    if constexpr (std::endian::native == std::endian::little) {
        std::fread(p, 1, bytes, file);
    } else {
        unsigned char element[16];
        // An element too big for the buffer is read in its stored order, without reversal.
        if (c.size > static_cast<int>(sizeof element)) {
            std::fread(p, 1, bytes, file);
            return;
        }
        for (size_t off = 0; off < bytes; off += c.size) {
            // A short read ends the column here, and this element and those after it keep their
            // previous contents.
            if (std::fread(element, 1, c.size, file) != static_cast<size_t>(c.size)) return;
            for (int b = 0; b < c.size; ++b) p[off + b] = element[c.size - 1 - b];
        }
    }
}

}  // namespace

extern "C" {

void VQ_Proc_DataDESetting(VQ_DATA_IFC *table, int index, void **array, int type) noexcept {
    VQ_DATA_IFC &c = table[index];
    c.array = array;
    c.type = type;
    switch (type) {
    case 1: c.size = 1; break;
    case 2: c.size = 2; break;
    case 3: case 4: case 5: case 8: c.size = 4; break;
    case 6: c.size = 8; break;
    // An unlisted type leaves size as it was, so the entry's earlier value decides the byte count.
    default: break;
    }
}

void VQ_IFC_Free_and_NULL(VQ_DATA_IFC *table, int n) noexcept {
    for (int i = 0; i < n; ++i) std::free(*table[i].array);
}

void VQ_Data_IsAllocError_then_stop(void *pointer, void (*cleanup)(void)) noexcept {
    if (pointer) return;
    if (cleanup) cleanup();
    VQ_InnerFatalMessage("Memory Allocation Error", "Memory not allocated!\nProgram will exit");
}

int VQ_Data_IFC_IsAllocError_then_stop(VQ_DATA_IFC *table, int n, int rows, void (*cleanup)(void)) noexcept {
    // Columns are filled in order, so when one fails and cleanup runs, those before it already
    // hold new blocks and those after it are untouched.
    for (int i = 0; i < n; ++i) {
        size_t bytes = columnBytes(table[i], rows);
        // Zero rows still get an array of their own, so that every column
        // holds something to free.
        *table[i].array = std::calloc(bytes ? bytes : 1, 1);
        VQ_Data_IsAllocError_then_stop(*table[i].array, cleanup);
    }
    return n;
}

void VQ_Data_IFC_Free_Data(int *allocated, VQ_DATA_IFC *table, int n) noexcept {
    // The flag guards against a double free: the first call clears it, and a second returns here
    // before the old pointers are used.
    if (!*allocated) return;
    VQ_IFC_Free_and_NULL(table, n);
    *allocated = 0;
}

int VQ_Data_IFC_fwrite_in_Save_Data(VQ_DATA_IFC *table, int n, int rows, FILE *file) noexcept {
    for (int i = 0; i < n; ++i) writeColumn(table[i], rows, file);
    return n;
}

int VQ_Data_IFC_fread_in_Open_Data(VQ_DATA_IFC *table, int n, int rows, FILE *file) noexcept {
    for (int i = 0; i < n; ++i) readColumn(table[i], rows, file);
    return n;
}

}  // extern "C"
