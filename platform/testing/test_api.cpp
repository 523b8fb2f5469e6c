/*
 * Turns a test's plain C calls into work for the engine and settings for the headless back end.
 * Operator actions are queued through the engine's post functions together with a callback that
 * counts a refusal, and they take effect later, when the loop delivers them. Popups are read from
 * the engine's log under running numbers, which the popup hook is given too. Most entry points run
 * their work inside guarded, whose last argument is the result reported on failure. The hook and
 * the refusal count live in one file-wide state that HL_Reset replaces whole.
 */
#include <cstring>

#include "core/engine.hpp"
#include "backends/headless/settings.hpp"
#include "rte_test.h"
#include "testing/popup_hook.hpp"
#include "text/copy.hpp"

using namespace rte;

namespace {

// What the tests have asked for and seen beyond the engine and its back
// end: the popup hook and the operator actions refused.
struct TestState {
    // Null while no hook is installed; runPopupHook tests for that.
    void (*popupHook)(int index, void *data) = nullptr;
    void *popupHookData = nullptr;
    int refused = 0;
} g_test;

// Hands the engine something to call on a refusal instead of counting here. It captures nothing,
// because g_test lasts as long as the program, so it may run long after the posting call has
// returned.
Engine::Refused countRefusal() {
    return [] { ++g_test.refused; };
}

// Values are built inside the guard: the caller passes how to make one.
template <class MakeValue>
int postSet(int panel, int control, MakeValue makeValue, bool byIndex) {
    // The functions that use this are noexcept, so an exception leaving them would end the
    // program. Building the value in here turns a failed allocation into UIE_OutOfMemory.
    return guarded([&]() -> int {
        E().backend();
        E().postOperatorValue(panel, control, makeValue(), byIndex, countRefusal());
        return 0;
    }, static_cast<int>(UIE_OutOfMemory));
}

// One event of the operator's on a control.
int postEvent(int panel, int control, int event) {
    return guarded([&]() -> int {
        E().backend();
        // The numbers are captured by value since the event fires after this function has
        // returned.
        E().postOperator(panel, control,
                         [panel, control, event](Control &) { E().fireCtrl(panel, control, event); },
                         countRefusal());
        return 0;
    }, static_cast<int>(UIE_OutOfMemory));
}

}  // namespace

void rte::runPopupHook() {
    // The total less one is the newest popup's index: when the third popup opens, the hook gets 2,
    // which HL_GetPopup accepts.
    if (g_test.popupHook) g_test.popupHook(static_cast<int>(E().popupLogTotal()) - 1, g_test.popupHookData);
}

