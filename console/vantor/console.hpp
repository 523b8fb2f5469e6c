// What the console's core (Vantor.cpp: the main panel, the node table, the
// port and its settings, the callbacks of the resource file) lets the rest
// of the console see and do. The core fills a Core at start-up and hands it
// to the session; nothing below the core names it.
#pragma once

#include <cstddef>

#include "protocol.hpp"

namespace vantor::console {

// A node picture's value: the node's state, plus kMarked while the operator
// has marked it for the next command.
enum Picture { kPictureOff = 0, kPictureOn = 1, kPictureThird = 2 };
constexpr int kMarked = 3;
constexpr int kPictureValues = 2 * kMarked;

constexpr bool isPicture(int value) { return value >= 0 && value < kPictureValues; }
constexpr bool isMarked(int value) { return value >= kMarked && value < kPictureValues; }

// Room of the device name the port selector's label is copied into, its
// terminating zero included.
constexpr std::size_t kDeviceNameSize = 30;

// What a reply, received or typed, does to its node. The one reading of a
// reply's meaning: the core sets the picture by it and the session logs and
// counts it.
enum class Effect { Nothing, NoSuchNode, On, Off, Third, Unmarked };

inline Effect effectOf(int node, int digit) {
    if (!isNode(node)) return Effect::NoSuchNode;
    switch (digit) {
    case kStateOn: return Effect::On;
    case kStateOff: return Effect::Off;
    case kStateThird: return Effect::Third;
    case kStateUnmark: return Effect::Unmarked;
    default: return Effect::Nothing;
    }
}

// The picture a node takes from `effect` when it shows `value`.
constexpr int pictureAfter(Effect effect, int value) {
    switch (effect) {
    case Effect::On: return kPictureOn;
    case Effect::Off: return kPictureOff;
    case Effect::Third: return kPictureThird;
    case Effect::Unmarked: return isMarked(value) ? value - kMarked : value;
    default: return value;
    }
}

// Where a reply came from: the gateway's line, or the operator's entry.
enum class Source { Received, Typed };

// The open port as the core holds it.
struct PortView {
    bool open = false;
    int number = 0;
    int baud = 0, parity = 0, dataBits = 0, stopBits = 0;
    int inputQueue = 0;
    double timeLimit = 0;  // seconds, of each read and write
};

// What the core lets the session do. Every function is set.
struct Core {
    int mainPanel = -1;
    // The picture control of node 1 to kNodeCount.
    int (*nodeControl)(int node) = nullptr;
    PortView (*port)() = nullptr;
    // Opens the port again with the settings in use (the device came back):
    // the open sequence of the popup's commit, without its messages. 0, or
    // the serial layer's code.
    int (*reopen)(const char *device) = nullptr;
    // The open port's device went away: the port closes and the controls
    // that need it are dimmed.
    void (*portLost)() = nullptr;
    // The operator closed the port popup without committing: what it showed
    // counts as read, the popup goes and the controls stay dimmed.
    void (*popupCancelled)(int panel) = nullptr;
    // Commits a port popup that is not shown, filled by the session, as for
    // the port of the command line (the saved device opened at start).
    void (*openUnshown)() = nullptr;
    // The same without a message or dimming on failure: 0, or the serial
    // layer's code.
    int (*openUnshownQuietly)() = nullptr;
};

}  // namespace vantor::console
