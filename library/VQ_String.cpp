// VQ_String: the string family - whitespace, characters, index edits, path
// pieces, line ends, HTML, marker replacement, items, numbers and date texts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "vq_internal.hpp"
#include "vq_text.hpp"

namespace {

// Gives 0 to 255 for the byte classifiers; a plain char may be negative for non-ASCII text.
inline unsigned char ub(char c) { return static_cast<unsigned char>(c); }

// Copies a result built aside into the caller's buffer; lets functions whose
// output grows use the same buffer for input and output.
void putResult(const std::string &s, char *dst) { std::memcpy(dst, s.c_str(), s.size() + 1); }

// Index of the last separator in path, or -1.
long lastSeparator(const char *path) {
    // With -1 for none, adding 1 gives the start of the file name in both cases.
    long last = -1;
    for (long i = 0; path[i]; ++i)
        if (VQ_InnerIsSep(path[i])) last = i;
    return last;
}

}  // namespace

// ===========================================================================
// Whitespace and trimming
// ===========================================================================

void VQ_LTrim(const char *src, char *dst) noexcept {
    while (*src && VQ_InnerIsWS(ub(*src))) ++src;
    // The regions overlap when dst is src, hence memmove; the extra byte carries the terminator.
    std::memmove(dst, src, std::strlen(src) + 1);
}

// Drops whitespace from the end; a text of nothing but whitespace becomes empty.
void VQ_RTrim(const char *src, char *dst) noexcept {
    size_t len = std::strlen(src);
    size_t keep = len;
    while (keep > 0 && VQ_InnerIsWS(ub(src[keep - 1]))) --keep;
    std::memmove(dst, src, keep);
    // Clears the whole cut tail as well as writing the terminator, so dst needs room for all of
    // src, not just for the trimmed text.
    std::memset(dst + keep, 0, len - keep + 1);
}

// The left trim must come first: it brings the text into dst, where the right trim then works in
// place.
void VQ_Trim(const char *src, char *dst) noexcept {
    VQ_LTrim(src, dst);
    VQ_RTrim(dst, dst);
}

// One byte in, one byte out, so the length stays and dst may be src.
void VQ_WS_to_space(const char *src, char *dst) noexcept {
    size_t i = 0;
    for (; src[i]; ++i) dst[i] = VQ_InnerIsWS(ub(src[i])) ? ' ' : src[i];
    dst[i] = '\0';
}

// Keeps the first n bytes of each whitespace run: with n at 1, "a   b" becomes "a b". An n of 0 or
// less removes all whitespace. The write position never passes the read position, so working in
// place is possible.
void VQ_Limit_ContWS(const char *src, char *dst, int n) noexcept {
    int run = 0;
    size_t out = 0;
    for (size_t i = 0; src[i]; ++i) {
        if (VQ_InnerIsWS(ub(src[i]))) {
            // Counts this byte in the run even when it is dropped; the next non-blank byte
            // restarts the count.
            if (run++ >= n) continue;
        } else {
            run = 0;
        }
        dst[out++] = src[i];
    }
    dst[out] = '\0';
}

// ===========================================================================
// Characters
// ===========================================================================

int VQ_str_SrchChar(const char *src, char ch) noexcept {
    // The loop stops at the terminator before comparing it, so looking for a zero byte gives 0.
    for (; *src; ++src)
        if (*src == ch) return 1;
    return 0;
}

int VQStr_CountChar(const char *src, char ch) noexcept {
    int count = 0;
    for (; *src; ++src) count += *src == ch;
    return count;
}

int VQ_Search_colon(const char *src) noexcept { return VQStr_CountChar(src, ':'); }

// Returns the number of replacements; the length stays the same unless to is the zero byte, which
// ends the string at the first hit.
int VQStr_ReplaceChar(const char *src, char *dst, char from, char to) noexcept {
    int count = 0;
    size_t i = 0;
    for (; src[i]; ++i) {
        bool hit = src[i] == from;
        count += hit;
        dst[i] = hit ? to : src[i];
    }
    dst[i] = '\0';
    return count;
}

// Returns the new length, not the number removed; a caller that wants the latter has to count
// first.
int VQStr_DelChar_in_String(const char *src, char *dst, char ch) noexcept {
    int out = 0;
    for (size_t i = 0; src[i]; ++i)
        if (src[i] != ch) dst[out++] = src[i];
    dst[out] = '\0';
    return out;
}

// Counts occurrences from 1: the second comma of "a,b,c" is at 3. With fewer than n the result is
// the length, and an n below 1 acts like 1.
int VQStr_strnchr(const char *src, char ch, int n) noexcept {
    int seen = 0;
    int i = 0;
    for (; src[i]; ++i)
        if (src[i] == ch && ++seen >= n) return i;
    return i;
}

