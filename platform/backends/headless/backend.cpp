// The headless back end: nobody sees the panels. Descriptors are watched
// with poll(); popups are answered by the test interface, or at once with
// their default answer. With `echo`, popups are also written to stderr so
// that a program started without a display request still tells somebody.
#include <poll.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <set>

#include "core/backend.hpp"
#include "core/engine.hpp"
#include "backends/headless/settings.hpp"
#include "text/codepage.hpp"

namespace rte {

HeadlessSettings &headlessSettings() {
    static HeadlessSettings s;
    return s;
}

namespace {

// Screens, decoration and text measures as the tests set them.
class HeadlessWindowSystem : public WindowSystem {
public:
    std::vector<Screen> screens() override { return headlessSettings().screens; }
    void decoration(int &frame, int &caption) override {
        frame = headlessSettings().frameWidth;
        caption = headlessSettings().captionHeight;
    }
    void mouse(int &x, int &y, int &buttons) override { Engine::get().backend().mouse(x, y, buttons); }
    void textSize(const FontDesc &, const std::string &text, int &h, int &w) override {
        h = headlessSettings().lineHeight;
        w = static_cast<int>(text.size()) * headlessSettings().charWidth;
    }
    void imeSpot(Panel &, int, int) override {}
};

class HeadlessBackend : public Backend {
public:
    explicit HeadlessBackend(bool echo) : echo_(echo) {}
    const char *name() const override { return "headless"; }

    void popupOpened(Popup &p) override {
        const HeadlessSettings &settings = headlessSettings();
        if (echo_)
            std::fprintf(stderr, "[%s] %s\n", toUtf8(p.title).c_str(), toUtf8(p.text).c_str());
        Engine::get().popupOnScreen();
        if (!p.answered && !settings.holdPopups) {
            p.answer = p.kind == PopupKind::Confirm ? settings.confirmAnswer : 1;
            p.answered = true;
        }
    }

    void watchFd(int fd) override { fds_.insert(fd); }
    void unwatchFd(int fd) override { fds_.erase(fd); }

    void wait(double seconds) override {
        std::vector<pollfd> pfds;
        pfds.reserve(fds_.size());
        for (int fd : fds_) pfds.push_back({fd, POLLIN, 0});
        int ms = seconds < 0 ? -1 : static_cast<int>(std::ceil(seconds * 1000.0));
        int n = poll(pfds.data(), pfds.size(), ms);
        if (n <= 0) return;
        for (auto &p : pfds)
            if (p.revents) Engine::get().fdReady(p.fd);
    }

    void mouse(int &x, int &y, int &buttons) override {
        const HeadlessSettings &settings = headlessSettings();
        x = settings.mouseX;
        y = settings.mouseY;
        buttons = settings.mouseButtons;
    }

    WindowSystem &windowSystem() override { return windowSystem_; }

private:
    bool echo_;
    std::set<int> fds_;
    HeadlessWindowSystem windowSystem_;
};

}  // namespace

std::unique_ptr<Backend> makeHeadlessBackend(bool echoPopups) {
    return std::make_unique<HeadlessBackend>(echoPopups);
}

}  // namespace rte
