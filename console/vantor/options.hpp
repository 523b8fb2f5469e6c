// The console's command line.
#pragma once

#include <string>

namespace vantor {

struct Options {
    std::string port;    // --port: opened at start as if chosen in the popup
    int baud = 0;        // --baud (0: the saved or default speed)
    std::string log;     // --log: traffic log file
    std::string config;  // --config: settings file
};

// Reads the arguments; answers --help, --version and --list-ports on
// stdout. The exit status to end with, or -1 to go on and start.
int parseCommandLine(int argc, char *argv[], Options &o);

}  // namespace vantor
