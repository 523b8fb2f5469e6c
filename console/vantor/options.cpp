#include "options.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "portlist.hpp"
#include "text.hpp"

#ifndef VANTOR_VERSION
#define VANTOR_VERSION "unknown"
#endif

namespace vantor {

namespace {

const char kHelp[] =
    "usage: vantor [--terminal] [--port PATH] [--baud N] [--log FILE] [--config FILE]\n"
    "       vantor --list-ports | --help | --version\n"
    "Operator console of a field of 200 wireless nodes behind a gateway on a\n"
    "serial line. Opens its window on the desktop (DISPLAY must name one);\n"
    "without a display, in the terminal it was started from (over SSH, say);\n"
    "VQ_HEADLESS=1 runs it without either.\n"
    "\n"
    "In the window: \"Port...\" opens the serial port, Mode \"Control\" lets you\n"
    "mark nodes with the mouse, On and Off send the marked nodes their command,\n"
    "and the gateway's replies set the node pictures.\n"
    "\n"
    "In the terminal: Tab and Shift-Tab move between controls, arrows over the\n"
    "node grid, Space marks a node, Enter commits, Escape closes the port form,\n"
    "the underlined letters press buttons (Alt-letter while typing), Ctrl-C quits.\n"
    "\n"
    "  --terminal     run in this terminal even where a display is\n"
    "                 (VQ_BACKEND=terminal does the same)\n"
    "  --port PATH    open this device at start, as if chosen in the port popup\n"
    "  --baud N       at this speed (bit/s; default: the saved speed, or 9600)\n"
    "  --log FILE     append the traffic log to FILE as it happens\n"
    "  --config FILE  keep the settings in FILE (default\n"
    "                 $XDG_CONFIG_HOME/vantor/vantor.ini, ~/.config/... without it)\n"
    "  --list-ports   print the devices the port popup offers, one a line with\n"
    "                 its description, and end\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

int listPorts() {
    for (const RS232Device &d : presentDevices())
        std::printf("%s\t%s\n", visible(d.label).c_str(), visible(d.description).c_str());
    return 0;
}

}  // namespace

int parseCommandLine(int argc, char *argv[], Options &o) {
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        auto value = [&](std::string &into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return !into.empty();
        };
        std::string baud;
        if (std::strcmp(a, "--help") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (std::strcmp(a, "--version") == 0) {
            std::printf("vantor %s\n", VANTOR_VERSION);
            return 0;
        } else if (std::strcmp(a, "--terminal") == 0) {
            setenv("VQ_BACKEND", "terminal", 1);
        } else if (std::strcmp(a, "--list-ports") == 0) {
            return listPorts();
        } else if (std::strcmp(a, "--port") == 0 && value(o.port)) {
        } else if (std::strcmp(a, "--log") == 0 && value(o.log)) {
        } else if (std::strcmp(a, "--config") == 0 && value(o.config)) {
        } else if (std::strcmp(a, "--baud") == 0 && value(baud)) {
            char *end = nullptr;
            long n = std::strtol(baud.c_str(), &end, 10);
            if (*end || n <= 0 || n > 4000000) {
                std::fprintf(stderr, "vantor: --baud wants a speed in bit/s, not '%s'\n", baud.c_str());
                return 2;
            }
            o.baud = static_cast<int>(n);
        } else {
            std::fprintf(stderr, "vantor: unknown or incomplete argument '%s' (try --help)\n", a);
            return 2;
        }
    }
    return -1;
}

}  // namespace vantor
