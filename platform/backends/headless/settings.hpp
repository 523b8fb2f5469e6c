// The headless back end's settings, which the test interface makes. They
// outlive any one back end: the engine may close its back end and start
// another.
#pragma once

#include <vector>

#include "core/winsys.hpp"

namespace rte {

struct HeadlessSettings {
    // Screens, window decoration and text measures.
    std::vector<Screen> screens{{0, 0, 768, 1024}};
    int frameWidth = 4, captionHeight = 22;
    int charWidth = 7, lineHeight = 16;
    // The mouse, in screen pixels; bit 0 of buttons: left.
    int mouseX = 0, mouseY = 0, mouseButtons = 0;
    // A popup is answered as soon as it opens (OK, or confirmAnswer for a
    // question) unless held: then it waits for an answer.
    bool holdPopups = false;
    int confirmAnswer = 1;
};
HeadlessSettings &headlessSettings();

}  // namespace rte
