// What the program writes to stderr while the screen is the terminal back
// end's, kept for the end in a fixed amount of memory: the newest kKept
// bytes, a line that comes again and again kept once with a count, and a
// count of the bytes let go to make room. It is shown escaped (control
// bytes and bytes that are not UTF-8 as \xhh; TAB and line ends kept), so
// nothing a program or a device put in a message can move the cursor,
// retitle or reset the terminal it is shown on.
//
// Nothing here allocates or locks, and write() calls write(2) only: it is
// safe in a handler of a signal that ends the program.
#pragma once

#include <cstddef>

namespace rte::term {

class StderrKeeper {
public:
    static constexpr std::size_t kKept = 8192;
    // A line up to this long is compared with the one before it; a longer
    // one is kept as it comes.
    static constexpr std::size_t kLine = 1024;

    void feed(const char *data, std::size_t size) noexcept;
    // Some of stderr may have been lost before it could be kept (it came
    // faster than it was read).
    void lost() noexcept { lost_ = true; }
    // Writes what is kept to fd: a line with the count of bytes let go,
    // the kept text, the count of repeats of its last line and the line in
    // progress, each line ended.
    void write(int fd) const noexcept;
    void clear() noexcept;

private:
    void keep(const char *s, std::size_t n) noexcept;
    void endLine() noexcept;
    void endRepeats() noexcept;

    char ring_[kKept];
    std::size_t start_ = 0, size_ = 0;
    bool cutLine_ = false;  // bytes were let go from the middle of its first line
    char line_[kLine];  // the line in progress
    std::size_t lineSize_ = 0;
    bool streaming_ = false;  // the line in progress outgrew line_: it goes straight to ring_
    char last_[kLine];        // the last line kept
    std::size_t lastSize_ = 0;
    bool haveLast_ = false;
    unsigned long long repeats_ = 0, dropped_ = 0;
    bool lost_ = false;
};

}  // namespace rte::term
