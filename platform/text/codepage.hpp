// CP949 <-> UTF-8. Text inside the system is CP949 bytes; source files keep
// Korean literals in UTF-8 and convert them once, at first use.
#pragma once

#include <string>

namespace rte {

// Converts between two iconv encodings. Each invalid or unmappable input
// byte becomes `replacement` in out; with a null replacement the conversion
// stops there. False when anything was replaced or stopped, or the
// encodings are unknown (out is then the input unchanged).
bool convertText(const char *to, const char *from, const std::string &in, std::string &out,
                 const char *replacement);

// Invalid or unmappable input bytes become '?' in the result.
std::string toUtf8(const std::string &cp949);
std::string toCp949(const std::string &utf8);

}  // namespace rte