// Copies what stands before the nth ch, so the second comma of "a,b,c" gives "a,b"; too few
// occurrences give the whole text.
int VQStr_GetString_to_strnchr(const char *src, char *dst, char ch, int n) noexcept {
    int len = VQStr_strnchr(src, ch, n);
    std::memmove(dst, src, static_cast<size_t>(len));
    dst[len] = '\0';
    return len;
}

// Changes a to z alone, whatever the locale; other bytes pass as they are.
void VQStr_Uppercase(const char *src, char *dst) noexcept {
    size_t i = 0;
    for (; src[i]; ++i) dst[i] = (src[i] >= 'a' && src[i] <= 'z') ? static_cast<char>(src[i] - 'a' + 'A') : src[i];
    dst[i] = '\0';
}

void VQStr_Lowercase(const char *src, char *dst) noexcept {
    size_t i = 0;
    for (; src[i]; ++i) dst[i] = (src[i] >= 'A' && src[i] <= 'Z') ? static_cast<char>(src[i] - 'A' + 'a') : src[i];
    dst[i] = '\0';
}

// An empty string counts as all digits; a sign, a blank or a decimal point gives 0.
int VQStr_isdigit(const char *src) noexcept {
    for (; *src; ++src)
        if (!VQ_InnerIsDigit(ub(*src))) return 0;
    return 1;
}

// ===========================================================================
// Editing by index
// ===========================================================================

namespace {
// The range from..to-1 clipped to 0..len.
void clipRange(long len, int &from, int &to) {
    // from must be settled first, since it is the lower bound for to. At length 5, 3..9 becomes
    // 3..5 and 4..2 becomes the empty 4..4.
    from = static_cast<int>(std::clamp<long>(from, 0, len));
    to = static_cast<int>(std::clamp<long>(to, from, len));
}
}  // namespace

// Bounds outside the text are clipped, so the length never changes.
void VQStr_FillChar_for_IndexRange(const char *src, char *dst, char ch, int from, int to) noexcept {
    size_t len = std::strlen(src);
    std::memmove(dst, src, len + 1);
    clipRange(static_cast<long>(len), from, to);
    std::memset(dst + from, ch, static_cast<size_t>(to - from));
}

// Copies the bytes from..to-1 after clipping; dst may be src.
void VQStr_GetString_for_IndexRange(const char *src, char *dst, int from, int to) noexcept {
    clipRange(static_cast<long>(std::strlen(src)), from, to);
    std::memmove(dst, src + from, static_cast<size_t>(to - from));
    dst[to - from] = '\0';
}

void VQStr_InsertString(const char *src, char *dst, const char *insert, int pos) noexcept {
    VQ_InnerGuarded([&] {
        constexpr size_t kWork = 1024;  // the result is built here, cut to fit
        std::string work(src);
        // A pos at or past the end inserts nothing: "X" at 1 in "abc" gives "aXbc", at 3 it leaves
        // "abc". To append, a caller needs another way.
        if (pos >= 0 && static_cast<size_t>(pos) < work.size()) work.insert(static_cast<size_t>(pos), insert);
        if (work.size() > kWork - 1) work.resize(kWork - 1);
        putResult(work, dst);
    });
}

// Works in place, so str needs room for one byte more than its text and terminator.
char *VQ_InsertChar_before_String(char *str, char ch) noexcept {
    std::memmove(str + 1, str, std::strlen(str) + 1);
    str[0] = ch;
    return str;
}

// ===========================================================================
// Paths
// ===========================================================================

void VQ_Get_Path(const char *path, char *dst) noexcept {
    long sep = lastSeparator(path);
    // The last separator is dropped, and a path without one is returned whole.
    size_t n = sep < 0 ? std::strlen(path) : static_cast<size_t>(sep);
    std::memmove(dst, path, n);
    dst[n] = '\0';
}

// Keeps the last separator, unlike VQ_Get_Path; a path without one gives an empty string, as -1 +
// 1 is 0.
void VQ_GetDirectoryName_Only(const char *path, char *dst) noexcept {
    size_t n = static_cast<size_t>(lastSeparator(path) + 1);
    std::memmove(dst, path, n);
    dst[n] = '\0';
}

void VQ_GetDirectoryName_Only2(const char *path, char *dst, int keep) noexcept {
    VQ_GetDirectoryName_Only(path, dst);
    if (keep) return;
    size_t n = std::strlen(dst);
    // Takes off up to two trailing separators, so a directory that ends in a doubled one loses
    // both.
    for (int k = 0; k < 2 && n > 0 && VQ_InnerIsSep(dst[n - 1]); ++k) dst[--n] = '\0';
}

