// Byte classes shared by the text families (string, parser, older helpers).
#pragma once

// Whitespace of the text functions: bytes 9 to 13 and 32. Bytes of 128 and
// above (CP949 lead and trail bytes) are never whitespace, digits or letters.
inline bool VQ_InnerIsWS(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
inline bool VQ_InnerIsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// Path parts are separated by either slash.
inline bool VQ_InnerIsSep(char c) { return c == '\\' || c == '/'; }
