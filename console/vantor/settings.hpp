// The console's settings kept between runs: the port settings of the last
// successful open and the operator's preferences, in an INI file
// ($XDG_CONFIG_HOME/vantor/vantor.ini unless another is named).
//
// One table in settings.cpp names every setting once: its section and key,
// the popup control that shows it, its member here and the values it may
// take. Reading, checking, writing and the popup all follow that table.
//
// The file is the operator's as much as ours: a key it lacks takes its
// default, a bad value is reported and replaced by its default alone, and
// sections and keys this program does not know stay in it when it is
// saved (comments do not).
#pragma once

#include <string>
#include <vector>

namespace vantor::settings {

// Every member starts at its default.
struct Settings {
    // [port]
    std::string device;  // path or network address of the port last opened ("" none)
    int number = 1;      // port number 1 to 8
    int baud = 9600, parity = 0, dataBits = 8, stopBits = 1;
    int inputQueue = 512, outputQueue = 512;
    int ctsMode = 0, xMode = 0;
    double timeout = 5.0;  // seconds
    int openAtStart = 0;   // the device above is opened at start
    // [console]
    int replyPopups = 1;  // a message for every reply
    std::string logFile;  // traffic log appended to ("" none)
    // [mqtt]
    std::string mqttUrl;               // broker whose gateways the port popup offers ("" none)
    std::string topicPrefix = "vantor";  // of the gateways' topics there

    bool operator==(const Settings &) const = default;
};

// $XDG_CONFIG_HOME/vantor/vantor.ini, or ~/.config/vantor/vantor.ini (""
// when the user has no home folder).
std::string defaultPath();

// What reading a settings file found.
struct Reading {
    enum class File {
        Read,        // read; `problems` lists the values that were not used
        Missing,     // no file: every setting at its default
        Unreadable,  // there but not to be read (not a regular file, or another
                     // user's in a folder anyone may write): every setting at its default
    };
    File file = File::Missing;
    Settings values;
    // One line per problem, each at most once, ready to show:
    //   "[port] baud is not a number from 1 to 4000000; the default 9600 is used"
    // For an unreadable file, the one line says why ("PATH: cannot be read:
    // permission denied; the defaults are used").
    std::vector<std::string> problems;
};
Reading read(const std::string &path);

// Writes `s` into the file at `path`, making its folder when missing. The
// file's other sections and keys are kept with their values; the whole file
// is replaced atomically, and a link planted by another user in a folder
// that others may write is refused. A file that is there but cannot be read
// is not overwritten (its values would be lost). False with `why` on failure.
bool save(const std::string &path, const Settings &s, std::string &why);

// The configuration popup `panel` (the CFGPANEL resource), as the console
// uses it at each step:
// - at each opening but the first, its controls from the record: port
//   number to XON/XOFF mode; the time limit only with `withTimeLimit`, since
//   the popup otherwise shows its resource's own;
void toPopup(int panel, const Settings &s, bool withTimeLimit = false);
// - at the commit, before the port is opened: port number to output queue;
void fromPopup(int panel, Settings &s);
// - once the port is open: the two handshake modes and the time limit;
//   "Open this port at start" is read at the commit and shown at each opening.
void fromPopupOpened(int panel, Settings &s);
// The port selector's item and the device behind it are the port choice's.

}  // namespace vantor::settings
