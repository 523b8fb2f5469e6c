// Loading and unloading the library: the run-time engine is started for it
// and closed again, so a client's panels and the library's helpers share it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>
#include "rte.h"
#include "vq_internal.hpp"

namespace {

__attribute__((constructor)) void libraryLoaded() {
    if (!InitCVIRTEEx(nullptr, nullptr, nullptr)) {
        std::fprintf(stderr, "VQManip: the run-time engine could not be started\n");
        std::abort();
    }
}

__attribute__((destructor)) void libraryUnloaded() { CloseCVIRTE(); }

}  // namespace

std::string VQ_InnerCp949(const char *utf8) noexcept {
    return VQ_InnerGuarded([&] {
        std::string out(std::strlen(utf8) + 1, '\0');
        int n = RTE_Utf8ToCp949(utf8, out.data(), out.size());
        out.resize(n < 0 ? 0 : static_cast<size_t>(n));
        return out;
    });
}

void VQ_InnerFatalMessage(const char *title, const char *text) {
    MessagePopup(title, text);
    std::exit(EXIT_FAILURE);
}

void VQ_InnerFatalNoMemory(int language) {
    if (language == VQ_LANGUAGE_KOREAN) {
        MessagePopup(VQ_KO("에러"), VQ_KO("메모리가 할당되지 않습니다.\n프로그램을 종료합니다."));
    } else if (language == VQ_LANGUAGE_ENGLISH) {
        MessagePopup("Error", "Memory not allocated!\nProgram will exit");
    }
    std::exit(EXIT_FAILURE);
}
