// A port held by this program, shared with the same user's other programs.
// While a port is open, the program serves it on a socket in the user's
// private link folder (mode 0600, named after the port): another program
// of the same user that finds the port held connects there instead of
// failing with "in use". Through that connection every byte the port
// receives reaches the sharer as it reaches the holder, and the lines the
// sharer sends (each up to its carriage return) go out on the port whole,
// between the holder's own writes, never inside one. The peer's user is
// checked on both sides by its credentials; another user's program cannot
// reach the folder and is refused as before.
#pragma once

#include <functional>
#include <string>

namespace rte::serial {

struct Port;

// The socket of the port named `name` (a device's path is resolved, so that
// a link and its device share one), or "" when the link folder is unusable.
std::string shareSocketPath(const std::string &name);

// Holder side. startSharing serves the port from now on (a failure only
// costs the sharing, and is noted for debugging); stopSharing ends every
// sharer's connection and removes the socket, at the close and when the
// device is gone.
void startSharing(Port &p);
void stopSharing(Port &p);
// Bytes the port received go to every sharer too; then the sharers have
// their turn (serveSharers), so that a line that never rests still lets
// their lines through.
void shareInput(Port &p, const char *bytes, size_t n);
// Lines sharers sent and the port has not taken yet: they go once the
// holder's own output has gone (called when the output queue is empty),
// one line of each sharer in turn. A sharer whose lines wait is read no
// further than a few lines ahead (share.cpp states the bounds): while the
// device takes nothing, its writes wait.
void sendSharedLines(Port &p);
// A descriptor that is readable when a sharer needs serving, for waits on
// the port to watch as well; -1 when the port is not shared.
int sharePoller(const Port &p);
// Accepts new sharers and takes what they sent.
void serveSharers(Port &p);

// Sharer side: a connection to the program of this user that holds the
// port named `name`, or -1 when none serves it. `holder` gets "PROGRAM,
// pid N" (the program's name escaped).
int attachToHolder(const std::string &name, std::string &holder);

// What the holder hears of each line a sharer had sent on the port: the
// line (with its carriage return) and "PROGRAM, pid N". Runs from the loop
// once no callback of the program is under way. Without a callback no line
// is kept for it; with one, at most a bounded number wait for the loop.
using SharedLineNote = std::function<void(const std::string &line, const std::string &sender)>;
void onSharedLine(Port &p, SharedLineNote note);

}  // namespace rte::serial
