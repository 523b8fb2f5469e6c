// The library exports exactly the names its header marks VQ_API, with C
// linkage; nothing internal leaks.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include "testutil.hpp"

namespace {

std::set<std::string> declaredNames() {
    std::string header = vqtest::readFile(std::string(VQ_SOURCE_DIR) + "/library/VQManip.h");
    // Drop comments and preprocessor lines (by hand: std::regex recurses per
    // character and long comments would exhaust the stack).
    std::string text;
    for (size_t i = 0; i < header.size();) {
        if (header.compare(i, 2, "/*") == 0) {
            size_t end = header.find("*/", i + 2);
            i = end == std::string::npos ? header.size() : end + 2;
            text += ' ';
        } else if (header.compare(i, 2, "//") == 0 ||
                   (header[i] == '#' && (i == 0 || text.empty() || text.back() == '\n'))) {
            size_t end = header.find('\n', i);
            i = end == std::string::npos ? header.size() : end;
        } else {
            text += header[i++];
        }
    }
    header = text;
    std::set<std::string> names;
    std::regex decl(R"(VQ_API\s+([^;{]*?)\b([A-Za-z_]\w*)\s*(\(|\[|;))");
    for (std::sregex_iterator it(header.begin(), header.end(), decl), end; it != end; ++it) {
        std::string name = (*it)[2];
        if (name == "const" || name == "extern") continue;
        names.insert(name);
    }
    return names;
}

std::set<std::string> exportedNames(const std::string &library) {
    std::set<std::string> names;
    FILE *p = popen(("nm -D --defined-only '" + library + "'").c_str(), "r");
    if (!p) return names;
    char line[1024];
    while (fgets(line, sizeof line, p)) {
        std::string s(line);
        // "ADDRESS TYPE NAME": keep functions and data (not the linker's own).
        char addr[64], type[8], name[900];
        if (sscanf(s.c_str(), "%63s %7s %899s", addr, type, name) != 3) continue;
        std::string n(name);
        if (n.find('@') != std::string::npos) n = n.substr(0, n.find('@'));
        if (n.empty() || n[0] == '_' ) {
            if (n.rfind("_Z", 0) == 0) names.insert(n);  // a C++ name would be a leak
            continue;
        }
        names.insert(n);
    }
    pclose(p);
    return names;
}

TEST(Exports, LibraryExportsExactlyTheDeclaredInterface) {
    std::set<std::string> declared = declaredNames();
    std::set<std::string> exported = exportedNames(VQ_LIBRARY_FILE);
    ASSERT_FALSE(declared.empty());
    ASSERT_FALSE(exported.empty()) << "nm could not read " << VQ_LIBRARY_FILE;
    std::string missing, extra;
    for (auto &n : declared)
        if (!exported.count(n)) missing += " " + n;
    for (auto &n : exported)
        if (!declared.count(n)) extra += " " + n;
    EXPECT_TRUE(missing.empty()) << "declared VQ_API but not exported:" << missing;
    EXPECT_TRUE(extra.empty()) << "exported but not declared VQ_API in VQManip.h:" << extra;
    EXPECT_TRUE(exported.count("VQIntObj_Initialize"));
}

}  // namespace
