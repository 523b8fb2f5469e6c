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
// A reply set node `number` (1 to 200) to a state: 0 off, 1 on, 2 third.
void nodeState(int number, int state);
void replyReceived();
void error(const std::string &text);
// Writes the line (and the title) when something changed since.
void show();

}  // namespace vantor::status