// Returns dst so that the call can stand inside an expression.
char *VQ_Extract_Filename_only(const char *path, char *dst) noexcept {
    Extract_Filename_only(path, dst);
    return dst;
}

void VQ_Reduce_Pathname(const char *path, int width, char *dst) noexcept {
    VQ_InnerGuarded([&] {
        std::string p(path);
        long len = static_cast<long>(p.size());
        if (len < 6) {  // too short to hold the drive, the dots and a tail
            putResult(p, dst);
            return;
        }
        long nameLen = len - (lastSeparator(path) + 1);
        // Six bytes go to the head and the dots; a width too small for the file name is raised to
        // fit it.
        long shown = std::max<long>(width, nameLen + 6);
        // For 30 bytes with a 10-byte name, width 20 gives a tail of 14 and a result of 20 bytes.
        // Width 12 is raised to 16, and the tail of 10 is exactly the name.
        long tail = std::min(len, shown) - 6;
        putResult(p.substr(0, 3) + "..." + p.substr(static_cast<size_t>(len - tail)), dst);
    });
}

void VQ_Reduce_Pathname2(const char *path, int width, char *dst) noexcept {
    VQ_InnerGuarded([&] {
        std::string p(path);
        // Seven leading bytes and three dots take 10, so a smaller width would make the tail
        // length below negative.
        size_t w = static_cast<size_t>(std::max(width, 10));
        // A path of 30 bytes at width 20 keeps its first 7 and last 10 bytes; one that already
        // fits is untouched.
        if (p.size() > w) p = p.substr(0, 7) + "..." + p.substr(p.size() - (w - 10));
        putResult(p, dst);
    });
}

// ===========================================================================
// Line ends and HTML
// ===========================================================================

char *VQ_Conv_String_to_ASCII_Symbol(const char *src, char *dst) noexcept {
    // Each line end byte grows to four, so dst may need four times the length of src plus the
    // terminator.
    return VQ_InnerGuarded([&]() -> char * {
        std::string out;
        for (; *src; ++src) {
            if (*src == '\n') out += "<LF>";
            else if (*src == '\r') out += "<CR>";
            else out += *src;
        }
        putResult(out, dst);
        return dst;
    });
}

// Removes each carriage return, whether or not a line feed follows it.
char *VQ_Conv_CRLF_to_LF(const char *src, char *dst) noexcept {
    VQStr_DelChar_in_String(src, dst, '\r');
    return dst;
}

// Removes newlines in place and returns how many went. Mode 2 looks at the last byte alone, mode 1
// takes the last newline wherever it stands, mode 0 takes all of them.
int VQ_Del_nl(char *str, int mode) noexcept {
    size_t len = std::strlen(str);
    switch (mode) {
        case 2:
            if (len > 0 && str[len - 1] == '\n') {
                str[len - 1] = '\0';
                return 1;
            }
            return 0;
        case 1: {
            char *nl = std::strrchr(str, '\n');
            if (!nl) return 0;
            // Moves the rest with its terminator over the newline: "a\nb" becomes "ab".
            std::memmove(nl, nl + 1, std::strlen(nl + 1) + 1);
            return 1;
        }
        case 0: {
            // Counted before the deletion, which returns a length and destroys what is to be
            // counted.
            int removed = VQStr_CountChar(str, '\n');
            VQStr_DelChar_in_String(str, str, '\n');
            return removed;
        }
        default: return 0;
    }
}

// Reads one line from a string as fgets does from a file: n is the buffer size and the newline is
// kept. With n at 4, "hello" gives "hel".
char *VQ_sgets(char *dst, int n, const char *src) noexcept {
    // An n of -1 takes the whole length as its limit, so dst must then be large enough for the
    // line.
    long limit = n == -1 ? static_cast<long>(std::strlen(src)) : static_cast<long>(n) - 1;
    long i = 0;
    while (i < limit) {
        char c = src[i];
        dst[i++] = c;
        // The terminator has just been copied, so nothing is left to write.
        if (c == '\0') return dst;
        if (c == '\n') break;
    }
    // An n of 0 makes the limit -1: no byte of dst is written then.
    if (limit >= 0) dst[i] = '\0';
    return dst;
}

