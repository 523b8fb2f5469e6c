// uirheader RESOURCE-FILE HEADER: writes the C header that names a
// resource file's panels (by resource number) and controls (by identifier)
// and declares the callbacks it binds, so that a program's callbacks are
// checked against the signatures the engine calls them with.
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "generated_file.hpp"

#include "resource/resource.hpp"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: uirheader RESOURCE-FILE HEADER\n");
        return 2;
    }
    rte::ResourceFile rf;
    std::string why;
    if (rte::readResourceFile(argv[1], rf, why) < 0) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    std::string base = argv[1];
    base = base.substr(base.find_last_of('/') + 1);
    std::ostringstream o;
    o << "/* Generated from " << base << " by uirheader; do not edit. */\n"
      << "#pragma once\n\n#include \"rte.h\"\n\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
    std::set<std::string> panelCallbacks, controlCallbacks;
    for (auto &p : rf.panels) {
        o << "#define " << p.name << " " << p.resource << "\n";
        for (auto &c : p.controls) o << "#define " << p.name << "_" << c.name << " " << c.id << "\n";
        o << "\n";
        if (!p.callback.empty()) panelCallbacks.insert(p.callback);
        for (auto &c : p.controls)
            if (!c.callback.empty()) controlCallbacks.insert(c.callback);
    }
    // Callbacks are bound by name at run time: they must be visible symbols.
    const char *visible = "__attribute__((visibility(\"default\"))) ";
    for (auto &name : panelCallbacks)
        o << visible << "int " << name
          << "(int panel, int event, void *callbackData, int eventData1, int eventData2);\n";
    for (auto &name : controlCallbacks)
        o << visible << "int " << name
          << "(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);\n";
    o << "\n#ifdef __cplusplus\n}\n#endif\n";
    return writeGeneratedFile(argv[2], o.str());
}
