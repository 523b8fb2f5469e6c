// VQ_Parse: word lists, words by number, blanking by list and the mapping
// of type declarations to the library's type names.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vq_internal.hpp"
#include "vq_text.hpp"

namespace {

// Holds the terminator as well, so two words that share their first 1023 bytes look alike to the
// list.
constexpr int kWordWork = 1024;  // a word being looked up, cut to 1023 bytes

// Being noreturn, it lets the allocating code below use its pointers without a further branch.
[[noreturn]] void noMemory() { VQ_InnerFatalMessage("Eorror", "Memory not allocated!\nProgram will exit"); }

// The cast keeps bytes of 128 and above from turning negative where char is signed.
bool isWS(char c) { return VQ_InnerIsWS(static_cast<unsigned char>(c)); }

// Blanks the words of text whose presence in the list equals wanted.
int blankWords(const VQParse *list, const char *text, char *dst, bool wanted) {
    // Counted before dst is written; the loop lowers the number itself as words vanish.
    int words = VQParse_Count_StringItem(text);
    // memmove, terminator included, lets dst be the same buffer as text. From here on dst alone is
    // read.
    std::memmove(dst, text, std::strlen(text) + 1);
    int blanked = 0;
    for (int n = 0; n < words; ++n) {
        int start, end;
        // Each lookup scans dst from its start again, because blanking changes the word numbers.
        VQParse_GetIndex_nth_Item(dst, n, &start, &end);
        char word[kWordWork];
        size_t len = std::min<size_t>(static_cast<size_t>(end - start), kWordWork - 1);
        std::memcpy(word, dst + start, len);
        word[len] = '\0';
        // With "a b c", a list holding b and wanted false, a and c are blanked and b stays in its
        // place: the result keeps its 5 bytes.
        if ((VQParse_HasString_in_StringList(list, word) != 0) != wanted) continue;
        VQStr_FillChar_for_IndexRange(dst, dst, ' ', start, end);
        blanked = 1;
        // Spaces now stand where the word was: later words shift down by one.
        --words;
        // Cancels the loop's step, so the word that has just taken number n is not passed over.
        --n;
    }
    return blanked;
}

}  // namespace

// Makes capacity slots of size bytes each, terminator included. A negative capacity counts as 0
// and a size below 1 as 1.
int VQParse_Initialize(VQParse *list, int capacity, int size) noexcept {
    capacity = std::max(capacity, 0);
    size = std::max(size, 1);
    // The extra entry keeps the array non-null at capacity 0, since null items mark a finished
    // list.
    auto **items = static_cast<char **>(std::calloc(static_cast<size_t>(capacity) + 1, sizeof(char *)));
    if (!items) noMemory();
    for (int i = 0; i < capacity; ++i) {
        // Zero filling makes each slot an empty string until VQParse_Add writes to it.
        items[i] = static_cast<char *>(std::calloc(static_cast<size_t>(size), 1));
        if (!items[i]) noMemory();
    }
    list->capacity = capacity;
    list->count = 0;
    list->size = size;
    list->reserved = 0;
    list->items = items;
    return 1;
}

// Frees by capacity, so that field must still hold what VQParse_Initialize stored. A second call
// finds null items and does nothing.
int VQParse_Finish(VQParse *list) noexcept {
    if (!list->items) return 1;
    for (int i = 0; i < list->capacity; ++i) std::free(list->items[i]);
    std::free(list->items);
    list->items = nullptr;
    list->capacity = list->count = list->size = 0;
    return 1;
}

// Overwrites slot index and leaves count alone; lookups see just the slots below count. An index
// outside the capacity is ignored, and at size 4 "hello" is stored as "hel".
void VQParse_Add(VQParse *list, int index, const char *word) noexcept {
    if (!list->items || index < 0 || index >= list->capacity || list->size < 1) return;
    char *slot = list->items[index];
    size_t len = std::min(std::strlen(word), static_cast<size_t>(list->size - 1));
    std::memcpy(slot, word, len);
    slot[len] = '\0';
}

