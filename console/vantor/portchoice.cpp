#include "portchoice.hpp"

#include <cstdio>
#include <cstring>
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

void popupShown(int panel, PanelCallbackPtr onClose) {
    RS232Device found[kMaxEntries];
    int count = GetRS232Devices(found, kMaxEntries);
    g_entries.assign(found, found + (count < kMaxEntries ? count : kMaxEntries));
    // The broker's gateways, then the addresses used before, as long as
    // there is room.
    if (!g_broker.empty() && g_entries.size() < kMaxEntries) {
        std::vector<RS232Device> gateways;
        std::string why;
        if (!brokerGateways(g_broker, g_prefix, gateways, why))
            std::fprintf(stderr, "vantor: the broker's gateways are not offered: %s\n", printable(why).c_str());
        addUnlisted(g_entries, gateways, kMaxEntries);
    }
    std::string problem;
    addUnlisted(g_entries, usedAddresses(&problem), kMaxEntries);
    if (!problem.empty()) std::fprintf(stderr, "vantor: %s\n", printable(problem).c_str());
    int selected = -1;
    for (size_t i = 0; i < g_entries.size(); ++i)
        if (!g_chosen.empty() && g_chosen == g_entries[i].path) selected = static_cast<int>(i);
    if (selected < 0 && !g_chosen.empty()) {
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
        selected = static_cast<int>(g_entries.size()) - 1;
    }
    if (!g_entries.empty()) {
        ClearListCtrl(panel, CFGPANEL_PORT);
        for (size_t i = 0; i < g_entries.size(); ++i)
            InsertListItem(panel, CFGPANEL_PORT, -1, printable(g_entries[i].label).c_str(), static_cast<int>(i) + 1);
        if (selected < 0) selected = 0;
        SetCtrlIndex(panel, CFGPANEL_PORT, selected);
    }
    showDescription(panel, selected);
    g_panel = panel;
    g_selected = selected;
    InstallPanelCallback(panel, onClose, nullptr);
}

const char *committed(int index, const char *label) {
    std::string typed = g_panel >= 0 ? typedAddress(g_panel) : "";
    if (!typed.empty()) g_chosen = typed;
    else if (index >= 0 && index < static_cast<int>(g_entries.size())) g_chosen = g_entries[index].path;
    else g_chosen = label;
    g_entries.clear();
    g_panel = g_selected = -1;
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
