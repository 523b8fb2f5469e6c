// Text that comes from outside (the gateway's lines, device and process
// names, file names) made safe to show or write: one line, no control
// bytes, nothing a terminal or a JSON reader would take for its own.
#pragma once

#include <string>
#include <string_view>

namespace vantor {

// Quotes and backslashes escaped, CR, LF and TAB as \r, \n, \t, other
// control bytes (C0, DEL, C1) and bytes that are not valid UTF-8 as \xhh;
// valid UTF-8 is kept as it is.
std::string visible(std::string_view text);
// As visible, but quotes and backslashes stay as they are: for a text this
// program composed around parts from outside, which may already be escaped
// (printable of printable is the same text).
std::string printable(std::string_view text);
// A JSON string literal, quotes included: control bytes as \u00hh, bytes
// that are not valid UTF-8 as the Latin-1 character of the byte, so the
// document stays valid whatever the text held.
std::string jsonString(std::string_view text);
// Valid UTF-8 as it is, and every other byte as the Latin-1 character of
// its value: text any UTF-8 reader (a JSON library) takes, in which each
// byte can still be told (jsonString, without the escapes and quotes).
std::string latin1Fallback(std::string_view text);

}  // namespace vantor
