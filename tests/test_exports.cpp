// Each shared library exports exactly the names its headers mark for
// export, with C linkage; nothing internal leaks (no C++ names at all). The
// window system and the curses library stay in the back ends' modules.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "rte.h"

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

TEST(Exports, BackEndModulesExportTheirEntryPointOnly) {
    int found = 0;
    for (const char *name : {"desktop", "terminal"}) {
        std::string file = std::string(VQ_MODULE_DIR) + "/" + name + ".so";
        if (access(file.c_str(), R_OK) != 0) continue;  // a build without that back end
        ++found;
        expectExactly(file, "RTE_MODULE_API", std::string(VQ_SOURCE_DIR) + "/platform/include/rte_module.h");
    }
    EXPECT_GT(found, 0) << "no back-end module in " << VQ_MODULE_DIR;
}

// Neither library needs a window system or a curses library, and a program
// that shows nothing on either loads none.
TEST(Exports, OnlyTheModulesLoadAWindowSystemOrCurses) {
    const char *heavy[] = {"libfltk", "libX11", "libncurses", "libtinfo"};
    for (const char *library : {VQ_RTE_FILE, VQ_LIBRARY_FILE})
        for (auto &line : lines(std::string("readelf -d '") + library + "'"))
            for (const char *h : heavy)
                EXPECT_EQ(line.find(h), std::string::npos) << library << ": " << line;

    ASSERT_EQ(InitCVIRTE(nullptr, nullptr, nullptr), 1);  // headless, as every test here runs
    ASSERT_GT(NewPanel(0, "Panel", 0, 0, 100, 100), 0);
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        for (const char *h : heavy) EXPECT_EQ(line.find(h), std::string::npos) << line;
}

}  // namespace
