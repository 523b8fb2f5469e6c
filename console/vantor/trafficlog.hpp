// The traffic log: every line the console logs goes, timestamped to the
// millisecond, to the log pane of the main panel (a bounded number of lines,
// newest last) and, when a log file is set, to the end of that file at once.
#pragma once

#include <string>

namespace vantor::trafficlog {

// Appends to this file from now on; "" stops. False (and the reason in
// `why`) when it cannot be opened; the log goes on without a file then.
bool setFile(const std::string &path, std::string &why);
const std::string &file();
// The pane: a text box of the main panel; until set, lines go to the file
// only.
void setPane(int panel, int control);
void line(const std::string &text);
// The local time as the log writes it: "2024-05-01 13:04:05.123".
std::string timestamp();
// Lines kept in the pane.
constexpr int kPaneLines = 1000;

}  // namespace vantor::trafficlog
