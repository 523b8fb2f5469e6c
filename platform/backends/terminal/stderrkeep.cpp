// The bounded keeper of stderr (see stderrkeep.hpp). The text is kept as it
// came, in a ring; it is escaped only when written out, so the count of
// bytes let go is a count of the program's own bytes.
#include "backends/terminal/stderrkeep.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rte::term {

namespace {

// Output through a small buffer, with write(2) only.
class Out {
public:
    explicit Out(int fd) : fd_(fd) {}
    ~Out() { flush(); }
    void put(const char *s, std::size_t n) {
        if (n) endsLine_ = s[n - 1] == '\n';
        while (n) {
            if (used_ == sizeof buf_) flush();
            std::size_t k = n < sizeof buf_ - used_ ? n : sizeof buf_ - used_;
            std::memcpy(buf_ + used_, s, k);
            used_ += k;
            s += k;
            n -= k;
        }
    }
    void put(const char *s) { put(s, std::strlen(s)); }
    void number(unsigned long long v) {
        char digits[24];
        std::size_t n = 0;
        do {
            digits[sizeof digits - 1 - n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        put(digits + sizeof digits - n, n);
    }
    void hex(unsigned char b) {
        static const char kDigits[] = "0123456789abcdef";
        char s[4] = {'\\', 'x', kDigits[b >> 4], kDigits[b & 15]};
        put(s, 4);
    }
    bool endsLine() const { return endsLine_; }
    void flush() {
        std::size_t done = 0;
        while (done < used_) {
            ssize_t n = ::write(fd_, buf_ + done, used_ - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        used_ = 0;
    }

private:
    int fd_;
    char buf_[512];
    std::size_t used_ = 0;
    bool endsLine_ = true;
};

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at i (before end), or 0.
template <class At>
std::size_t utf8Length(const At &at, std::size_t i, std::size_t end) {
    unsigned char b = at(i);
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (end - i < len) return 0;
    unsigned char second = at(i + 1);
    if (second < lo || second > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (!continuation(at(i + k))) return 0;
    return len;
}

// Bytes [from, to) of `at`, escaped: printable ASCII, TAB, LF and
// well-formed UTF-8 other than the C1 controls as they are; CR as \r;
// every other byte as \xhh.
template <class At>
void escaped(Out &out, const At &at, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to;) {
        unsigned char b = at(i);
        if ((b >= 0x20 && b < 0x7F) || b == '\n' || b == '\t') {
            char c = static_cast<char>(b);
            out.put(&c, 1);
            ++i;
            continue;
        }
        if (b == '\r') {
            out.put("\\r", 2);
            ++i;
            continue;
        }
        std::size_t len = b >= 0x80 ? utf8Length(at, i, to) : 0;
        bool c1 = len == 2 && b == 0xC2 && at(i + 1) < 0xA0;
        if (len == 0 || c1) {
            out.hex(b);
            ++i;
            continue;
        }
        for (std::size_t k = 0; k < len; ++k) {
            char c = static_cast<char>(at(i + k));
            out.put(&c, 1);
        }
        i += len;
    }
}

// "... the line above came N more times", ended, into note; its length.
std::size_t repeatNote(char (&note)[80], unsigned long long repeats) {
    bool one = repeats == 1;
    std::size_t n = 0;
    auto add = [&](const char *s) {
        std::size_t k = std::strlen(s);
        std::memcpy(note + n, s, k);
        n += k;
    };
    add("... the line above came ");
    char digits[24];
    std::size_t d = 0;
    do {
        digits[d++] = static_cast<char>('0' + repeats % 10);
        repeats /= 10;
    } while (repeats);
    while (d) note[n++] = digits[--d];
    add(one ? " more time\n" : " more times\n");
    return n;
}

}  // namespace

void StderrKeeper::feed(const char *data, std::size_t size) noexcept {
    while (size) {
        const char *nl = static_cast<const char *>(std::memchr(data, '\n', size));
        std::size_t chunk = nl ? static_cast<std::size_t>(nl - data) : size;
        if (streaming_) {
            keep(data, chunk);
        } else if (lineSize_ + chunk <= kLine) {
            std::memcpy(line_ + lineSize_, data, chunk);
            lineSize_ += chunk;
        } else {
            // Too long to compare: it is kept as it comes.
            endRepeats();
            keep(line_, lineSize_);
            lineSize_ = 0;
            haveLast_ = false;
            streaming_ = true;
            keep(data, chunk);
        }
        if (!nl) return;
        endLine();
        data += chunk + 1;
        size -= chunk + 1;
    }
}

void StderrKeeper::endLine() noexcept {
    if (streaming_) {
        keep("\n", 1);
        streaming_ = false;
        return;
    }
    if (haveLast_ && lineSize_ == lastSize_ && std::memcmp(line_, last_, lineSize_) == 0) {
        ++repeats_;
        lineSize_ = 0;
        return;
    }
    endRepeats();
    keep(line_, lineSize_);
    keep("\n", 1);
    std::memcpy(last_, line_, lineSize_);
    lastSize_ = lineSize_;
    haveLast_ = true;
    lineSize_ = 0;
}

// The count of repeats goes into the text once another line comes.
void StderrKeeper::endRepeats() noexcept {
    if (!repeats_) return;
    char note[80];
    std::size_t n = repeatNote(note, repeats_);
    repeats_ = 0;
    keep(note, n);
}

// Into the ring; the oldest bytes go to make room, and are counted. The
// last byte let go tells whether the ring now starts inside a line.
void StderrKeeper::keep(const char *s, std::size_t n) noexcept {
    if (n >= kKept) {
        if (n > kKept) cutLine_ = s[n - kKept - 1] != '\n';
        else cutLine_ = size_ && ring_[(start_ + size_ - 1) % kKept] != '\n';
        dropped_ += size_ + (n - kKept);
        s += n - kKept;
        n = kKept;
        start_ = 0;
        size_ = 0;
    }
    if (n > kKept - size_) {
        std::size_t let = n - (kKept - size_);
        cutLine_ = ring_[(start_ + let - 1) % kKept] != '\n';
        start_ = (start_ + let) % kKept;
        size_ -= let;
        dropped_ += let;
    }
    std::size_t end = (start_ + size_) % kKept;
    std::size_t first = n < kKept - end ? n : kKept - end;
    std::memcpy(ring_ + end, s, first);
    std::memcpy(ring_, s + first, n - first);
    size_ += n;
}

void StderrKeeper::write(int fd) const noexcept {
    // Read as it is, even if a signal came in the middle of a change.
    std::size_t start = start_ < kKept ? start_ : 0, size = size_ <= kKept ? size_ : kKept;
    std::size_t lineSize = lineSize_ <= kLine ? lineSize_ : kLine;
    auto ring = [&](std::size_t i) { return static_cast<unsigned char>(ring_[(start + i) % kKept]); };
    auto line = [&](std::size_t i) { return static_cast<unsigned char>(line_[i]); };

    // Once bytes were let go, the text starts at the first whole line.
    std::size_t from = 0;
    unsigned long long dropped = dropped_;
    if (cutLine_) {
        std::size_t i = 0;
        while (i < size && ring(i) != '\n') ++i;
        if (i < size) {
            from = i + 1;
            dropped += from;
        }
    }
    Out out(fd);
    if (lost_) out.put("... stderr came faster than it could be kept: some of it may be missing\n");
    if (dropped) {
        out.put("... ");
        out.number(dropped);
        out.put(dropped == 1 ? " earlier byte of stderr dropped\n" : " earlier bytes of stderr dropped\n");
    }
    escaped(out, ring, from, size);
    if (!out.endsLine()) out.put("\n");
    if (repeats_) {
        char note[80];
        out.put(note, repeatNote(note, repeats_));
    }
    if (!streaming_ && lineSize) {
        escaped(out, line, 0, lineSize);
        out.put("\n");
    }
}

void StderrKeeper::clear() noexcept {
    start_ = size_ = lineSize_ = lastSize_ = 0;
    streaming_ = haveLast_ = lost_ = cutLine_ = false;
    repeats_ = dropped_ = 0;
}

}  // namespace rte::term