int VQPHP_htmlentities(int allow_tags, const char *src, char *dst) noexcept {
    return VQ_InnerGuarded([&]() -> int {
        std::string out;
        for (size_t i = 0; src[i]; ++i) {
            char c = src[i];
            switch (c) {
                case '\n': out += "<BR>"; break;
                // A blank that follows another becomes a non-breaking entity, since browsers fold
                // plain runs into one; the condition on i leaves the first two bytes of the text
                // plain.
                case ' ': out += (i >= 2 && src[i - 1] == ' ') ? "&nbsp;" : " "; break;
                case '"': out += "&quot;"; break;
                case '&': out += "&amp;"; break;
                case '\'': out += "&#039;"; break;
                case '>': out += "&gt;"; break;
                case '<': {
                    const char *close = std::strchr(src + i + 1, '>');
                    // The opening sign counts as a tag when tags are allowed, a closing sign
                    // follows somewhere and the next byte is no blank or newline. So "a < b > c"
                    // is escaped.
                    bool asTag = allow_tags && close && src[i + 1] != ' ' && src[i + 1] != '\n';
                    if (!asTag) {
                        out += "&lt;";
                        break;
                    }
                    size_t end = static_cast<size_t>(close - src);
                    out.append(src + i, end - i + 1);
                    // The tag went out unchanged, quotes and ampersands included; the loop's own
                    // step then moves past the closing sign.
                    i = end;
                    break;
                }
                default: out += c;
            }
        }
        putResult(out, dst);
        return 1;
    });
}

// ===========================================================================
// Marker replacement in strings and files
// ===========================================================================

namespace {

// The bounded writers of the string form: a piece that does not fit in the
// room left (capacity - position) is skipped whole; later pieces that fit
// are still written.
int VFB_Puts_String(const char *text, size_t len, char *buffer, long capacity, long *position) {
    // All or nothing, so a marker or replacement is never cut in the middle.
    if (capacity - *position < static_cast<long>(len)) return 0;
    std::memcpy(buffer + *position, text, len);
    *position += static_cast<long>(len);
    return 1;
}

int VFB_Putc_String(char byte, char *buffer, long capacity, long *position) {
    if (capacity - *position < 1) return 0;
    buffer[(*position)++] = byte;
    return 1;
}

// Output of the string form.
struct BoundedSink {
    // The buffer belongs to the caller; position is the next free byte and never passes capacity.
    char *buffer;
    long capacity;
    long position = 0;
    void byte(unsigned char c) { VFB_Putc_String(static_cast<char>(c), buffer, capacity, &position); }
    void bytes(const unsigned char *p, size_t n) {
        // Byte by byte, each fitting while room remains: the same as one
        // bulk copy of what fits.
        size_t room = static_cast<size_t>(capacity - position);
        // Source text is cut where markers are not: at capacity 10 and position 7, five bytes of
        // source still write three, while a five-byte str writes none.
        size_t take = std::min(n, room);
        std::memcpy(buffer + position, p, take);
        position += static_cast<long>(take);
    }
    void str(const std::string &s) { VFB_Puts_String(s.data(), s.size(), buffer, capacity, &position); }
};

// Output of the file form, gathered into large writes.
class FileSink {
public:
    // Borrows the file and does not close it. There is no flushing on destruction, so flush must
    // be called before the file is closed.
    explicit FileSink(FILE *f) : file_(f) { buf_.reserve(kBlock); }
    void byte(unsigned char c) {
        buf_.push_back(static_cast<char>(c));
        // Keeps the buffer below a full block between calls.
        if (buf_.size() >= kBlock) flush();
    }
    void bytes(const unsigned char *p, size_t n) {
        // Earlier bytes must go out first, or the direct write below would overtake them.
        if (buf_.size() + n > kBlock) flush();
        // The buffer is empty at this point, so a large piece can skip the copy.
        if (n >= kBlock) {
            write(p, n);
            return;
        }
        buf_.append(reinterpret_cast<const char *>(p), n);
    }
    void str(const std::string &s) { bytes(reinterpret_cast<const unsigned char *>(s.data()), s.size()); }
    void flush() {
        write(buf_.data(), buf_.size());
        buf_.clear();
    }
    // Tells about bytes already handed to the file, so it is worth asking after the last flush.
    bool failed() const { return failed_; }

private:
    static constexpr size_t kBlock = 1 << 16;
    void write(const void *p, size_t n) {
        // The first short write sticks and later ones are skipped, so no output follows a gap.
        if (n && !failed_ && std::fwrite(p, 1, n, file_) != n) failed_ = true;
    }
    FILE *file_;
    std::string buf_;
    bool failed_ = false;
};

// Finds the start marker, then (when there is one) the end marker behind
// it, and writes the replacement for what lies between. A failed partial
// match is taken up again one byte after where it began, so a marker that
// begins inside it is still found ('aab' in 'aaab').
template <class Sink>
class MarkerMachine {
public:
    // Copies the three texts but keeps a reference to the sink, which must outlive the machine.
    MarkerMachine(const char *start, const char *end, const char *repl, unsigned flags, bool firstOnly, Sink &sink)
        : start_(start), end_(end), repl_(repl), flags_(flags), firstOnly_(firstOnly), sink_(sink) {}

