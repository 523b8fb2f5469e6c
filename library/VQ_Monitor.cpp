// Monitor information: every monitor's rectangle and the desktop around them.
#include <algorithm>
#include <cstdlib>

#include "vq_internal.hpp"

extern "C" {

// A negative capacity counts as zero, and even then one entry is allocated.
void VQMonitor_Initialize(VQMonitor *m, int capacity) noexcept {
    m->capacity = 0;
    m->count = 0;
    m->index = 0;
    int cap = std::max(capacity, 0);
    // capacity + 1: the entry after the last recorded monitor takes the
    // identifier of the next one.
    void *mem = std::calloc(static_cast<size_t>(cap) + 1, sizeof(VQMonitorEntry));
    if (!mem) VQ_InnerFatalMessage("Eorror", "Memory not allocated!\nProgram will exit");
    m->monitors = static_cast<VQMonitorEntry *>(mem);
    m->capacity = cap;
}

// Clearing the pointer makes a second call do nothing, and a later VQMonitor_GetAllMonitorInfo
// then reports no monitors.
void VQMonitor_Finish(VQMonitor *m) noexcept {
    if (m->monitors) {
        std::free(m->monitors);
        m->monitors = nullptr;
        m->capacity = 0;
        m->count = 0;
    }
}

void VQMonitor_GetAllMonitorInfo(VQMonitor *m) noexcept {
    // The bounds start at 0 and only widen, so the desktop always includes the origin: monitors at
    // left -1280 and 0, widths 1280 and 1920, give left -1280 and right 1920.
    m->top = m->left = m->bottom = m->right = 0;
    m->index = 0;
    if (!m->monitors) {
        m->count = 0;
        return;
    }
    int count = 0;
    GetSystemAttribute(ATTR_NUM_MONITORS, &count);
    // The primary monitor starts the walk, and each pass stores the identifier that the next pass
    // reads.
    GetSystemAttribute(ATTR_PRIMARY_MONITOR, &m->monitors[0].id);
    // Limiting count to capacity keeps the write to index + 1 inside the extra entry.
    m->count = std::min(std::max(count, 0), m->capacity);
    for (m->index = 0; m->index < m->count; ++m->index) {
        VQMonitorEntry &e = m->monitors[m->index];
        GetMonitorAttribute(e.id, ATTR_NEXT_MONITOR, &m->monitors[m->index + 1].id);
        GetMonitorAttribute(e.id, ATTR_MONITOR_IS_PRIMARY, &e.attr1800);
        GetMonitorAttribute(e.id, ATTR_HEIGHT, &e.height);
        GetMonitorAttribute(e.id, ATTR_WIDTH, &e.width);
        GetMonitorAttribute(e.id, ATTR_TOP, &e.top);
        GetMonitorAttribute(e.id, ATTR_LEFT, &e.left);
        m->top = std::min(m->top, e.top);
        m->left = std::min(m->left, e.left);
        m->bottom = std::max(m->bottom, e.top + e.height);
        m->right = std::max(m->right, e.left + e.width);
    }
}

}  // extern "C"
