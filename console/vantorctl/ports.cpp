// vantorctl ports: the serial devices the console's port popup offers, one
// a line: the path to give --port, a tab, and what the device is; then the
// network addresses used before, newest first, each with its kind.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <vector>

#include "portlist.hpp"
#include "vantorctl.hpp"

namespace vantorctl {

namespace {

int listPorts(bool json) {
    std::vector<RS232Device> all = vantor::presentDevices();
    for (const RS232Device &d : vantor::usedAddresses()) all.push_back(d);
    for (const RS232Device &d : all) {
        if (json)
            std::printf("{\"path\":%s,\"label\":%s,\"description\":%s}\n", jsonString(d.path).c_str(),
                        jsonString(d.label).c_str(), jsonString(d.description).c_str());
        else
            // The path as it is on the system; the description comes
            // escaped from the serial layer.
            std::printf("%s\t%s\n", visible(d.path).c_str(), printable(d.description).c_str());
    }
    return kExitOk;
}

}  // namespace

void addPortsCommand(CLI::App &app, Command &chosen) {
    auto json = std::make_shared<bool>(false);
    CLI::App *cmd = app.add_subcommand("ports", "list the serial devices and the network addresses used before, as the console's port popup offers them");
    cmd->add_flag("--json", *json, "one JSON object a line");
    cmd->callback([json, &chosen] { chosen = [json] { return listPorts(*json); }; });
}

}  // namespace vantorctl