    // The source may be cut into blocks anywhere, even inside a marker, because the match state
    // lives in the members between calls.
    void feed(const unsigned char *p, size_t n) {
        size_t i = 0;
        while (i < n) {
            if (done_ || start_.empty()) {  // an empty start marker is never found
                sink_.bytes(p + i, n - i);
                return;
            }
            // While a partial match is held, bytes must go through step one by one; the fast
            // search is valid just at the start of a pattern.
            if (matched_ == 0) {
                // Bytes that cannot begin the pattern pass (or vanish inside
                // a pair) in one piece.
                const void *hit = std::memchr(p + i, static_cast<unsigned char>((*pat_)[0]), n - i);
                size_t stop = hit ? static_cast<size_t>(static_cast<const unsigned char *>(hit) - p) : n;
                // Text between the markers is dropped here, since the replacement takes its place.
                if (!inside_) sink_.bytes(p + i, stop - i);
                i = stop;
                if (i == n) return;
            }
            step(p[i++]);
        }
    }

    // End of the source: an unfinished partial match outside a pair is
    // written as it stands; an unfinished pair stays dropped.
    void finish() {
        // The held bytes equal the first matched_ bytes of the pattern, so they are written from
        // there and need no copy of their own.
        if (!done_ && !inside_ && matched_ > 0)
            sink_.bytes(reinterpret_cast<const unsigned char *>(pat_->data()), matched_);
        matched_ = 0;
    }

    int count() const { return count_; }
    bool done() const { return done_; }

private:
    // Feeds one byte and then the bytes given back by a failed match. A replayed byte can fail
    // again and add more, hence the loop until the stack is empty.
    void step(unsigned char c) {
        stepOne(c);
        while (!replay_.empty()) {
            unsigned char b = replay_.back();
            replay_.pop_back();
            stepOne(b);
        }
    }

    void stepOne(unsigned char c) {
        // The last pair can complete during a replay; what is still on the stack is then plain
        // text.
        if (done_) {
            sink_.byte(c);
            return;
        }
        const std::string &pat = *pat_;
        if (c == static_cast<unsigned char>(pat[matched_])) {
            if (++matched_ == pat.size()) {
                // Must be reset before complete(), which may switch to the other pattern.
                matched_ = 0;
                complete();
            }
            return;
        }
        if (matched_ == 0) {
            // No partial match is held, so the byte itself is settled: written outside a pair,
            // dropped inside.
            if (!inside_) sink_.byte(c);
            return;
        }
        // Give up the partial match: its first byte is settled, the rest and
        // c are read again (last in, first out).
        size_t k = matched_;
        matched_ = 0;
        // No match can begin at this byte any more. For 'aab' in 'aaab' the third a fails, the
        // first is written, and the other two are read again before the b completes the marker.
        if (!inside_) sink_.byte(static_cast<unsigned char>(pat[0]));
        // Pushed first so that it comes back last, after the pattern bytes that preceded it in the
        // source.
        replay_.push_back(c);
        for (size_t j = k - 1; j >= 1; --j) replay_.push_back(static_cast<unsigned char>(pat[j]));
    }

    void complete() {
        if (!inside_) {
            // The start marker goes out at once, so it is kept even if its end marker never comes.
            if (flags_ & 2u) sink_.str(start_);
            // Without an end marker the start marker alone is the thing replaced.
            if (end_.empty()) {
                replaced();
                return;
            }
            inside_ = true;
            pat_ = &end_;
            return;
        }
        // The end marker was found: the search returns to the start marker before the replacement
        // is written.
        inside_ = false;
        pat_ = &start_;
        replaced();
    }

    void replaced() {
        // The replacement precedes the kept end marker. With markers [ and ] and text x, "a[b]c"
        // becomes "axc" with flags 0 and "a[x]c" with flags 3.
        sink_.str(repl_);
        if (flags_ & 1u) sink_.str(end_);
        ++count_;
        if (firstOnly_) done_ = true;
    }

    std::string start_, end_, repl_;
    // Bit 2 keeps the start marker and bit 1 the end marker.
    unsigned flags_;
    bool firstOnly_;
    Sink &sink_;
    // Points into this same object, so a copied machine would search with the strings of the
    // original.
    const std::string *pat_ = &start_;
    // Number of pattern bytes matched and held back from the sink; below the pattern length
    // between steps.
    size_t matched_ = 0;
    bool inside_ = false;
    bool done_ = false;
    int count_ = 0;
    // A stack: the byte to be read next is at its back.
    std::vector<unsigned char> replay_;
};

}  // namespace

