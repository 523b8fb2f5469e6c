// The port selector of the configuration popup: the devices present (from
// the serial layer), then the gateways the MQTT broker of the settings
// announces (with their bridges' status, once it has answered), then the network addresses used
// before, the port chosen
// last selected by its path or address wherever it now stands (and kept in
// the list when it is absent, so that opening it fails instead of opening
// another device), and the selected entry's description beside the list.
// An address typed in the popup's entry is opened instead of the selected
// entry; picking another entry empties it.
#pragma once

#include <string>

#include "rte.h"

namespace vantor::portchoice {

// The port chosen last (from the settings, the command line or a commit):
// a device's path or a network address.
void setChosen(const std::string &path);
const std::string &chosen();
// The broker whose gateways the popup offers ("" none), and their topic
// prefix.
void setBroker(const std::string &url, const std::string &prefix);
// Fills the selector of the popup `panel` that has just been shown, and
// makes its close box and Escape call `onClose`. The broker's gateways are
// asked for meanwhile and join the list when they come.
void popupShown(int panel, PanelCallbackPtr onClose);
// At the console's end: no gateways are taken any more.
void end();
// At the commit: the address typed in the entry, or else the path of the
// selector's entry at `index`, now the chosen port; the label itself when
// the popup did not come from popupShown.
const char *committed(int index, const char *label);
// A label for a path, within the console's 29-byte device names.
std::string labelFor(const std::string &path);

}  // namespace vantor::portchoice
