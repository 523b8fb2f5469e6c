// vantorctl ports: the serial devices the console's port popup offers, one
// a line: the path to give --port, a tab, and what the device is.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "rs232.h"
#include "vantorctl.hpp"

namespace vantorctl {

namespace {

int listPorts(bool json) {
    // One look at the system, a second only when more devices turned up than
    // there was room for; never more printed than was filled in.
    std::vector<RS232Device> devices(16);
    int count = GetRS232Devices(devices.data(), static_cast<int>(devices.size()));
    if (count > static_cast<int>(devices.size())) {
        devices.resize(static_cast<size_t>(count));
        count = GetRS232Devices(devices.data(), count);
    }
    devices.resize(std::min(static_cast<size_t>(count), devices.size()));
    for (const RS232Device &d : devices) {
        if (json)
            std::printf("{\"path\":%s,\"label\":%s,\"description\":%s}\n", jsonString(d.path).c_str(),
                        jsonString(d.label).c_str(), jsonString(d.description).c_str());
        else
            std::printf("%s\t%s\n", d.path, d.description);
    }
    return kExitOk;
}

}  // namespace

void addPortsCommand(CLI::App &app, Command &chosen) {
    auto json = std::make_shared<bool>(false);
    CLI::App *cmd = app.add_subcommand("ports", "list the serial devices the console's port popup offers");
    cmd->add_flag("--json", *json, "one JSON object a line");
    cmd->callback([json, &chosen] { chosen = [json] { return listPorts(*json); }; });
}

}  // namespace vantorctl