int VQ_ReplaceString_in_String(const char *src, const char *start, const char *end, const char *repl, char *out,
                               int capacity, unsigned int flags) noexcept {
    return VQ_InnerGuarded([&]() -> int {
        std::string source(src);  // out may be the same buffer as src
        // A negative capacity counts as 0, so the room computed in the sink cannot be negative.
        BoundedSink sink{out, std::max(capacity, 0)};
        // With firstOnly false, each pair in the text is replaced.
        MarkerMachine<BoundedSink> machine(start, end, repl, flags, false, sink);
        machine.feed(reinterpret_cast<const unsigned char *>(source.data()), source.size());
        machine.finish();
        // The position can reach capacity, so out needs capacity + 1 bytes for the terminator.
        out[sink.position] = '\0';
        // Counts the pairs found, including those whose replacement did not fit.
        return machine.count();
    });
}

int VQ_ReplaceString_in_String2(const char *src, const char *find, const char *repl, int capacity, char *out) noexcept {
    return VQ_InnerGuarded([&]() -> int {
        // The empty end marker makes find itself the text to be replaced, at each place it occurs.
        return VQ_ReplaceString_in_String(src, find, "", repl, out, capacity, 0);
    });
}

int VQ_ReplaceString_in_File(const char *srcPath, const char *start, const char *end, const char *repl,
                             const char *dstPath, unsigned int flags) noexcept {
    return VQ_InnerGuarded([&]() -> int {
        // Opened before the output, so a missing source leaves an existing destination untouched.
        // Binary mode keeps line ends as they are.
        FILE *in = std::fopen(srcPath, "rb");
        if (!in) return -1;
        // Opening empties the destination, so the two paths must not name the same file.
        FILE *out = std::fopen(dstPath, "wb");
        if (!out) {
            std::fclose(in);
            return -2;
        }
        FileSink sink(out);
        // With firstOnly true, the first pair is replaced and the rest of the file is copied.
        MarkerMachine<FileSink> machine(start, end, repl, flags, true, sink);
        std::vector<unsigned char> block(1 << 16);
        size_t got;
        while ((got = std::fread(block.data(), 1, block.size(), in)) > 0) machine.feed(block.data(), got);
        machine.finish();
        sink.flush();
        // Must be asked before the file is closed; the read loop ends alike on an error and at the
        // end of the file.
        bool readFailed = std::ferror(in) != 0;
        std::fclose(in);
        // fclose stands first so that it runs in each case; it can report errors of writes that
        // were still buffered.
        bool writeFailed = std::fclose(out) != 0 || sink.failed();
        // A read error wins over a write error; 1 means replaced and 0 means that no complete pair
        // was found.
        if (readFailed) return -1;
        if (writeFailed) return -2;
        return machine.done() ? 1 : 0;
    });
}

// ===========================================================================
// Items, words, numbers and date texts
// ===========================================================================

int VQ_Move_String_Index_next_string(const char *text, const char *pattern) noexcept {
    // strstr finds an empty pattern everywhere, so it is turned away here as not found.
    if (!*pattern) return -1;
    // The leftmost occurrence, wherever it begins.
    const char *hit = std::strstr(text, pattern);
    // The index just behind the match: "key=" in "key=5" gives 4, where the value begins.
    return hit ? static_cast<int>(hit - text + static_cast<long>(std::strlen(pattern))) : -1;
}

// Copies the rest of the line behind key: "h=" in "w=5\nh=7" gives "7".
char *VQ_GetStringItem_from_String(const char *text, const char *key, char *dst) noexcept {
    return VQ_InnerGuarded([&]() -> char * {
        int at = VQ_Move_String_Index_next_string(text, key);
        // A missing key leaves dst as it was, so a caller can put its default there beforehand.
        if (at < 0) return dst;
        VQ_sgets(dst, -1, text + at);
        // VQ_sgets keeps the newline, so it is taken off afterwards; mode 2 does nothing on a last
        // line without one.
        VQ_Del_nl(dst, 2);
        return dst;
    });
}

namespace {
constexpr int kItemSize = 256;  // value buffer of the number readers

// The item behind key, cut to 255 bytes; empty when the key is missing.
std::string itemValue(const char *text, const char *key) {
    // Starts empty, so a missing key and an empty value look the same to the number readers.
    char value[kItemSize] = "";
    int at = VQ_Move_String_Index_next_string(text, key);
    if (at >= 0) {
        VQ_sgets(value, kItemSize, text + at);
        VQ_Del_nl(value, 2);
    }
    return value;
}
}  // namespace

long VQ_GetStringItem_long_from_String(const char *text, const char *key, int deflt) noexcept {
    return VQ_InnerGuarded([&]() -> long {
        std::string value = itemValue(text, key);
        // The default stands for a missing or empty value alone: "12px" gives 12, and a text
        // without a leading number gives 0.
        return value.empty() ? deflt : std::strtol(value.c_str(), nullptr, 10);
    });
}

