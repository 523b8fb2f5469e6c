// VQ_OldManip: the older item, file-search and trim helpers.
#include <cstdio>
#include <cstring>
#include <vector>

#include "vq_internal.hpp"
#include "vq_text.hpp"

namespace {

// fgets stores at most 255 characters and the terminator, so a dst of this size holds any
// remainder that findKeyLine copies.
constexpr int kLineSize = 256;   // one line read from an item file
constexpr int kPopupSize = 100;  // text of the value message boxes

// Reads lines from the file's current position until one begins with key;
// its remainder (cut at the line feed) goes to dst. Returns whether found.
bool findKeyLine(FILE *file, const char *key, char *dst) {
    char line[kLineSize];
    size_t keyLen = std::strlen(key);
    bool lineStart = true;  // a line longer than the buffer arrives in pieces
    while (std::fgets(line, sizeof line, file)) {
        // Only a piece that begins a line may match, so key text in the middle of an overlong line
        // is passed over.
        bool startsLine = lineStart;
        lineStart = std::strchr(line, '\n') != nullptr;
        if (!startsLine || std::strncmp(line, key, keyLen) != 0) continue;
        const char *rest = line + keyLen;
        size_t n = std::strcspn(rest, "\n");
        std::memcpy(dst, rest, n);
        dst[n] = '\0';
        if (!lineStart) {  // leave the position behind the whole line
            int c;
            while ((c = std::fgetc(file)) != EOF && c != '\n') {
            }
        }
        return true;
    }
    return false;
}

}  // namespace

// Searches the whole file wherever the caller stands and then puts the position back. A missing
// key leaves dst empty.
char *GetStringItem(FILE *file, const char *key, char *dst) noexcept {
    dst[0] = '\0';
    long saved = std::ftell(file);
    std::rewind(file);
    findKeyLine(file, key, dst);
    std::fseek(file, saved, SEEK_SET);
    return dst;
}

// After a hit the position stays behind the found line, so repeated calls with from_current set
// step through successive lines with the same key. A miss restores the old position.
char *GetStringItem_mode(FILE *file, const char *key, char *dst, int from_current) noexcept {
    dst[0] = '\0';
    long saved = std::ftell(file);
    if (!from_current) std::rewind(file);
    if (!findKeyLine(file, key, dst)) std::fseek(file, saved, SEEK_SET);
    else std::clearerr(file);
    return dst;
}

// Returns 1 with the position just behind the match, or 0 with the old position restored. Empty
// text returns 0 without moving.
int Move_File_Pointer_next_string(FILE *file, const char *text, int from_current) noexcept {
    return VQ_InnerGuarded([&]() -> int {
        long saved = std::ftell(file);
        size_t len = std::strlen(text);
        if (len == 0) return 0;
        const auto *pat = reinterpret_cast<const unsigned char *>(text);
        // Failure links, so that a match starting inside a failed partial match
        // ('aab' in 'aaab') is still found without reading a byte twice.
        std::vector<size_t> fail(len, 0);
        // fail[i] is the length of the longest proper prefix of the pattern that also ends at i;
        // for 'aab' the links are 0, 1, 0.
        for (size_t i = 1, k = 0; i < len; ++i) {
            while (k > 0 && pat[i] != pat[k]) k = fail[k - 1];
            if (pat[i] == pat[k]) ++k;
            fail[i] = k;
        }
        if (!from_current) std::rewind(file);
        size_t matched = 0;
        int c;
        // With 'aab' in 'aaab', the third 'a' fails at matched 2, falls back to 1 and matches up
        // to 2 again, so the 'b' completes the match.
        while ((c = std::fgetc(file)) != EOF) {
            while (matched > 0 && static_cast<unsigned char>(c) != pat[matched]) matched = fail[matched - 1];
            if (static_cast<unsigned char>(c) == pat[matched] && ++matched == len) return 1;
        }
        std::clearerr(file);
        std::fseek(file, saved, SEEK_SET);
        return 0;
    });
}

// memmove lets dst be path itself. A path that ends in a separator gives an empty name.
void Extract_Filename_only(const char *path, char *dst) noexcept {
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (VQ_InnerIsSep(*p)) name = p + 1;
    std::memmove(dst, name, std::strlen(name) + 1);
}

// Only spaces are removed; tabs stay. The regions overlap, hence memmove, and the + 1 moves the
// terminator too.
void TRB_LTrim(char *str) noexcept {
    size_t skip = std::strspn(str, " ");
    if (skip) std::memmove(str, str + skip, std::strlen(str + skip) + 1);
}

// The n > 0 test comes first, so an empty or all-space string never reads before its start.
void TRB_RTrim(char *str) noexcept {
    for (size_t n = std::strlen(str); n > 0 && str[n - 1] == ' '; --n) str[n - 1] = '\0';
}

void TRB_Trim(char *str) noexcept {
    TRB_LTrim(str);
    TRB_RTrim(str);
}

// out never gets ahead of p, so the string can be packed in place.
void TRB_All_Trim(char *str) noexcept {
    char *out = str;
    for (const char *p = str; *p; ++p)
        if (*p != ' ') *out++ = *p;
    *out = '\0';
}

void TRB_ValuePopup(const char *title, const char *text, float value) noexcept {
    // snprintf cuts a longer message to 99 characters and the terminator.
    char message[kPopupSize];
    std::snprintf(message, sizeof message, "%s\n%g", text, static_cast<double>(value));
    MessagePopup(title, message);
}

void TRB_StrValuePopup(const char *title, const char *text, const char *text2) noexcept {
    char message[kPopupSize];
    std::snprintf(message, sizeof message, "%s\n%s", text, text2);
    MessagePopup(title, message);
}

void Extract_HMS_from_Htime(double value, int *hours, int *minutes, int *seconds) noexcept {
    // The 0.001 guards keep 1.5 h from coming out as 1:29:59.
    *hours = VQ_InnerToIntSaturated(value);
    // b holds the minutes with their fraction. Seconds come from what the whole minutes leave of
    // it, so minutes must be set first: 2.255 h gives 2, then b = 15.3, so 15 and 18.
    double b = 60.0 * (value - *hours);
    *minutes = VQ_InnerToIntSaturated(b + 0.001);
    *seconds = VQ_InnerToIntSaturated(60.0 * (b - *minutes) + 0.001);
}

// max and min are also inputs: the caller must set them beforehand, since values only widen that
// range. An unknown code or n of 0 leaves both untouched.
void Find_Max_Min_value(const void *array, int code, int n, double *max, double *min) noexcept {
    for (int i = 0; i < n; ++i) {
        double v;
        switch (code) {
            // Explicitly signed, so a byte of 0xFF counts as -1 even where plain char is unsigned.
            case 1: v = static_cast<const signed char *>(array)[i]; break;
            case 2:
            case 3: v = static_cast<const int *>(array)[i]; break;
            case 4: v = static_cast<const float *>(array)[i]; break;
            case 5: v = static_cast<const double *>(array)[i]; break;
            default: return;
        }
        if (v > *max) *max = v;
        if (v < *min) *min = v;
    }
}

int Count_item_in_string(const char *text) noexcept {
    int words = 0;
    bool inWord = false;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        // Bytes outside 33 to 126, including those of non-ASCII text, separate words just as
        // spaces do; 'ab  c' counts 2.
        bool wordByte = *p >= 33 && *p <= 126;
        if (wordByte && !inWord) ++words;
        inWord = wordByte;
    }
    return words;
}
