// Internals of the user-interface helpers: texts of unknown length read from
// the engine, and the library's own timer controls.
#pragma once

#include <cstring>
#include <string>

#include "vq_internal.hpp"

// A text the engine reports in two steps: `length` fills in its byte count
// and returns a status, `get` copies it into a buffer of that size plus one.
// Empty when either step fails.
template <class Length, class Get>
std::string VQ_InnerSizedText(Length &&length, Get &&get) {
    int n = 0;
    if (length(&n) < 0 || n < 0) return "";
    std::string s(static_cast<size_t>(n) + 1, '\0');
    if (get(s.data()) < 0) return "";
    s.resize(std::strlen(s.c_str()));
    return s;
}

// Moves a library timer control to `panel`: discards the one on the old
// panel, then makes one with the callback and the interval. The new
// control's identifier (negative when it could not be made) goes to
// `timerControl`; the timer is left enabled, as a new timer control is.
inline void VQ_InnerMoveTimer(int &timerPanel, int &timerControl, int panel, CtrlCallbackPtr callback,
                              double interval) {
    if (timerControl > 0) {
        DiscardCtrl(timerPanel, timerControl);
        timerControl = 0;
    }
    timerPanel = panel;
    timerControl = NewCtrl(panel, CTRL_TIMER, "", 0, 0);
    if (timerControl > 0) {
        InstallCtrlCallback(panel, timerControl, callback, nullptr);
        SetCtrlAttribute(panel, timerControl, ATTR_INTERVAL, interval);
    }
}
