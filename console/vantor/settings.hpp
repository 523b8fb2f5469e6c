// The console's settings kept between runs: the port settings of the last
// successful open and the operator's preferences, in an INI file
// ($XDG_CONFIG_HOME/vantor/vantor.ini unless another is named).
#pragma once

#include <string>

namespace vantor::settings {

struct Settings {
    // [port]
    std::string device;  // path of the device last opened ("" none)
    int number = 1;      // port number 1 to 8
    int baud = 9600, parity = 0, dataBits = 8, stopBits = 1;
    int inputQueue = 512, outputQueue = 512;
    int ctsMode = 0, xMode = 0;
    double timeout = 5.0;
    // [console]
    int replyPopups = 1;  // a message for every reply
    std::string logFile;  // traffic log appended to ("" none)
};

// $XDG_CONFIG_HOME/vantor/vantor.ini, or ~/.config/vantor/vantor.ini.
std::string defaultPath();

enum class Loaded { Yes, Missing, Damaged };
// Reads the file into `s`. Missing: `s` keeps the defaults. Damaged (it
// cannot be read, or a value is not what it must be): `s` keeps the
// defaults and `why` says what is wrong.
Loaded load(const std::string &path, Settings &s, std::string &why);
// Writes the whole file atomically, making its folder when missing.
bool save(const std::string &path, const Settings &s, std::string &why);

}  // namespace vantor::settings
