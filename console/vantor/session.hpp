// What the console does beside the node commands and the popup: the
// command line's port, the settings kept between runs, the traffic log, the
// status line, the popup per reply by choice, and surviving an unplug. The
// console's callbacks call these at the points named below.
#pragma once

#include "options.hpp"

namespace vantor::session {

// Start-up, the main panel shown and dimmed: settings, log file, status,
// and the port of the command line opened.
void start(const Options &o);
// After the event loop: the log file is closed.
void end();

// The port popup is up (its Part values set): its selector offers the
// devices and selects the one chosen last; Escape and the close box cancel.
void popupShown(int configPanel);
// The port was closed: for the popup, or at quit.
void closed(const char *why);
// At the popup's commit: the path of the device to open.
const char *deviceToOpen(int portIndex, const char *label);
// After a successful open and after a failed one (its popup shown).
void opened();
void openFailed();

// After ComWrt of a frame, with its result.
void frameWritten(const char *frame, int result);
// A line received: a reply of node `number` with state digit `digit`, or a
// line that is no reply, or a failed read.
void reply(const char *line, int number, int digit);
void notReply(const char *line);
// The operator typed a reply (Read): logged and counted as a received one
// is, but not as the gateway's last reply.
void typedReply(const char *line, int number, int digit);
void readFailed(int code);
// Whether a reply shows its message (the operator's choice).
bool replyPopups();

}  // namespace vantor::session
