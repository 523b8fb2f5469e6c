// A radio group over ordinary two-state controls of one panel.
#include <algorithm>
#include <cstdlib>

#include "vq_internal.hpp"

namespace {

// One title for the notices of this group.
const char *infoTitle() { return VQ_KO("정보"); }

// Gives the position of the control in the group, or -1. VQRadioGroup_Add refuses duplicates, so
// there is one match at most.
int indexOf(const VQRadioGroup *g, int control) {
    for (int i = 0; i < g->count; ++i)
        if (g->controls[i] == control) return i;
    return -1;
}

}  // namespace

extern "C" {

// The mark starts at 0, so the first control added is the selected one; the panel shows it after
// the next refresh.
void VQRadioGroup_Initialize(VQRadioGroup *g, int capacity, int panel) noexcept {
    g->capacity = 0;
    g->count = 0;
    g->panel = panel;
    g->marked = 0;
    int cap = std::max(capacity, 0);
    // At least one int is allocated, so a null result means failure even for capacity 0.
    void *mem = std::calloc(static_cast<size_t>(std::max(cap, 1)), sizeof(int));
    if (!mem) VQ_InnerFatalMessage("Eorror", "Memory not allocated!\nProgram will exit");
    g->controls = static_cast<int *>(mem);
    g->capacity = cap;
}

// Sets count to 0 with the array gone, so later loops over the group touch nothing.
void VQRadioGroup_Finish(VQRadioGroup *g) noexcept {
    if (g->controls) {
        std::free(g->controls);
        g->controls = nullptr;
        g->capacity = 0;
        g->count = 0;
    }
}

// Switches on the marked control and off the others, which is what makes separate two-state
// controls exclusive.
int VQRadioGroup_Refresh(VQRadioGroup *g) noexcept {
    for (int i = 0; i < g->count; ++i)
        SetCtrlAttribute(g->panel, g->controls[i], ATTR_CTRL_VAL, i == g->marked ? 1 : 0);
    return g->count;
}

// Leaves the panel as it is. A full group is reported before a duplicate is looked for.
void VQRadioGroup_Add(VQRadioGroup *g, int control) noexcept {
    if (g->count >= g->capacity) {
        MessagePopup(infoTitle(), VQ_KO("추가할 수 있는 최대 항목을 넘어섭니다.\n추가되지 않았습니다."));
        return;
    }
    if (indexOf(g, control) >= 0) {
        MessagePopup(infoTitle(), VQ_KO("똑같은 radio control을 두번 추가할 수는 없습니다."));
        return;
    }
    g->controls[g->count++] = control;
}

// Closes the gap and keeps the order. The mark is an index and is not adjusted here.
void VQRadioGroup_Delete(VQRadioGroup *g, int control) noexcept {
    int at = indexOf(g, control);
    if (at < 0) return;
    for (int i = at; i + 1 < g->count; ++i) g->controls[i] = g->controls[i + 1];
    --g->count;
}

int VQRadioGroup_GetMarkedOption(VQRadioGroup *g, int *index) noexcept {
    if (index) *index = g->marked;
    return g->marked;
}

// A refused index returns the old mark, so a caller can compare the result with what it asked for.
int VQRadioGroup_SetMarkedOption_index(VQRadioGroup *g, int index) noexcept {
    if (index < 0 || index >= g->count) {
        MessagePopup(infoTitle(), VQ_KO("Radio 설정값이 범위를 넘어섭니다.\n값이 반영되지 않았습니다."));
        return g->marked;
    }
    g->marked = index;
    VQRadioGroup_Refresh(g);
    return g->marked;
}

// A control outside the group changes nothing and raises no message.
int VQRadioGroup_SetMarkedOption_control(VQRadioGroup *g, int control) noexcept {
    int at = indexOf(g, control);
    if (at >= 0) {
        g->marked = at;
        VQRadioGroup_Refresh(g);
    }
    return g->marked;
}

// The first control answers for the whole group. The attribute must be int-valued, as v receives
// it.
int VQRadioGroup_GetAttribute(VQRadioGroup *g, int attribute, int *value) noexcept {
    if (g->count <= 0) {
        MessagePopup(infoTitle(), VQ_KO("해당 컨트롤이 하나도 없습니다."));
        return 0;
    }
    int v = 0;
    GetCtrlAttribute(g->panel, g->controls[0], attribute, &v);
    if (value) *value = v;
    return v;
}

// Returns the given value even when the group is empty.
int VQRadioGroup_SetAttribute(VQRadioGroup *g, int attribute, int value) noexcept {
    for (int i = 0; i < g->count; ++i) SetCtrlAttribute(g->panel, g->controls[i], attribute, value);
    return value;
}

int VQRadio_GetSelectedLabel(VQRadioGroup *g, char *label) noexcept {
    // A mark left behind by a deletion names no option: nothing to read.
    if (g->marked < 0 || g->marked >= g->count) return UIE_IndexOutOfRange;
    return GetCtrlAttribute(g->panel, g->controls[g->marked], ATTR_LABEL_TEXT, label);
}

}  // extern "C"