// A word begins at a non-blank byte that is first or follows whitespace, so "a  bc" gives 2.
int VQParse_Count_StringItem(const char *text) noexcept {
    int words = 0;
    for (size_t i = 0; text[i]; ++i)
        if (!isWS(text[i]) && (i == 0 || isWS(text[i - 1]))) ++words;
    return words;
}

// Words are numbered from 0 and end is one past the last byte: word 1 of "ab  cd" gives 4 and 6. A
// missing word leaves both at 0.
int VQParse_GetIndex_nth_Item(const char *text, int n, int *start, int *end) noexcept {
    *start = *end = 0;
    if (n < 0) return 0;  // there is no word before the first
    int word = -1;
    for (int i = 0; text[i]; ++i) {
        if (isWS(text[i]) || (i > 0 && !isWS(text[i - 1]))) continue;
        if (++word < n) continue;
        int j = i;
        while (text[j] && !isWS(text[j])) ++j;
        *start = i;
        *end = j;
        return 1;
    }
    return 0;
}

int VQParse_GetString_nth_Item(const char *text, char *dst, int n) noexcept {
    int start, end;
    if (!VQParse_GetIndex_nth_Item(text, n, &start, &end)) {
        dst[0] = '\0';
        return 0;
    }
    VQStr_GetString_for_IndexRange(text, dst, start, end);
    return 1;
}

// Keeps the whitespace between the words: words 1 to 2 of "a b  c d" give "b  c".
int VQParse_GetString_nth_to_mth_Item(const char *text, char *dst, int n, int m) noexcept {
    int start, end, mStart, mEnd;
    if (!VQParse_GetIndex_nth_Item(text, n, &start, &end)) {
        dst[0] = '\0';
        return 0;
    }
    // A missing word m, negative numbers included, means up to the end of the text. An m before n
    // gives an empty string, yet still returns 1.
    int to = VQParse_GetIndex_nth_Item(text, m, &mStart, &mEnd) ? mEnd : static_cast<int>(std::strlen(text));
    VQStr_GetString_for_IndexRange(text, dst, start, to);
    return 1;
}

int VQParse_HasString_in_StringList(const VQParse *list, const char *word) noexcept {
    if (!list->items) return 0;
    // Guards the slots against a count set above the capacity.
    int count = std::min(list->count, list->capacity);
    for (int i = 0; i < count; ++i)
        if (std::strcmp(list->items[i], word) == 0) return 1;
    return 0;
}

int VQParse_SetSpace_for_NotExistWord_in_StringList(const VQParse *list, const char *text, char *dst) noexcept {
    return blankWords(list, text, dst, false);
}

int VQParse_SetSpace_for_ExistWord_in_StringList(const VQParse *list, const char *text, char *dst) noexcept {
    return blankWords(list, text, dst, true);
}

// The match is exact, down to single spaces and word order; an unlisted text gives an empty
// string. The longest names need 12 bytes in dst.
void VQParse_GetVQDTString_from_DeclarationString(const char *declaration, char *dst) noexcept {
    static const struct {
        const char *declaration, *name;
    } kTypes[] = {
        {"char", "VQDT_CHAR"},
        {"unsigned char", "VQDT_UCHAR"},
        {"short", "VQDT_SHORT"},
        {"short int", "VQDT_SHORT"},
        {"int", "VQDT_INT"},
        {"long", "VQDT_LONG"},
        {"long int", "VQDT_LONG"},
        {"unsigned short", "VQDT_USHORT"},
        {"unsigned short int", "VQDT_USHORT"},
        {"unsigned int", "VQDT_UINT"},
        {"unsigned", "VQDT_UINT"},
        {"unsigned long", "VQDT_ULONG"},
        {"unsigned long int", "VQDT_ULONG"},
        {"float", "VQDT_FLOAT"},
        {"double", "VQDT_DOUBLE"},
    };
    for (const auto &t : kTypes)
        if (std::strcmp(declaration, t.declaration) == 0) {
            std::strcpy(dst, t.name);
            return;
        }
    dst[0] = '\0';
}
