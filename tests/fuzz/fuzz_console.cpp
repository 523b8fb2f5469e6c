// The console's reply handling on arbitrary bytes. The first byte chooses:
//  even - the rest arrives on the serial line and the reception callback
//         reads each line of it;
//  odd  - the rest (to its first NUL) is typed as a reply and read.
// No node picture may leave the values 0 to 5, and the reply buffer stays
// terminated.
#include <cstdlib>
#include <cstring>
#include <string>

#include "Vantor.h"
#include "fuzz_pty.hpp"
#include "rte_test.h"

namespace {

constexpr int kPort = 1;

void checkConsole() {
    if (!std::memchr(Serial_Read, '\0', sizeof Serial_Read)) std::abort();
    for (int i = 0; i < 200; ++i) {
        int value = -1;
        GetCtrlVal(main_panel, caPicRing.items[i], &value);
        if (value < 0 || value > 5) std::abort();
    }
}

// The console as its start-up leaves it, with its port open on a
// pseudo-terminal and the reception callback installed.
vqfuzz::PtyLine &console() {
    static vqfuzz::PtyLine *line = [] {
        main_panel = LoadPanel(0, "Vantor.uir", MAINPANEL);
        if (main_panel < 0) std::abort();
        PicRingArrayInitial();
        comport = kPort;
        auto *l = new vqfuzz::PtyLine(kPort, 512);
        port_open = 1;
        if (InstallComCallback(kPort, LWRS_RXFLAG, 0, 13, ComPort_CallbackFunction, nullptr) != 0) std::abort();
        SetComTime(kPort, 0);
        return l;
    }();
    return *line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    vqfuzz::PtyLine &line = console();
    if (size == 0) return 0;
    std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
    if (data[0] & 1) {
        rest = rest.substr(0, rest.find('\0'));
        SetCtrlVal(main_panel, MAINPANEL_REPLY, rest.c_str());
        Read(main_panel, MAINPANEL_REPLY, EVENT_COMMIT, nullptr, 0, 0);
    } else {
        // A line of its own behind the input tells when all was read.
        static long inputs = 0;
        std::string tag = "x" + std::to_string(++inputs % 1000);
        rest += "\r" + tag + "\r";
        line.feed(rest, [&] { return GetInQLen(kPort) == 0 && std::strcmp(Serial_Read, tag.c_str()) == 0; });
    }
    checkConsole();
    HL_ClearPopups();
    return 0;
}
