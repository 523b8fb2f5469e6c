// The radio group over check boxes, driven by operator clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VQManip.h"
#include "rte_test.h"
#include "testutil.hpp"

namespace {

// Builds a panel with three check boxes, ties them into one radio group, and checks the group
// through box values, return codes and popups. A posted click is handled in ProcessSystemEvents,
// which calls OptionCommitted; that marks the clicked control in the group and records the
// returned index. The callback reaches the group and the record through globals, so SetUp resets
// both for each test. Expected popup texts are converted from UTF-8 to code page 949 before they
// are compared.
std::string ko(const char *utf8) {
    char buf[512];
    RTE_Utf8ToCp949(utf8, buf, sizeof buf);
    return buf;
}

// Points at the group inside the running fixture; SetUp aims it anew before any click is
// processed.
VQRadioGroup *g_group = nullptr;
// One index per commit, in click order, as returned by the marking call.
std::vector<int> g_results;

// The client's option callback: a commit re-marks the group.
int OptionCommitted(int, int control, int event, void *, int, int) {
    if (event == EVENT_COMMIT) g_results.push_back(VQRadioGroup_SetMarkedOption_control(g_group, control));
    return 0;
}

class Radio : public ::testing::Test {
protected:
    void SetUp() override {
        HL_Reset();
        panel = NewPanel(0, "radio", 10, 10, 200, 200);
        const char *labels[] = {"Alpha", "Beta", "Gamma"};
        for (int i = 0; i < 3; ++i) {
            opt[i] = NewCtrl(panel, CTRL_CHECK_BOX, labels[i], 10 + 20 * i, 10);
            InstallCtrlCallback(panel, opt[i], OptionCommitted, nullptr);
        }
        DisplayPanel(panel);
        // The capacity equals the number of boxes, so a fourth add meets a full group.
        VQRadioGroup_Initialize(&group, 3, panel);
        g_group = &group;
        g_results.clear();
    }
    void TearDown() override {
        // Finish must accept a group that is already finished: the first test calls it itself
        // before this runs.
        VQRadioGroup_Finish(&group);
        HL_Reset();
    }
    // Adds in creation order, so index i in the group is opt[i] and values()[i].
    void addAll() {
        for (int c : opt) VQRadioGroup_Add(&group, c);
    }
    std::vector<int> values() {
        std::vector<int> v;
        for (int c : opt) {
            // Stays -1 if the read stores nothing, which matches neither a ticked nor an unticked
            // box.
            int x = -1;
            GetCtrlVal(panel, c, &x);
            v.push_back(x);
        }
        return v;
    }
    // Clears the popups after checking, so the next call in the same test counts from zero again.
    // The ASSERT leaves this helper alone, not the calling test.
    void expectOnlyPopup(const char *utf8Text) {
        auto seen = vqtest::popups();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].title, ko("정보"));
        EXPECT_EQ(seen[0].text, ko(utf8Text));
        HL_ClearPopups();
    }

    int panel = 0;
    int opt[3] = {};
    VQRadioGroup group{};
};

