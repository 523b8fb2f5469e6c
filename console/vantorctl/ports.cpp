// vantorctl ports: the serial devices the console's port popup offers, one
// a line: the path to give --port, a tab, and what the device is; then the
// gateways an MQTT broker announces (--mqtt URL, else VANTOR_MQTT_URL), each
// with its bridge's status; then the network addresses used before, newest
// first, each with its kind.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "addresses.hpp"
#include "portlist.hpp"
#include "vantorctl.hpp"

namespace vantorctl {

namespace {

struct PortsOptions {
    bool json = false;
    std::string broker;  // "" for VANTOR_MQTT_URL
    std::string prefix = std::string(vantor::addresses::kDefaultTopicPrefix);
};

int listPorts(const PortsOptions &o) {
    std::vector<RS232Device> all = vantor::presentDevices();
    std::string broker = o.broker;
    if (broker.empty())
        if (const char *env = std::getenv("VANTOR_MQTT_URL")) broker = env;
    std::string why;
    bool brokerFailed = !broker.empty() && !vantor::brokerGateways(broker, o.prefix, all, why);
    if (brokerFailed)
        std::fprintf(stderr, "vantorctl: the broker's gateways cannot be listed: %s\n", printable(why).c_str());
    vantor::addUnlisted(all, vantor::usedAddresses());
    for (const RS232Device &d : all) {
        if (o.json)
            std::printf("{\"path\":%s,\"label\":%s,\"description\":%s}\n", jsonString(d.path).c_str(),
                        jsonString(d.label).c_str(), jsonString(d.description).c_str());
        else
            // The path as it is on the system; the description comes
            // escaped from the serial layer.
            std::printf("%s\t%s\n", visible(d.path).c_str(), printable(d.description).c_str());
    }
    // The rest is listed, and the failure told by the exit status too.
    return brokerFailed ? kExitPortFailed : kExitOk;
}

}  // namespace

void addPortsCommand(CLI::App &app, Command &chosen) {
    auto o = std::make_shared<PortsOptions>();
    CLI::App *cmd = app.add_subcommand("ports", "list the serial devices, the gateways an MQTT broker announces and the network addresses used before, as the console's port popup offers them");
    cmd->add_flag("--json", o->json, "one JSON object a line");
    cmd->add_option("--mqtt", o->broker,
                    "list the gateways this broker announces, mqtt://[USER@]HOST[:PORT] or mqtts://... (default: "
                    "VANTOR_MQTT_URL)");
    cmd->add_option("--topic-prefix", o->prefix, "the gateways' topic prefix on the broker (default vantor)");
    cmd->callback([o, &chosen] { chosen = [o] { return listPorts(*o); }; });
}

}  // namespace vantorctl