double VQ_GetStringItem_double_from_String(const char *text, const char *key, double deflt) noexcept {
    return VQ_InnerGuarded([&]() -> double {
        std::string value = itemValue(text, key);
        // As for the long reader, text that is no number gives 0 and not the default; strtod takes
        // its decimal point from the locale.
        return value.empty() ? deflt : std::strtod(value.c_str(), nullptr);
    });
}

int VQStr_GetNumItem_in_String(const char *text, int max, int *offsets) noexcept {
    int words = 0;
    size_t i = 0;
    for (;;) {
        while (text[i] && VQ_InnerIsWS(ub(text[i]))) ++i;
        if (!text[i]) return words;
        // Words past max are still counted though not stored, so the result can exceed max. With
        // max at 0, offsets may be null.
        if (words < max) offsets[words] = static_cast<int>(i);
        ++words;
        while (text[i] && !VQ_InnerIsWS(ub(text[i]))) ++i;
    }
}

// Copies word n, using offsets from VQStr_GetNumItem_in_String when given. They must belong to
// this text, and count must not exceed the entries really stored.
int VQStr_GetStr_in_String(const char *text, int n, char *dst, int count, const int *offsets) noexcept {
    return VQ_InnerGuarded([&]() -> int {
        std::vector<int> own;
        if (count <= 0 || !offsets) {
            // The first pass counts and the second fills a table of exactly that size.
            own.resize(static_cast<size_t>(VQStr_GetNumItem_in_String(text, 0, nullptr)));
            count = VQStr_GetNumItem_in_String(text, static_cast<int>(own.size()), own.data());
            offsets = own.data();
        }
        if (n < 0 || n >= count) {
            dst[0] = '\0';
            return 0;
        }
        int len = static_cast<int>(std::strlen(text));
        // Runs up to the next word, so the blanks in between come along at first.
        int to = n + 1 < count ? offsets[n + 1] : len;
        VQStr_GetString_for_IndexRange(text, dst, offsets[n], to);
        // A limit of 0 removes those blanks: in "ab  cd e", word 1 covers 4..7, "cd ", and ends as
        // "cd".
        VQ_Limit_ContWS(dst, dst, 0);
        return 1;
    });
}

// Reads the first run of digits, or the last one when last is set: "ab12c345" gives 12 at 2..3, or
// 345 at 5..7. Signs are ignored. Without digits the result is 0 and both indices stay unwritten.
long VQStr_Extract_IntNumber_in_String(const char *text, int last, int *first_index, int *last_index) noexcept {
    constexpr int kMaxDigits = 19;
    long value = 0;
    for (int i = 0; text[i];) {
        if (!VQ_InnerIsDigit(ub(text[i]))) {
            ++i;
            continue;
        }
        int first = i;
        char digits[kMaxDigits + 1];
        int n = 0;
        // The index runs over the whole number while digits past the 19th are dropped, so
        // last_index still names its true end.
        for (; VQ_InnerIsDigit(ub(text[i])); ++i)
            if (n < kMaxDigits) digits[n++] = text[i];
        digits[n] = '\0';
        // strtol stops at the largest long when 19 digits exceed it.
        value = std::strtol(digits, nullptr, 10);
        *first_index = first;
        *last_index = i - 1;
        if (!last) break;
    }
    return value;
}

// Puts value in place of the bytes from..to, both included, so the indices of
// VQStr_Extract_IntNumber_in_String fit directly: "ab12c" with 2, 3 and 7 gives "ab7c".
void VQStr_Append_IntNumber_in_String(char *dst, const char *src, int from, int to, int value) noexcept {
    VQ_InnerGuarded([&] {
        std::string s(src);
        // -1 stands for no number found: the text is copied unchanged.
        if (from == -1) {
            putResult(s, dst);
            return;
        }
        size_t head = static_cast<size_t>(std::clamp<long>(from, 0, static_cast<long>(s.size())));
        // Widening to before adding 1 avoids an overflow at the largest int. A to below from cuts
        // nothing, which makes this an insertion.
        size_t tail = static_cast<size_t>(std::clamp<long>(static_cast<long>(to) + 1, static_cast<long>(head),
                                                           static_cast<long>(s.size())));
        // The longest int takes 11 characters and a terminator. Leading zeros of the old number
        // are not restored.
        char number[16];
        std::snprintf(number, sizeof number, "%d", value);
        putResult(s.substr(0, head) + number + s.substr(tail), dst);
    });
}

