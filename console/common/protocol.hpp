// The two formats of the serial line to the node gateway, shared by the
// console, vantorctl and the gateway simulator:
//
//   node command frame  "NNNd\r"  node 001 to 200, command digit (2 on, 3 off)
//   reply line          "NNNs\r"  node, state digit (2 on, 3 off, 4 third
//                                 state, 5 unmark; other digits mean nothing)
//
// and the node lists ("1-20,35") that name nodes on command lines.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

namespace vantor {

constexpr int kNodeCount = 200;
constexpr char kLineEnd = '\r';  // ends every frame and every reply
constexpr int kFrameLength = 5;  // with its carriage return

enum Command { kCommandOn = 2, kCommandOff = 3 };
enum State { kStateOn = 2, kStateOff = 3, kStateThird = 4, kStateUnmark = 5 };

inline bool isNode(int n) { return n >= 1 && n <= kNodeCount; }

// Writes the frame for `node` and command `digit` into `out` (`size` bytes;
// 6 hold the frame and its NUL) as snprintf does; returns the frame's length,
// 5 for a node of 1 to 999 and a digit of 0 to 9.
int formatFrame(char *out, size_t size, int node, int digit);

// The reply line the gateway sends for `node` in state `digit`, with its
// carriage return.
std::string formatReply(int node, int digit);

// Reads a reply line (without its carriage return) as the console always
// has, by "%03d%1d": up to three characters as the node number, then one as
// the state digit; what follows is not looked at. False when the text does
// not give both numbers (fewer than four characters, or not digits): such a
// line names no node. A node number outside 1 to 200 comes back as it is,
// for the caller to refuse.
bool parseReply(const char *line, int &node, int &digit);

// "on", "off", "third", "unmark" for the state digits that have a meaning,
// null for the others.
const char *stateName(int digit);

// Adds the nodes of a list such as "1-20,35" to `out`: numbers and ranges
// of 1 to 200 separated by commas, digits only. False (and `out` as it was)
// for anything else, an empty list or a backwards range included.
bool parseNodeList(std::string_view text, std::set<int> &out);

}  // namespace vantor
