// Control attributes served outside the core set of ui_api.cpp: text fonts,
// text lengths, live caret and scroll positions.
#pragma once

#include <cstdarg>

#include "core/model.hpp"

namespace rte {

// Each returns true when the attribute is one of these, with its status.
bool setMoreCtrlAttr(Panel &p, Control &c, int attr, va_list *ap, int &status);
bool getMoreCtrlAttr(Panel &p, Control &c, int attr, void *out, int &status);
bool getMorePanelAttr(Panel &p, int attr, void *out, int &status);

}  // namespace rte
