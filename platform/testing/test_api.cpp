#include <cstring>

#include "core/engine.hpp"
#include "core/winsys.hpp"
#include "rte_test.h"

using namespace rte;

namespace {

Engine &E() { return Engine::get(); }

void copyOut(const std::string &s, char *dst, size_t cap) {
    if (!dst || !cap) return;
    size_t n = s.size() < cap - 1 ? s.size() : cap - 1;
    std::memcpy(dst, s.data(), n);
    dst[n] = 0;
}

int postSet(int panel, int control, Value v, bool byIndex) {
    E().backend();
    E().postOperatorValue(panel, control, std::move(v), byIndex);
    return 0;
}

void (*g_popupFn)(int, void *) = nullptr;
void *g_popupData = nullptr;

}  // namespace

extern "C" {

const char *HL_BackendName(void) { return E().backend().name(); }

void HL_Reset(void) {
    Engine &e = E();
    while (e.openPopup()) e.answerPopup(0);
    std::vector<int> handles;
    for (auto &[h, p] : e.panels()) handles.push_back(h);
    for (int h : handles) e.discardPanel(h);
    e.clearPopupLog();
    e.popupHook = nullptr;
    e.holdPopups = false;
    e.confirmDefault = 1;
    e.refusedOperatorEvents = 0;
    g_popupFn = nullptr;
    e.useManualClock(false);
    e.processPending();
}

int HL_PostClick(int panel, int control) {
    E().backend();
    E().postOperatorClick(panel, control);
    return 0;
}

int HL_PostLeftClick(int panel, int control) {
    E().backend();
    E().postOperator(panel, control, [panel, control](Control &) { E().fireCtrl(panel, control, EVENT_LEFT_CLICK); });
    return 0;
}

int HL_PostCommit(int panel, int control) {
    E().backend();
    E().postOperator(panel, control, [panel, control](Control &) { E().fireCtrl(panel, control, EVENT_COMMIT); });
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
    E().postOperatorPanel(panel, [panel](Panel &) { E().firePanel(panel, EVENT_CLOSE); });
    return 0;
}

int HL_PostResize(int panel, int width, int height) {
    E().backend();
    E().postOperatorResize(panel, width, height);
    return 0;
}

int HL_RefusedEvents(void) { return E().refusedOperatorEvents; }

void HL_WhenIdle(void (*fn)(void *), void *data) {
    E().addIdleHook([fn, data] { fn(data); });
}

void HL_HoldPopups(int on) { E().holdPopups = on != 0; }
void HL_SetConfirmAnswer(int answer) { E().confirmDefault = answer; }

void HL_OnPopup(void (*fn)(int, void *), void *data) {
    g_popupFn = fn;
    g_popupData = data;
    if (fn)
        E().popupHook = [](Popup &p) {
            if (g_popupFn) g_popupFn(static_cast<int>(E().popupLogTotal()) - 1, g_popupData);
            (void)p;
        };
    else
        E().popupHook = nullptr;
}

int HL_PopupCount(void) { return static_cast<int>(E().popupLogTotal()); }

int HL_GetPopup(int index, int *kind, char *title, size_t titleSize, char *text, size_t textSize, int *answer) {
    auto &log = E().popupLog;
    long long at = static_cast<long long>(index) - static_cast<long long>(E().popupLogDropped);
    if (at < 0 || at >= static_cast<long long>(log.size())) return -1;
    const Popup &p = log[static_cast<size_t>(at)];
    if (kind) *kind = p.kind == PopupKind::Confirm ? 1 : 0;
    copyOut(p.title, title, titleSize);
    copyOut(p.text, text, textSize);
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
    E().mouseX = x;
    E().mouseY = y;
    E().mouseButtons = buttons;
}

void HL_SetMonitors(int count, const int *rects) {
    auto &s = headlessScreens().screens;
    s.clear();
    for (int i = 0; i < count && rects; ++i)
        s.push_back(Screen{rects[4 * i], rects[4 * i + 1], rects[4 * i + 2], rects[4 * i + 3]});
    if (s.empty()) s.push_back(Screen{0, 0, 768, 1024});
}

void HL_SetWindowMetrics(int frameWidth, int captionHeight) {
    headlessScreens().frameWidth = frameWidth;
    headlessScreens().captionHeight = captionHeight;
}

void HL_SetTextMetric(int charWidth, int lineHeight) {
    headlessScreens().charWidth = charWidth;
    headlessScreens().lineHeight = lineHeight;
}

}  // extern "C"
