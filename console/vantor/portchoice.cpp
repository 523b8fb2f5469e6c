#include "portchoice.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "Vantor_uir.h"
#include "addresses.hpp"
#include "console.hpp"
#include "portlist.hpp"
#include "rs232.h"
#include "text.hpp"

namespace vantor::portchoice {

namespace {

// A port selector numbers its entries 1 to 8.
constexpr int kMaxEntries = 8;

std::string g_chosen;
std::string g_broker, g_prefix;
// The entries of the open popup, in the order of its selector.
std::vector<RS232Device> g_entries;
int g_panel = -1;      // the open popup
int g_selected = -1;   // its selector's entry, as last seen

// The entry's text without the blanks around it.
std::string typedAddress(int panel) {
    int length = 0;
    if (GetCtrlAttribute(panel, CFGPANEL_ADDRESS, ATTR_STRING_TEXT_LENGTH, &length) < 0 || length <= 0) return "";
    std::string text(static_cast<size_t>(length) + 1, '\0');
    GetCtrlVal(panel, CFGPANEL_ADDRESS, text.data());
    text.resize(std::strlen(text.c_str()));
    size_t first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

void showDescription(int panel, int index) {
    const char *text = index >= 0 && index < static_cast<int>(g_entries.size()) ? g_entries[index].description : "";
    SetCtrlVal(panel, CFGPANEL_DEVICE, printable(text).c_str());
}

}  // namespace

void setChosen(const std::string &path) { g_chosen = path; }
void setBroker(const std::string &url, const std::string &prefix) {
    g_broker = url;
    g_prefix = prefix;
}
const std::string &chosen() { return g_chosen; }

std::string labelFor(const std::string &path) {
    constexpr size_t kMax = console::kDeviceNameSize - 1;
    std::string shown = printable(path);
    return shown.size() <= kMax ? shown : "..." + shown.substr(shown.size() - (kMax - 3));
}

namespace {

// What the popup lists besides the broker's gateways, as found when it
// was shown.
std::vector<RS232Device> g_devices, g_used;

// Fills the selector: the devices, the broker's gateways, the addresses
// used before, as long as there is room, and the port chosen last even when
// absent; the entry whose path is `keep` selected, else the chosen one.
void fillSelector(int panel, const std::vector<RS232Device> &gateways, const std::string &keep) {
    g_entries = g_devices;
    addUnlisted(g_entries, gateways, kMaxEntries);
    addUnlisted(g_entries, g_used, kMaxEntries);
    auto find = [](const std::string &path) {
        for (size_t i = 0; i < g_entries.size(); ++i)
            if (!path.empty() && path == g_entries[i].path) return static_cast<int>(i);
        return -1;
    };
    int chosenAt = find(g_chosen);
    if (chosenAt < 0 && !g_chosen.empty()) {
        if (g_entries.size() == kMaxEntries) g_entries.pop_back();
        RS232Device absent{};
        std::snprintf(absent.path, sizeof absent.path, "%s", g_chosen.c_str());
        std::snprintf(absent.label, sizeof absent.label, "%s", labelFor(g_chosen).c_str());
        if (addresses::isAddress(g_chosen))
            std::snprintf(absent.description, sizeof absent.description, "%s",
                          addresses::describe(addresses::kindOf(g_chosen)));
        else
            std::snprintf(absent.description, sizeof absent.description, "not present: %s",
                          printable(g_chosen).c_str());
        g_entries.push_back(absent);
        chosenAt = static_cast<int>(g_entries.size()) - 1;
    }
    int selected = find(keep);
    if (selected < 0) selected = chosenAt;
    if (!g_entries.empty()) {
        ClearListCtrl(panel, CFGPANEL_PORT);
        for (size_t i = 0; i < g_entries.size(); ++i)
            InsertListItem(panel, CFGPANEL_PORT, -1, printable(g_entries[i].label).c_str(), static_cast<int>(i) + 1);
        if (selected < 0) selected = 0;
        SetCtrlIndex(panel, CFGPANEL_PORT, selected);
    }
    showDescription(panel, selected);
    g_selected = selected;
}

// The broker is asked on a thread of its own: one that does not answer
// would otherwise hold the console for the listing's time limits (3 s to
// connect, 3 s for the answer). The gateways join the list when they come,
// if the popup they were asked for is still up.
struct Lookup {
    std::mutex lock;
    bool wanted = true;  // false once the console no longer takes them
    uintptr_t number = 0;
    int panel = -1;
    bool ok = false;
    std::vector<RS232Device> gateways;
    std::string why;
};
std::shared_ptr<Lookup> g_lookup;  // the latest
uintptr_t g_lookups = 0;

void told(int panel, bool ok, const std::vector<RS232Device> &gateways, const std::string &why) {
    if (!ok) std::fprintf(stderr, "vantor: the broker's gateways are not offered: %s\n", printable(why).c_str());
    if (gateways.empty()) return;
    std::string keep = g_selected >= 0 && g_selected < static_cast<int>(g_entries.size())
                           ? g_entries[static_cast<size_t>(g_selected)].path
                           : g_chosen;
    fillSelector(panel, gateways, keep);
}

// On the loop: the lookup `data` numbers has its answer.
void gatewaysCame(void *data) {
    if (!g_lookup || g_lookup->number != reinterpret_cast<uintptr_t>(data)) return;
    std::shared_ptr<Lookup> l = std::move(g_lookup);
    int visible = 0;
    if (l->panel != g_panel || GetPanelAttribute(l->panel, ATTR_VISIBLE, &visible) < 0 || !visible) return;
    std::lock_guard<std::mutex> hold(l->lock);
    told(l->panel, l->ok, l->gateways, l->why);
}

void forgetLookup() {
    std::shared_ptr<Lookup> l = std::move(g_lookup);
    if (!l) return;
    std::lock_guard<std::mutex> hold(l->lock);
    l->wanted = false;
}

void askBroker(int panel) {
    forgetLookup();
    auto l = std::make_shared<Lookup>();
    l->number = ++g_lookups;
    l->panel = panel;
    try {
        std::thread([l, broker = g_broker, prefix = g_prefix] {
            std::vector<RS232Device> gateways;
            std::string why;
            bool ok = brokerGateways(broker, prefix, gateways, why);
            std::lock_guard<std::mutex> hold(l->lock);
            if (!l->wanted) return;
            l->ok = ok;
            l->gateways = std::move(gateways);
            l->why = std::move(why);
            PostDeferredCall(gatewaysCame, reinterpret_cast<void *>(l->number));
        }).detach();
        g_lookup = std::move(l);
    } catch (const std::system_error &) {
        // No thread to be had: asked here, the popup waiting for it.
        std::vector<RS232Device> gateways;
        std::string why;
        bool ok = brokerGateways(g_broker, g_prefix, gateways, why);
        told(panel, ok, gateways, why);
    }
}

}  // namespace

void popupShown(int panel, PanelCallbackPtr onClose) {
    RS232Device found[kMaxEntries];
    int count = GetRS232Devices(found, kMaxEntries);
    g_devices.assign(found, found + (count < kMaxEntries ? count : kMaxEntries));
    std::string problem;
    g_used = usedAddresses(&problem);
    if (!problem.empty()) std::fprintf(stderr, "vantor: %s\n", printable(problem).c_str());
    g_panel = panel;
    fillSelector(panel, {}, g_chosen);
    InstallPanelCallback(panel, onClose, nullptr);
    if (!g_broker.empty() && g_devices.size() < kMaxEntries) askBroker(panel);
    else forgetLookup();
}

void end() { forgetLookup(); }

const char *committed(int index, const char *label) {
    std::string typed = g_panel >= 0 ? typedAddress(g_panel) : "";
    if (!typed.empty()) g_chosen = typed;
    else if (index >= 0 && index < static_cast<int>(g_entries.size())) g_chosen = g_entries[index].path;
    else g_chosen = label;
    g_entries.clear();
    g_panel = g_selected = -1;
    forgetLookup();
    return g_chosen.c_str();
}

}  // namespace vantor::portchoice

// The selector's callback: the description follows the selected entry.
extern "C" int PortSelected(int panel, int control, int event, void *callbackData, int eventData1, int eventData2) {
    (void)callbackData; (void)eventData1; (void)eventData2;
    if (event != EVENT_VAL_CHANGED && event != EVENT_COMMIT) return 0;
    int index = -1;
    GetCtrlIndex(panel, control, &index);
    vantor::portchoice::showDescription(panel, index);
    // Another entry picked: it is what the commit opens, not an address
    // typed before.
    using vantor::portchoice::g_selected;
    if (index != g_selected) SetCtrlVal(panel, CFGPANEL_ADDRESS, "");
    g_selected = index;
    return 0;
}
