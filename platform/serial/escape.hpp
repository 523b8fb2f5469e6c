// Text the system hands us about a device (process names, link names, USB
// maker and product strings) made safe to show: one line of printable text.
#pragma once

#include <string>
#include <string_view>

namespace rte::serial {

// A backslash as \\, TAB, LF and CR as \t, \n, \r, other control bytes (C0,
// DEL, the C1 controls U+0080 to U+009F) and bytes that start no valid UTF-8
// sequence as \xhh, one escape a byte; valid UTF-8 is kept as it is. At most
// `limit` bytes come out, cut before an escape or a character that would
// not fit whole.
std::string escapeText(std::string_view text, size_t limit = std::string::npos);

}  // namespace rte::serial
