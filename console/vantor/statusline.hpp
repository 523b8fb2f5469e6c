// The status line of the main panel and the window's title: the open port
// and its settings (or "no port open"), how many nodes are on, off, in the
// third state, not heard from and without a reply to the last command, the
// time of the last reply and the last error with its reason.
//
// It stands on two rows, so that it is whole in an 80-column terminal: the
// port and the last reply, then the counts and the last error. A port path
// too long for its row is cut in its middle.
#pragma once

#include <cstddef>
#include <string>

namespace vantor::status {

// The longest port path shown whole: with the port's settings and the time
// of the last reply, the first row fits the 73 columns that an 80-column
// terminal leaves beside the row's caption.
constexpr size_t kLongestPath = 28;

void setPlace(int panel, int statusControl, int secondRow);
// Forgets every node's state and the last reply and error.
void reset();
// The open port's path and its settings; "" when no port is open. Ends a
// wait told by setWaiting.
void setPort(const std::string &path, const std::string &settings);
// No port is open and the console waits for one to come back: `what`
// ("connection lost; waiting for the server") stands in place of "no port
// open", whole at 80 columns.
void setWaiting(const std::string &what);
// A reply set node `number` (1 to kNodeCount) to a state: 0 off, 1 on, 2
// third.
void nodeState(int number, int state);
// How many nodes have not answered the last command in time.
void setMissing(int count);
// A reply arrived at this time (seconds since the epoch; negative: now).
void replyReceived(double epochSeconds);
void error(const std::string &text);
// The path as the status line shows it: at most `longest` characters, a
// longer one cut in its middle ("/dev/serial/by-id/usb-...-if00-port0").
std::string cutInMiddle(const std::string &path, size_t longest);
const std::string &lastError();
// Has the line (and the title) written, where something changed, once the
// loop has handled every event waiting: a burst of replies draws it once.
void show();
// Draws it at once: before a message that waits for the operator.
void showNow();

}  // namespace vantor::status
