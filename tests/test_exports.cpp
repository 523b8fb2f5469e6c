// Each shared library exports exactly the names its headers mark for
// export, with C linkage; nothing internal leaks (no C++ names at all).
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

std::set<std::string> lines(const std::string &command) {
    std::set<std::string> out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return out;
    char line[2048];
    while (fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        if (!s.empty()) out.insert(s);
    }
    pclose(p);
    return out;
}

// Functions and data the library defines and exports (not the linker's own
// _init/_fini/_edata/... nor version nodes).
std::set<std::string> exported(const std::string &library) {
    std::set<std::string> names;
    for (auto &line : lines("nm -D --defined-only '" + library + "'")) {
        char addr[64], type[8], name[1500];
        if (sscanf(line.c_str(), "%63s %7s %1499s", addr, type, name) != 3) continue;
        std::string n(name);
        n = n.substr(0, n.find('@'));
        if (std::string("TtDdBbRrVWiu").find(type[0]) == std::string::npos) continue;
        if (n.rfind("_Z", 0) != 0 && (n.empty() || n[0] == '_')) continue;
        names.insert(n);
    }
    return names;
}

void expectExactly(const std::string &library, const std::string &macro, const std::string &headers) {
    std::set<std::string> declared = lines(std::string(VQ_EXPORTMAP) + " --list " + macro + " " + headers);
    std::set<std::string> got = exported(library);
    ASSERT_FALSE(declared.empty()) << macro;
    ASSERT_FALSE(got.empty()) << "nm could not read " << library;
    std::string missing, extra;
    for (auto &n : declared)
        if (!got.count(n)) missing += " " + n;
    for (auto &n : got)
        if (!declared.count(n)) extra += " " + n;
    EXPECT_TRUE(missing.empty()) << library << ": declared " << macro << " but not defined:" << missing;
    EXPECT_TRUE(extra.empty()) << library << ": exported but not declared " << macro << ":" << extra;
}

TEST(Exports, VQManipExportsExactlyItsHeader) {
    expectExactly(VQ_LIBRARY_FILE, "VQ_API", std::string(VQ_SOURCE_DIR) + "/library/VQManip.h");
    auto got = exported(VQ_LIBRARY_FILE);
    for (const char *n : {"VQIntObj_Initialize", "VQIntObj_Initialize2", "VQIntObj_Finish"})
        EXPECT_TRUE(got.count(n)) << n;
}

TEST(Exports, EngineExportsExactlyItsHeaders) {
    expectExactly(VQ_RTE_FILE, "RTE_API", std::string(VQ_SOURCE_DIR) + "/platform/include/*.h " + VQ_SOURCE_DIR + "/platform/testing/*.h");
}

}  // namespace
