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
    void (*popupHook)(int index, void *data) = nullptr;
    void *popupHookData = nullptr;
    int refused = 0;
} g_test;

Engine::Refused countRefusal() {
    return [] { ++g_test.refused; };
}

int postSet(int panel, int control, Value v, bool byIndex) {
    E().backend();
    E().postOperatorValue(panel, control, std::move(v), byIndex, countRefusal());
    return 0;
}

}  // namespace

void rte::runPopupHook() {
    if (g_test.popupHook) g_test.popupHook(static_cast<int>(E().popupLogTotal()) - 1, g_test.popupHookData);
}

extern "C" {

const char *HL_BackendName(void) { return E().backend().name(); }

void HL_Reset(void) {
    Engine &e = E();
    while (e.openPopup()) e.answerPopup(0);
    std::vector<int> handles;
    for (auto &[h, p] : e.panels()) handles.push_back(h);
    for (int h : handles) e.discardPanel(h);
    e.clearPopupLog();
    headlessSettings().holdPopups = false;
    headlessSettings().confirmAnswer = 1;
    g_test = TestState{};
    e.useManualClock(false);
    e.processPending();
}

int HL_PostClick(int panel, int control) {
    E().backend();
    E().postOperatorClick(panel, control, countRefusal());
    return 0;
}

int HL_PostLeftClick(int panel, int control) {
    E().backend();
    E().postOperator(panel, control,
                     [panel, control](Control &) { E().fireCtrl(panel, control, EVENT_LEFT_CLICK); },
                     countRefusal());
    return 0;
}

int HL_PostCommit(int panel, int control) {
    E().backend();
    E().postOperator(panel, control,
                     [panel, control](Control &) { E().fireCtrl(panel, control, EVENT_COMMIT); },
                     countRefusal());
    return 0;
}

int HL_PostSetInt(int panel, int control, int value) { return postSet(panel, control, Value::ofInt(value), false); }
int HL_PostSetDouble(int panel, int control, double value) {
    return postSet(panel, control, Value::ofDouble(value), false);
}
int HL_PostSetString(int panel, int control, const char *value) {
    return postSet(panel, control, Value::ofString(value ? value : ""), false);
}
int HL_PostSetIndex(int panel, int control, int index) { return postSet(panel, control, Value::ofInt(index), true); }

int HL_PostClose(int panel) {
    E().backend();
    E().postOperatorPanel(panel, [panel](Panel &) { E().firePanel(panel, EVENT_CLOSE); },
                          countRefusal());
    return 0;
}

int HL_RefusedEvents(void) { return g_test.refused; }

void HL_WhenIdle(void (*fn)(void *), void *data) {
    E().addIdleHook([fn, data] { fn(data); });
}

void HL_HoldPopups(int on) { headlessSettings().holdPopups = on != 0; }
void HL_SetConfirmAnswer(int answer) { headlessSettings().confirmAnswer = answer; }

void HL_OnPopup(void (*fn)(int, void *), void *data) {
    g_test.popupHook = fn;
    g_test.popupHookData = data;
}

int HL_PopupCount(void) { return static_cast<int>(E().popupLogTotal()); }

int HL_GetPopup(int index, int *kind, char *title, size_t titleSize, char *text, size_t textSize, int *answer) {
    auto &log = E().popupLog;
    long long at = static_cast<long long>(index) - static_cast<long long>(E().popupLogDropped);
    if (at < 0 || at >= static_cast<long long>(log.size())) return -1;
    const Popup &p = log[static_cast<size_t>(at)];
    if (kind) *kind = p.kind == PopupKind::Confirm ? 1 : 0;
    copyText(p.title, title, titleSize);
    copyText(p.text, text, textSize);
    if (answer) *answer = p.answered ? p.answer : -1;
    return 0;
}

int HL_PopupOpen(void) { return E().openPopup() != nullptr; }

int HL_AnswerPopup(int answer) {
    if (!E().openPopup()) return -1;
    E().answerPopup(answer);
    return 0;
}

void HL_ClearPopups(void) { E().clearPopupLog(); }

int HL_FindPanel(int resource) {
    int found = -1;
    for (auto &[h, p] : E().panels())
        if (p->resource == resource) found = h;
    return found;
}

void HL_UseManualClock(int on) { E().useManualClock(on != 0); }
void HL_AdvanceClock(double seconds) { E().advanceClock(seconds); }

void HL_SetMouse(int x, int y, int buttons) {
    headlessSettings().mouseX = x;
    headlessSettings().mouseY = y;
    headlessSettings().mouseButtons = buttons;
}

void HL_SetMonitors(int count, const int *rects) {
    auto &s = headlessSettings().screens;
    s.clear();
    for (int i = 0; i < count && rects; ++i)
        s.push_back(Screen{rects[4 * i], rects[4 * i + 1], rects[4 * i + 2], rects[4 * i + 3]});
    if (s.empty()) s.push_back(Screen{0, 0, 768, 1024});
}

void HL_SetWindowMetrics(int frameWidth, int captionHeight) {
    headlessSettings().frameWidth = frameWidth;
    headlessSettings().captionHeight = captionHeight;
}

void HL_SetTextMetric(int charWidth, int lineHeight) {
    headlessSettings().charWidth = charWidth;
    headlessSettings().lineHeight = lineHeight;
}

}  // extern "C"
