// Frames a former run sent and had no reply to, kept per device in the
// user's private link folder. A gateway may still answer such a frame
// after its run has given up, while the next run waits for the reply to
// its own frame to the same node: a reply that fits the former command and
// not the present one is then held until the reply to this frame comes
// (or the wait ends), instead of being taken for it.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "protocol.hpp"
#include "rs232.h"
#include "vantorctl.hpp"

namespace vantorctl {

namespace {

// How long a frame without a reply is remembered: a gateway answers within
// seconds, if at all.
constexpr time_t kRemember = 120;

// The file of a device: named by a hash of its resolved path, so that a
// link and the device it leads to share one.
std::string storeOf(const std::string &device) {
    char folder[PATH_MAX];
    if (GetRS232LinkFolder(folder, sizeof folder) != 0) return {};
    std::string key = device;
    if (char *real = realpath(device.c_str(), nullptr)) {
        key = real;
        free(real);
    }
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : key) hash = (hash ^ c) * 0x100000001b3ull;
    char name[48];
    std::snprintf(name, sizeof name, "/unanswered-%016" PRIx64, hash);
    return folder + std::string(name);
}

}  // namespace

Unanswered::Unanswered(const std::string &device) : path_(storeOf(device)) {
    if (path_.empty()) return;
    int fd = open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    FILE *f = fdopen(fd, "r");
    if (!f) {
        close(fd);
        return;
    }
    time_t now = time(nullptr);
    int node = 0, command = 0;
    long long when = 0;
    while (std::fscanf(f, "%d %d %lld", &node, &command, &when) == 3) {
        if (vantor::isNode(node) && (command == vantor::kCommandOn || command == vantor::kCommandOff) &&
            when <= now && now - when <= kRemember)
            entries_[node] = {command, when};
    }
    std::fclose(f);
}

int Unanswered::formerCommand(int node) const {
    auto at = entries_.find(node);
    return at == entries_.end() ? -1 : at->second.command;
}

void Unanswered::answered(int node) { changed_ |= entries_.erase(node) > 0; }

void Unanswered::unanswered(int node, int command) {
    entries_[node] = {command, static_cast<long long>(time(nullptr))};
    changed_ = true;
}

void Unanswered::save() {
    if (!changed_ || path_.empty()) return;
    if (entries_.empty()) {
        unlink(path_.c_str());
        return;
    }
    // Written beside and renamed over: a reader never sees half a file.
    std::string temporary = path_ + ".new";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string text;
    char line[48];
    for (auto &[node, e] : entries_) {
        std::snprintf(line, sizeof line, "%d %d %lld\n", node, e.command, e.when);
        text += line;
    }
    bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (close(fd) != 0) whole = false;
    if (!whole || rename(temporary.c_str(), path_.c_str()) != 0) unlink(temporary.c_str());
}

}  // namespace vantorctl