TEST_F(Radio, InitialiseGivesAnEmptyGroup) {
    EXPECT_EQ(group.capacity, 3);
    EXPECT_EQ(group.count, 0);
    EXPECT_EQ(group.panel, panel);
    EXPECT_EQ(group.marked, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(group.controls[i], 0);
    VQRadioGroup_Finish(&group);
    EXPECT_EQ(group.controls, nullptr);
    EXPECT_EQ(group.capacity, 0);
}

TEST_F(Radio, ClicksMoveTheMarkAndAMarkedOptionStaysMarked) {
    addAll();
    EXPECT_EQ(values(), (std::vector<int>{0, 0, 0})) << "adding does not refresh";
    // Setting the field alone does not touch the boxes; Refresh carries the mark over to them.
    group.marked = 1;
    EXPECT_EQ(VQRadioGroup_Refresh(&group), 3);
    EXPECT_EQ(values(), (std::vector<int>{0, 1, 0}));

    HL_PostClick(panel, opt[2]);
    ProcessSystemEvents();
    EXPECT_EQ(values(), (std::vector<int>{0, 0, 1}));
    HL_PostClick(panel, opt[2]);  // the check box unticks itself; the group ticks it again
    ProcessSystemEvents();
    EXPECT_EQ(values(), (std::vector<int>{0, 0, 1}));
    // Both clicks commit and return index 2, though the second one moves nothing.
    EXPECT_EQ(g_results, (std::vector<int>{2, 2}));
    int idx = -1;
    EXPECT_EQ(VQRadioGroup_GetMarkedOption(&group, &idx), 2);
    EXPECT_EQ(idx, 2);
    EXPECT_EQ(HL_PopupCount(), 0);
}

TEST_F(Radio, MarkingByIndexAndItsRefusal) {
    addAll();
    EXPECT_EQ(VQRadioGroup_SetMarkedOption_index(&group, 0), 0);
    EXPECT_EQ(values(), (std::vector<int>{1, 0, 0}));
    HL_ClearPopups();
    // 3 is one past the last index and -1 one before the first. A refusal returns 0, just as
    // marking index 0 does, so the popup is what tells them apart.
    for (int bad : {3, -1}) {
        EXPECT_EQ(VQRadioGroup_SetMarkedOption_index(&group, bad), 0) << bad;
        expectOnlyPopup("Radio 설정값이 범위를 넘어섭니다.\n값이 반영되지 않았습니다.");
    }
    EXPECT_EQ(values(), (std::vector<int>{1, 0, 0}));
    // A control outside the group changes nothing and says nothing.
    int stranger = NewCtrl(panel, CTRL_CHECK_BOX, "", 0, 100);
    EXPECT_EQ(VQRadioGroup_SetMarkedOption_control(&group, stranger), 0);
    EXPECT_EQ(HL_PopupCount(), 0);
}

TEST_F(Radio, AddRefusesDuplicatesAndOverflowFullFirst) {
    HL_ClearPopups();
    VQRadioGroup_Add(&group, opt[0]);
    VQRadioGroup_Add(&group, opt[0]);
    expectOnlyPopup("똑같은 radio control을 두번 추가할 수는 없습니다.");
    EXPECT_EQ(group.count, 1);
    VQRadioGroup_Add(&group, opt[1]);
    VQRadioGroup_Add(&group, opt[2]);
    VQRadioGroup_Add(&group, opt[0]);  // full and a duplicate: full is said
    expectOnlyPopup("추가할 수 있는 최대 항목을 넘어섭니다.\n추가되지 않았습니다.");
    EXPECT_EQ(group.count, 3);
}

TEST_F(Radio, DeleteKeepsTheMarkIndex) {
    addAll();
    VQRadioGroup_SetMarkedOption_index(&group, 2);
    // Gamma moves from index 2 to 1 while the mark stays 2, now one past the last option. Refresh
    // then ticks nothing, and asking for the label fails without writing to the buffer.
    VQRadioGroup_Delete(&group, opt[1]);
    EXPECT_EQ(group.count, 2);
    EXPECT_EQ(group.controls[0], opt[0]);
    EXPECT_EQ(group.controls[1], opt[2]);
    EXPECT_EQ(group.marked, 2);
    VQRadioGroup_Refresh(&group);
    EXPECT_EQ(values(), (std::vector<int>{0, 0, 0})) << "no option holds the stale mark";
    char label[64] = "untouched";
    EXPECT_EQ(VQRadio_GetSelectedLabel(&group, label), UIE_IndexOutOfRange);
    EXPECT_STREQ(label, "untouched");
    VQRadioGroup_Delete(&group, 999);  // not in the group: ignored
    EXPECT_EQ(group.count, 2);
    // Marking by control finds Gamma at its new index 1, so the label can be read again.
    VQRadioGroup_SetMarkedOption_control(&group, opt[2]);
    EXPECT_EQ(VQRadio_GetSelectedLabel(&group, label), 0);
    EXPECT_STREQ(label, "Gamma");
}

TEST_F(Radio, AttributesForTheWholeGroup) {
    HL_ClearPopups();
    // A value the attribute would not take here, to show that the empty group leaves it alone.
    int v = 7;
    EXPECT_EQ(VQRadioGroup_GetAttribute(&group, ATTR_DIMMED, &v), 0);
    expectOnlyPopup("해당 컨트롤이 하나도 없습니다.");
    EXPECT_EQ(v, 7);

    addAll();
    EXPECT_EQ(VQRadioGroup_SetAttribute(&group, ATTR_DIMMED, 1), 1);
    for (int c : opt) {
        int dimmed = 0;
        GetCtrlAttribute(panel, c, ATTR_DIMMED, &dimmed);
        EXPECT_EQ(dimmed, 1);
    }
    // With the boxes now at 1, 0, 1, the group still answers 1.
    SetCtrlAttribute(panel, opt[1], ATTR_DIMMED, 0);
    EXPECT_EQ(VQRadioGroup_GetAttribute(&group, ATTR_DIMMED, &v), 1) << "the first option's value";
    EXPECT_EQ(v, 1);
    // Dimmed options take no clicks.
    HL_PostClick(panel, opt[0]);
    // The first box is still dimmed, so OptionCommitted is not called and the record stays as
    // SetUp emptied it.
    ProcessSystemEvents();
    EXPECT_TRUE(g_results.empty());
}

}  // namespace
