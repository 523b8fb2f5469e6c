// The test interface's popup hook (HL_OnPopup). Every back end calls it
// once a popup has opened (through BackendHost::popupOnScreen), before the
// popup waits for its answer.
#pragma once

namespace rte {

void runPopupHook();

}  // namespace rte
