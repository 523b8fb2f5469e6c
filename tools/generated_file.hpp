// Writing a generated file for the build.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

// Writes text to path unless the file already holds exactly that text, so
// that what depends on it is not rebuilt for nothing. Returns 0 or 1 (an
// exit status).
inline int writeGeneratedFile(const std::string &path, const std::string &text) {
    std::ifstream old(path);
    std::stringstream oldText;
    oldText << old.rdbuf();
    if (old && oldText.str() == text) return 0;
    std::ofstream out(path, std::ios::trunc);
    out << text;
    return out ? 0 : 1;
}
