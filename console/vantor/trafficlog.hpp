// The traffic log: every line the console logs goes, timestamped to the
// millisecond, to the log pane of the main panel (the last kPaneLines lines,
// newest last) and, when a log file is set, to the end of that file.
//
// Each line is one line wherever it lands: control bytes, line breaks and
// bytes that are not UTF-8 are escaped (\x1b, \r, \n); printable ASCII and
// valid UTF-8 stay as they are.
//
// The lines of one burst (all the loop handles before it waits again, such
// as the replies of one serial read) reach the file in one write and the
// pane in one change: line() gathers them and has the loop flush them once
// it has handled everything waiting, before it reads the port again. The
// file is never waited on: it is opened and written without blocking.
#pragma once

#include <functional>
#include <string>

namespace vantor::trafficlog {

// Appends to this file from now on; "" stops (what was gathered is written
// first). False, with the reason in `why`, when the file is refused or
// cannot be opened; the log goes on without a file then. Refused: anything
// but a regular file or a FIFO; a FIFO no process reads; a symbolic link in
// a sticky folder anyone may write, made by neither this user nor the
// folder's owner; another user's file in such a folder, or a file there
// with other names (hard links).
bool setFile(const std::string &path, std::string &why);
const std::string &file();
// The pane: a text box of the main panel; until set, lines go to the file
// only.
void setPane(int panel, int control);
void line(const std::string &text);
// A line stamped with the time something happened rather than now: a reply
// read after a message closed keeps the time it came (seconds since the
// epoch, as ComLineArrival gives it; a negative time means now).
void line(const std::string &text, double epochSeconds);
// Writes the lines gathered so far to the file and the pane now; line()
// has this done by the loop, so a caller needs it only where no loop runs.
void flush();
// Called when writing the log file starts failing (failing: true) and when
// it works again (false), with the line the pane shows for it, such as
// "log file writable again, 3 lines lost". The same line goes to stderr.
// Lines that cannot be written are held (a bounded amount) until the file
// takes them again; those past the bound are counted as lost.
using ProblemListener = std::function<void(const std::string &text, bool failing)>;
void setProblemListener(ProblemListener listener);
// The local time as the log writes it: "2024-05-01 13:04:05.123".
std::string timestamp();
std::string timestamp(double epochSeconds);
// Lines kept in the pane.
constexpr int kPaneLines = 1000;

}  // namespace vantor::trafficlog
