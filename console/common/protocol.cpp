/*
 * Turns node numbers and digits into the line's fixed-width text and back, and reads node lists.
 * The reply reader takes whatever number the text gives, while the list reader holds every number
 * to isNode. No state is kept between calls.
 */
#include "protocol.hpp"

#include <cstdio>

namespace vantor {

int formatFrame(char *out, size_t size, int node, int digit) {
    return std::snprintf(out, size, "%03d%1d%c", node, digit, kLineEnd);
}

std::string formatReply(int node, int digit) {
    char line[32];
    std::snprintf(line, sizeof line, "%03d%1d%c", node, digit, kLineEnd);
    return line;
}

bool parseReply(const char *line, int &node, int &digit) {
    // The gateway's every reply: four digits, read as the scan below reads
    // them, without its cost on a busy line.
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // The tests stop at the first character that is no digit, the NUL included, so a short line is
    // not read past its end.
    if (isDigit(line[0]) && isDigit(line[1]) && isDigit(line[2]) && isDigit(line[3])) {
        node = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        digit = line[3] - '0';
        return true;
    }
    int n = 0, d = 0;
    // Blanks and signs still pass here: "12 3" gives node 12, digit 3. The outputs change only
    // once both numbers are read.
    if (std::sscanf(line, "%03d%1d", &n, &d) != 2) return false;
    node = n;
    digit = d;
    return true;
}

const char *stateName(int digit) {
    switch (digit) {
    case kStateOn: return "on";
    case kStateOff: return "off";
    case kStateThird: return "third";
    case kStateUnmark: return "unmark";
    default: return nullptr;
    }
}

namespace {
// A node number of digits only, 1 to 200.
bool readNode(std::string_view s, int &n) {
    // Three digits at most keep n below 1000, so it cannot overflow; "007" reads as 7.
    if (s.empty() || s.size() > 3) return false;
    n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return isNode(n);
}
}  // namespace

bool parseNodeList(std::string_view text, std::set<int> &out) {
    // Collected apart from `out`, so that "1-20,x" adds nothing although its first range is good.
    std::set<int> found;
    size_t pos = 0;
    for (;;) {
        size_t comma = text.find(',', pos);
        std::string_view part = text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        size_t dash = part.find('-');
        int first = 0, last = 0;
        if (dash == std::string_view::npos) {
            if (!readNode(part, first)) return false;
            last = first;
        } else if (!readNode(part.substr(0, dash), first) || !readNode(part.substr(dash + 1), last) || first > last) {
            return false;
        }
        for (int n = first; n <= last; ++n) found.insert(n);
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    out.insert(found.begin(), found.end());
    return true;
}

}  // namespace vantor
