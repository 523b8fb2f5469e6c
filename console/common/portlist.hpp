// The serial devices present, as the port popup, `vantor --list-ports` and
// `vantorctl ports` offer them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rs232.h"

namespace vantor {

// Every device the serial layer finds right now, in its order. One look at
// the system, a second only when more devices turned up than there was room
// for; never more records than were filled in, even if a device appears
// between the two looks. A place the serial layer passed over (a link
// folder that is not private) is named in one line on stderr, after the
// program's name.
std::vector<RS232Device> presentDevices();

// The network addresses used before (addresses.hpp), newest first, as
// records of the list after the devices: the address as path and label (cut
// in front to fit), its kind as description ("network (raw TCP)"). A store
// that is refused is named in one line on stderr, after the program's name,
// or, with `why`, there.
std::vector<RS232Device> usedAddresses(std::string *why = nullptr);

// The gateways the broker at `broker` (mqtt[s]://[USER@]HOST[:PORT])
// announces under `prefix`, each described with its bridge's status, added
// to `out`; false with the reason in `why` when the broker cannot be asked.
bool brokerGateways(const std::string &broker, const std::string &prefix, std::vector<RS232Device> &out,
                    std::string &why);

// The records of `more` whose path `list` does not hold yet, added to it
// in their order while it has fewer than `most`.
void addUnlisted(std::vector<RS232Device> &list, const std::vector<RS232Device> &more, size_t most = SIZE_MAX);

}  // namespace vantor
