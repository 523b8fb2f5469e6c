// vantorctl send: one frame per node in node order, each followed by the
// wait for that node's reply.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "protocol.hpp"
#include "rs232.h"
#include "rte.h"
#include "vantorctl.hpp"

namespace vantorctl {

namespace {

// The longest a frame waits for room in a stalled output queue, whatever
// the time-out (which may be any finite number of seconds).
constexpr double kLongestWrite = 3600;

struct SendOptions {
    PortSettings port;
    std::vector<std::string> on, off;
    double timeout = 5.0;  // the console's time limit
    bool json = false;
};

// What came back for one node.
struct Outcome {
    bool replied = false;
    int digit = 0;
    std::string line;
};

const char *commandName(int command) { return command == vantor::kCommandOn ? "on" : "off"; }

// The nodes of the lists given (already checked), each once.
std::set<int> nodesOf(const std::vector<std::string> &lists) {
    std::set<int> nodes;
    for (auto &l : lists) vantor::parseNodeList(l, nodes);
    return nodes;
}

// Node -> command digit, in node order; refuses a node given both commands.
std::map<int, int> planOf(const SendOptions &o) {
    std::map<int, int> plan;
    for (int n : nodesOf(o.on)) plan[n] = vantor::kCommandOn;
    for (int n : nodesOf(o.off)) {
        if (plan.count(n)) {
            char node[8];
            std::snprintf(node, sizeof node, "%03d", n);
            throw CLI::ValidationError("--on/--off", std::string("node ") + node + " is given both commands");
        }
        plan[n] = vantor::kCommandOff;
    }
    if (plan.empty()) throw CLI::ValidationError("--on/--off", "name the nodes to send with --on or --off");
    return plan;
}

// Waits for the reply of `node` to `command` until `deadline`; lines of
// other nodes and lines that are no reply are noted on stderr and passed
// over. When a former run's frame of `former` (or -1) to this node is still
// unanswered, a first reply that fits it and not `command` is held: the
// reply to this frame may follow it. Held until the deadline, it stands.
// Returns 0, or a code of the serial layer when the port failed.
int awaitReply(int node, int command, int former, double deadline, Outcome &out) {
    std::string line;
    Outcome held;
    for (;;) {
        int r = readLine(deadline, line);
        if (r < 0) return r;
        if (r == 0) {
            out = held;
            return 0;
        }
        int number = 0, digit = 0;
        if (vantor::parseReply(line.c_str(), number, digit) && vantor::isNode(number)) {
            if (number != node) {
                std::fprintf(stderr, "vantorctl: passed over the reply \"%s\" of node %03d while waiting for node %03d\n",
                             visible(line).c_str(), number, node);
                continue;
            }
            if (!held.replied && former >= 0 && digit == former && digit != command) {
                std::fprintf(stderr,
                             "vantorctl: node %03d replied \"%s\", which may answer an earlier run's %s frame; "
                             "waiting for the reply to this one\n",
                             node, visible(line).c_str(), commandName(former));
                held = {true, digit, line};
                continue;
            }
            if (held.replied)
                std::fprintf(stderr, "vantorctl: node %03d: \"%s\" taken for the late reply to the earlier frame\n", node,
                             visible(held.line).c_str());
            out = {true, digit, line};
            return 0;
        }
        std::fprintf(stderr, "vantorctl: passed over \"%s\", not a reply, while waiting for node %03d\n",
                     visible(line).c_str(), node);
    }
}

void printOutcome(bool json, int node, int command, const Outcome &o) {
    const char *state = o.replied ? vantor::stateName(o.digit) : nullptr;
    bool ok = o.replied && o.digit == command;
    if (json) {
        std::string digit = o.replied ? std::to_string(o.digit) : "null";
        std::string stateText = !o.replied ? "null" : jsonString(state ? state : std::to_string(o.digit));
        std::printf("{\"node\":%d,\"command\":\"%s\",\"sent\":true,\"replied\":%s,\"line\":%s,\"digit\":%s,"
                    "\"state\":%s,\"ok\":%s}\n",
                    node, commandName(command), o.replied ? "true" : "false",
                    o.replied ? jsonString(o.line).c_str() : "null", digit.c_str(), stateText.c_str(),
                    ok ? "true" : "false");
    } else if (!o.replied) {
        std::printf("%03d no reply\n", node);
    } else if (state) {
        std::printf("%03d %s\n", node, state);
    } else {
        std::printf("%03d state %d\n", node, o.digit);
    }
}

// A node whose frame never went out: the port failed before.
void printNotSent(bool json, int node, int command) {
    if (json)
        std::printf("{\"node\":%d,\"command\":\"%s\",\"sent\":false,\"replied\":false,\"line\":null,\"digit\":null,"
                    "\"state\":null,\"ok\":false}\n",
                    node, commandName(command));
    else
        std::printf("%03d not sent\n", node);
}

int send(const SendOptions &o, const std::map<int, int> &plan) {
    if (!openPort(o.port)) return kExitPortFailed;
    Unanswered memory(o.port.path);
    bool allAsCommanded = true;
    // Where the port failed: the node under way, whether its frame went
    // out, and the failure's code.
    auto failedAt = plan.end();
    bool frameOut = false;
    int failure = 0;
    for (auto at = plan.begin(); at != plan.end(); ++at) {
        auto [node, command] = *at;
        if (stopSignal()) break;
        char frame[vantor::kFrameLength + 1];
        vantor::formatFrame(frame, sizeof frame, node, command);
        double deadline = Timer() + o.timeout;
        SetComTime(kPort, std::min(o.timeout, kLongestWrite));
        int r = ComWrt(kPort, frame, vantor::kFrameLength);
        Outcome outcome;
        frameOut = false;
        if (r >= 0) {
            drainOutput(deadline);
            frameOut = GetOutQLen(kPort) == 0;
            r = awaitReply(node, command, memory.formerCommand(node), deadline, outcome);
        }
        if (r < 0) {
            failedAt = at;
            failure = r;
            break;
        }
        if (stopSignal()) {
            // Its reply may still come, to the next run.
            if (frameOut && !outcome.replied) memory.unanswered(node, command);
            break;
        }
        if (outcome.replied)
            memory.answered(node);
        else if (frameOut)
            memory.unanswered(node, command);
        printOutcome(o.json, node, command, outcome);
        allAsCommanded = allAsCommanded && outcome.replied && outcome.digit == command;
    }
    if (failedAt != plan.end()) {
        // Every node is accounted for: the one under way had its frame, or
        // not, and no reply; the rest were never sent theirs.
        auto left = failedAt;
        if (frameOut) {
            memory.unanswered(left->first, left->second);
            printOutcome(o.json, left->first, left->second, Outcome {});
            ++left;
        }
        for (; left != plan.end(); ++left) printNotSent(o.json, left->first, left->second);
        std::fflush(stdout);
        memory.save();
        // Said before the close, which would replace the reason.
        reportPortFailure(o.port.path, failure);
        CloseCom(kPort);
        return kExitPortFailed;
    }
    CloseCom(kPort);
    memory.save();
    if (int sig = stopSignal()) endBySignal(sig);
    return allAsCommanded ? kExitOk : kExitNotAsCommanded;
}

}  // namespace

void addSendCommand(CLI::App &app, Command &chosen) {
    auto o = std::make_shared<SendOptions>();
    CLI::Validator nodeList(
        [](std::string &text) -> std::string {
            std::set<int> nodes;
            return vantor::parseNodeList(text, nodes)
                       ? ""
                       : "\"" + visible(text) + "\" is not a node list: numbers and ranges of 1 to 200, such as 1-20,35";
        },
        "");
    CLI::App *cmd = app.add_subcommand("send", "send nodes their on or off command and report each node's reply");
    addPortOptions(*cmd, o->port);
    cmd->add_option("--on", o->on, "nodes to switch on, as 1-20,35")->type_name("LIST")->check(nodeList);
    cmd->add_option("--off", o->off, "nodes to switch off, as 1-20,35")->type_name("LIST")->check(nodeList);
    cmd->add_option("--timeout", o->timeout, "seconds to wait for each node's reply (default 5)")
        ->type_name("S")
        ->check(positiveSeconds("a time-out"));
    cmd->add_flag("--json", o->json, "one JSON object a line");
    cmd->callback([o, &chosen] {
        std::map<int, int> plan = planOf(*o);
        chosen = [o, plan] { return send(*o, plan); };
    });
}

}  // namespace vantorctl