extern "C" {

const char *HL_BackendName(void) noexcept {
    return guarded([&]() -> const char * {
     return E().backend().name(); 
    }, "");
}

void HL_Reset(void) noexcept {
    guarded([&] {
        Engine &e = E();
        while (e.openPopup()) e.answerPopup(0);
        // The handles are collected first because discarding a panel alters the collection being
        // walked.
        std::vector<int> handles;
        for (auto &[h, p] : e.panels()) handles.push_back(h);
        for (int h : handles) e.discardPanel(h);
        e.clearPopupLog();
        // Of the headless settings only these two return to their defaults; mouse, monitors,
        // window metrics and text measures keep what was last set.
        headlessSettings().holdPopups = false;
        headlessSettings().confirmAnswer = 1;
        g_test = TestState{};
        e.useManualClock(false);
        // Comes last, so that work still queued runs with the panels gone and the hook cleared.
        e.processPending();
    });
}

int HL_PostClick(int panel, int control) noexcept {
    return guarded([&]() -> int {
        E().backend();
        E().postOperatorClick(panel, control, countRefusal());
        return 0;
    }, static_cast<int>(UIE_OutOfMemory));
}

int HL_PostLeftClick(int panel, int control) noexcept { return postEvent(panel, control, EVENT_LEFT_CLICK); }

int HL_PostCommit(int panel, int control) noexcept { return postEvent(panel, control, EVENT_COMMIT); }

int HL_PostSetInt(int panel, int control, int value) noexcept { return postSet(panel, control, [&] { return Value::ofInt(value); }, false); }
int HL_PostSetDouble(int panel, int control, double value) noexcept {
    return postSet(panel, control, [&] { return Value::ofDouble(value); }, false);
}
int HL_PostSetString(int panel, int control, const char *value) noexcept {
    // Capturing by reference is enough, as postSet calls the lambda before it returns. A null text
    // counts as an empty one.
    return postSet(panel, control, [&] { return Value::ofString(value ? value : ""); }, false);
}
// The flag makes the number a position in the list; HL_PostSetInt passes the same kind of Value as
// the value itself.
int HL_PostSetIndex(int panel, int control, int index) noexcept { return postSet(panel, control, [&] { return Value::ofInt(index); }, true); }

int HL_PostClose(int panel) noexcept {
    return guarded([&]() -> int {
        E().backend();
        E().postOperatorPanel(panel, [panel](Panel &) { E().firePanel(panel, EVENT_CLOSE); },
                              countRefusal());
        return 0;
    }, static_cast<int>(UIE_OutOfMemory));
}

int HL_RefusedEvents(void) noexcept { return g_test.refused; }

void HL_WhenIdle(void (*fn)(void *), void *data) noexcept {
    guarded([&] {
        // Only the pointer is kept, so what data points to must last until the hook has run.
        E().addIdleHook([fn, data] { fn(data); });
    });
}

void HL_HoldPopups(int on) noexcept { headlessSettings().holdPopups = on != 0; }
void HL_SetConfirmAnswer(int answer) noexcept { headlessSettings().confirmAnswer = answer; }

int HL_PostResize(int panel, int width, int height) noexcept {
    return guarded([&]() -> int {
        E().backend();
        E().postOperatorResize(panel, width, height, countRefusal());
        return 0;
    }, static_cast<int>(UIE_OutOfMemory));
}

void HL_OnPopup(void (*fn)(int, void *), void *data) noexcept {
    // Replaces the hook set before; a null fn switches it off.
    g_test.popupHook = fn;
    g_test.popupHookData = data;
}

int HL_PopupCount(void) noexcept {
    return guarded([&]() -> int {
     return static_cast<int>(E().popupLogTotal()); 
    }, 0);
}

int HL_GetPopup(int index, int *kind, char *title, size_t titleSize, char *text, size_t textSize, int *answer) noexcept {
    return guarded([&]() -> int {
        auto &log = E().popupLog;
        // Indexes keep counting across entries dropped from the front of the log. With 10 dropped
        // and 5 kept, index 12 is entry 2, while 9 gives -1 and 15 gives 5, both refused.
        long long at = static_cast<long long>(index) - static_cast<long long>(E().popupLogDropped);
        if (at < 0 || at >= static_cast<long long>(log.size())) return -1;
        const Popup &p = log[static_cast<size_t>(at)];
        if (kind) *kind = p.kind == PopupKind::Confirm ? 1 : 0;
        // copyText shortens to fit and ignores a null buffer, so a caller can leave out what it
        // does not need.
        copyText(p.title, title, titleSize);
        copyText(p.text, text, textSize);
        if (answer) *answer = p.answered ? p.answer : -1;
        return 0;
    }, -1);
}

int HL_PopupOpen(void) noexcept {
    return guarded([&]() -> int {
     return E().openPopup() != nullptr; 
    }, 0);
}

int HL_AnswerPopup(int answer) noexcept {
    return guarded([&]() -> int {
        if (!E().openPopup()) return -1;
        E().answerPopup(answer);
        return 0;
    }, -1);
}

void HL_ClearPopups(void) noexcept {
    guarded([&] {
     E().clearPopupLog(); 
    });
}

int HL_FindPanel(int resource) noexcept {
    return guarded([&]() -> int {
        int found = -1;
        // The walk goes on past a match, so the last panel with this resource wins.
        for (auto &[h, p] : E().panels())
            if (p->resource == resource) found = h;
        return found;
    }, -1);
}

void HL_UseManualClock(int on) noexcept {
    guarded([&] {
     E().useManualClock(on != 0); 
    });
}
void HL_AdvanceClock(double seconds) noexcept {
    guarded([&] {
     E().advanceClock(seconds); 
    });
}

void HL_SetMouse(int x, int y, int buttons) noexcept {
    guarded([&] {
        headlessSettings().mouseX = x;
        headlessSettings().mouseY = y;
        headlessSettings().mouseButtons = buttons;
    });
}

void HL_SetMonitors(int count, const int *rects) noexcept {
    guarded([&] {
        auto &s = headlessSettings().screens;
        s.clear();
        // Monitor i starts at element 4 * i, so the second one uses elements 4 to 7. A null rects
        // ends the loop at once, whatever count says.
        for (int i = 0; i < count && rects; ++i)
            s.push_back(Screen{rects[4 * i], rects[4 * i + 1], rects[4 * i + 2], rects[4 * i + 3]});
        // Keeps the list from being empty: no rectangles means the default monitor again.
        if (s.empty()) s.push_back(Screen{0, 0, 768, 1024});
    });
}

void HL_SetWindowMetrics(int frameWidth, int captionHeight) noexcept {
    headlessSettings().frameWidth = frameWidth;
    headlessSettings().captionHeight = captionHeight;
}

void HL_SetTextMetric(int charWidth, int lineHeight) noexcept {
    headlessSettings().charWidth = charWidth;
    headlessSettings().lineHeight = lineHeight;
}

}  // extern "C"
