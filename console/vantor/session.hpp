// What the console does beside the node commands and the popup: the
// command line's port, the settings kept between runs, the traffic log, the
// status line, the popup per reply by choice, and surviving an unplug. The
// core (Vantor.cpp) calls these at the points named below, and hands start
// the Core through which the session acts on the port and the panel.
#pragma once

#include <vector>

#include "console.hpp"
#include "options.hpp"

namespace vantor::session {

// Start-up, the main panel shown and dimmed: settings, log file, status.
// True when the command line names a port to open now: the core then
// commits a popup that is not shown, which fillUnshownPopup fills.
bool start(const console::Core &core, const Options &o);
// After the event loop: the log is written out and its file closed.
void end();

// The port popup is up (its Part values set): its selector offers the
// devices and selects the one chosen last; until the first commit it shows
// the saved settings; Escape and the close box cancel.
void popupShown(int configPanel);
// The popup of the command line's port, as the operator would fill it.
void fillUnshownPopup(int configPanel);
// The port was closed: for the popup, or at quit.
void closed(const char *why);
// At the popup's commit: the path of the device to open.
const char *deviceToOpen(int portIndex, const char *label);
// After a successful open by the popup `configPanel` (still there), and
// after a failed one with the serial layer's code, before its message.
void opened(int configPanel);
void openFailed(int configPanel, int code);

// After ComWrt of a frame, with its result: a frame that went out waits
// for its node's reply within the port's time limit. A node that did not
// answer in time is missing until it replies, through later commands too.
void frameWritten(const char *frame, int result);
// Retry: every missing node with the command it did not answer, node 1
// first. They stay missing until they reply, and are waited for again as
// their frames go out.
struct RetryFrame {
    int node, digit;
};
std::vector<RetryFrame> retryFrames();
// Whether a reply from node `number` answers a frame of this console: it
// is waited for, or missing. Replies to frames of others (a program sharing
// the port, another console on the gateway) are no reply to a command of
// this console, and have no message of their own.
bool replyAwaited(int number);
// The Nodes entry: `count` nodes of `list` are now the marked ones; or the
// text is no node list; or the console is not in Control mode.
void nodesMarked(const char *list, int count);
void nodeListRejected(const char *text);
void nodesNeedControlMode();
// A line was read from the port: when it came (ComLineArrival: the
// engine's clock and seconds since the epoch; negative when unknown, taken
// as now). The reply, the message and the log lines of that line keep it.
void lineArrived(double engineSeconds, double epochSeconds);
// A reply, received or typed, for node `number` (any number), and what it
// did; a received line that is no reply; a failed read.
void replied(console::Source source, const char *line, int number, console::Effect effect);
void notReply(const char *line);
void readFailed(int code);
// A diagnostic message of the node console (a reply's, Read's, Reset's):
// true when it is to be shown as a popup (the check box "Message for every
// reply" ticked); otherwise its text went to the traffic log, stamped with
// the line's arrival when it is a received reply's. `title` is in the
// system's code page.
bool diagnosticMessage(const char *title, const char *text, bool ofReceivedLine);
// A message of the console waits for the operator from now on, and is
// closed. Replies held meanwhile are not counted as missing while it is up.
void messageOpens();
void messageCloses();
// The serial layer's message for `code` is about to open: its reason is in
// the log and on the status line first, both drawn now.
void errorMessageOpens(int code);

}  // namespace vantor::session