void VQ_Generate_Date_string(const struct tm *t, char *dst) noexcept {
    // Begins with Sunday, in step with tm_wday, which counts from 0 at Sunday.
    const char *days[] = {VQ_KO("일요일"), VQ_KO("월요일"), VQ_KO("화요일"), VQ_KO("수요일"),
                          VQ_KO("목요일"), VQ_KO("금요일"), VQ_KO("토요일")};
    // struct tm counts years from 1900 and months from 0. The length returned marks where the day
    // name goes.
    int n = std::sprintf(dst, VQ_KO("%4d년 %d월 %d일 "), t->tm_year + 1900, t->tm_mon + 1, t->tm_mday);
    // A weekday outside 0..6 leaves the date without a day name instead of reading past the table.
    if (t->tm_wday >= 0 && t->tm_wday <= 6) std::strcpy(dst + n, days[t->tm_wday]);
}

void VQ_Generate_Time_string(const struct tm *t, char *dst) noexcept {
    std::sprintf(dst, "%02d:%02d:%02d", t->tm_hour, t->tm_min, t->tm_sec);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
char *VQ_GenString_by_DateTime(char *dst, const char *format, int mode, int year, int month, int day, int hour,
                               int minute, int second) noexcept {
    // The format must take exactly the ints its mode passes: three in modes 0 and 1, six in mode
    // 2. Another mode leaves dst unwritten.
    switch (mode) {
        case 0: std::sprintf(dst, format, year, month, day); break;
        case 1: std::sprintf(dst, format, hour, minute, second); break;
        case 2: std::sprintf(dst, format, year, month, day, hour, minute, second); break;
        default: break;
    }
    return dst;
}
#pragma GCC diagnostic pop

char *VQ_GenString_by_CurrDateTime(char *dst, const char *format, int mode) noexcept {
    time_t now = std::time(nullptr);
    struct tm t {};
    // Fills the local struct, so no static buffer is shared with other threads.
    localtime_r(&now, &t);
    return VQ_GenString_by_DateTime(dst, format, mode, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                                    t.tm_min, t.tm_sec);
}

int VQStr_GenString_Time_by_seconds(char *dst, double seconds, int style) noexcept {
    // An unknown style leaves dst unwritten and still returns 1.
    if (style < 0 || style > 2) return 1;
    // Durations beyond the int range are shown as its limit (not a number: 0).
    constexpr double kMax = 2147483647.0;
    // Must come before the cast, as converting a double outside the int range is undefined. NaN is
    // tested apart because clamp would let it through.
    seconds = std::isnan(seconds) ? 0.0 : std::clamp(seconds, -kMax, kMax);
    int s = static_cast<int>(seconds);
    double frac = seconds - s;
    // For 93784.5 this gives 26 hours, 3 minutes and 4 seconds; the next lines turn the 26 hours
    // into 1 day and 2 hours, and fsec becomes 4.5.
    int h = s / 3600, m = (s / 60) % 60, sec = s % 60;
    int d = h / 24;
    h %= 24;
    double fsec = sec + frac;
    // Chooses the integer form of style 2, so whole seconds show no decimals.
    bool whole = frac < 1e-7;
    // The largest unit that is not zero leads the text, and the units above it are left out.
    if (d) {
        // Styles 0 and 1 differ in the word for hours; style 2 uses colons.
        if (style == 0) std::sprintf(dst, VQ_KO("%d일 %d시간 %d분 %g초"), d, h, m, fsec);
        else if (style == 1) std::sprintf(dst, VQ_KO("%d일 %d시 %d분 %g초"), d, h, m, fsec);
        else if (whole) std::sprintf(dst, VQ_KO("%d일 %d:%02d:%02d"), d, h, m, sec);
        else std::sprintf(dst, VQ_KO("%d일 %d:%02d:%06.3f"), d, h, m, fsec);
    } else if (h) {
        // In style 2, 3723 seconds give "1:02:03" and 3723.5 give "1:02:03.500"; the width of 6
        // counts the point and three decimals, which keeps the seconds at two digits.
        if (style == 0) std::sprintf(dst, VQ_KO("%d시간 %d분 %g초"), h, m, fsec);
        else if (style == 1) std::sprintf(dst, VQ_KO("%d시 %d분 %g초"), h, m, fsec);
        else if (whole) std::sprintf(dst, "%d:%02d:%02d", h, m, sec);
        else std::sprintf(dst, "%d:%02d:%06.3f", h, m, fsec);
    } else if (m) {
        // Without hours, styles 0 and 1 read the same; style 2 shows 75 seconds as "1:15".
        if (style != 2) std::sprintf(dst, VQ_KO("%d분 %g초"), m, fsec);
        else if (whole) std::sprintf(dst, "%d:%02d", m, sec);
        else std::sprintf(dst, "%d:%06.3f", m, fsec);
    } else {
        // Style 2 leaves a bare number here, such as "42.5", with no unit or colon.
        std::sprintf(dst, style != 2 ? VQ_KO("%g초") : "%g", fsec);
    }
    return 1;
}
