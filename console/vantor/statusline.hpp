// The status line of the main panel and the window's title: the open port
// and its settings (or "no port open"), how many nodes are on, off, in the
// third state and not heard from, the time of the last reply and the last
// error with its reason.
#pragma once

#include <string>

namespace vantor::status {

void setPlace(int panel, int statusControl);
// Forgets every node's state and the last reply and error.
void reset();
// The open port's path and its settings; "" when no port is open.
void setPort(const std::string &path, const std::string &settings);
// A reply set node `number` (1 to kNodeCount) to a state: 0 off, 1 on, 2
// third.
void nodeState(int number, int state);
// A reply arrived now.
void replyReceived();
void error(const std::string &text);
const std::string &lastError();
// Has the line (and the title) written, where something changed, once the
// loop has handled every event waiting: a burst of replies draws it once.
void show();

}  // namespace vantor::status
