// A panel's arrays, as LoadPanel makes them: the elements hold their items
// once between them, yet each list changes alone; and an array whose
// elements would clash with a control, or take an id out of range, is
// refused with the reason as a file of single controls would be.
#include <gtest/gtest.h>

#include <string>

#include "rte.h"
#include "rte_test.h"
#include "testutil.hpp"

namespace {

// Loads a panel whose array expands into three ring controls, changes each element's list in a
// different way, then reads all three back to show that no change reached a neighbour. A second
// test gives LoadPanel arrays whose ids or names collide or leave the range, and checks both the
// error code and the reason printed on stderr. Both tests write their panel text to a temporary
// file first and call HL_Reset before loading and at the end.
const char kPanel[] = R"toml(
[[panel]]
resource = 1
name = "P"

  [[panel.array]]
  name = "SPEED"
  kind = "ring"
  count = 3
  first_id = 10
  items = [ { label = "slow", value = 1 }, { label = "fast", value = 2 } ]
)toml";

// The -1 tells a count that was never written from the 0 of an empty list.
struct List {
    int count = -1;
    std::string first;
};

// The label is asked for only when there is an item; an empty list or a failed read leaves first
// empty, which then shows up as a mismatch.
List listOf(int panel, int control) {
    List l;
    GetNumListItems(panel, control, &l.count);
    char label[64] = "";
    if (l.count > 0 && GetLabelFromIndex(panel, control, 0, label) == 0) l.first = label;
    return l;
}

TEST(ArrayItems, EachElementChangesItsOwnList) {
    HL_Reset();
    vqtest::TempDir dir;
    int p = LoadPanel(0, dir.write("items.uir", kPanel).c_str(), 1);
    ASSERT_GT(p, 0);
    const int a = 10, b = 11, c = 12;

    // Insertion and deletion return the new length: 2 + 1 = 3 here, 2 - 1 = 1 below. All edits
    // come before the first read-back, so a list still shared would show up.
    ASSERT_EQ(InsertListItem(p, a, 0, "stopped", 0), 3);
    EXPECT_EQ(DeleteListItem(p, b, 0, 1), 1);
    ASSERT_EQ(SetCtrlAttribute(p, c, ATTR_DATA_TYPE, VAL_DOUBLE), 0);
    struct {
        int control, count;
        const char *first;
    } want[] = {{a, 3, "stopped"}, {b, 1, "fast"}, {c, 2, "slow"}};
    for (auto &w : want) {
        List l = listOf(p, w.control);
        EXPECT_EQ(l.count, w.count) << w.control;
        EXPECT_EQ(l.first, w.first) << w.control;
    }
    // The values kept their own data type in each list.
    int i = 0;
    double d = 0;
    // The insertion at 0 moved "fast" from index 1 to 2 in a, while in c it is still at 1 and is
    // now read as a double.
    EXPECT_EQ(GetValueFromIndex(p, a, 2, &i), 0);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(GetValueFromIndex(p, c, 1, &d), 0);
    EXPECT_EQ(d, 2.0);

    ASSERT_EQ(ClearListCtrl(p, a), 0);
    EXPECT_EQ(listOf(p, a).count, 0);
    EXPECT_EQ(listOf(p, b).count, 1);
    EXPECT_EQ(listOf(p, c).count, 2);
    DiscardPanel(p);
    HL_Reset();
}

TEST(ArrayItems, ElementsThatClashOrLeaveTheRangeAreRefused) {
    const std::string head = "[[panel]]\nresource = 1\nname = \"P\"\n";
    const std::string array = "[[panel.array]]\nname = \"NODE\"\nkind = \"button\"\ncount = 3\n";
    // Three elements from id 10 take 10, 11 and 12 and the names NODE_1 to NODE_3, hence the
    // clashes at 11, NODE_3 and 12. From 999999 the third id would be 1000001; from 2 with step -1
    // it would be 0.
    struct {
        const char *name;
        std::string text;
        const char *reason;
    } cases[] = {
        {"an element's id taken", head + "[[panel.control]]\nid = 11\nkind = \"button\"\n" + array + "first_id = 10\n",
         "control id 11 is used twice"},
        {"an element's name taken",
         head + "[[panel.control]]\nid = 1\nname = \"NODE_3\"\nkind = \"button\"\n" + array + "first_id = 10\n",
         "control name 'NODE_3' is invalid or used twice"},
        {"two arrays overlapping", head + array + "first_id = 10\n" +
                                       "[[panel.array]]\nname = \"MORE\"\nkind = \"button\"\ncount = 2\nfirst_id = 12\n",
         "control id 12 is used twice"},
        {"the last id beyond the range", head + array + "first_id = 999999\n", "an element's id falls outside"},
        {"ids running below 1", head + array + "first_id = 2\nstep = -1\n", "an element's id falls outside"},
    };
    vqtest::TempDir dir;
    for (auto &c : cases) {
        HL_Reset();
        // Capture has to start before the load and be collected in each round, since gtest allows
        // one stderr capture at a time.
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadPanel(0, dir.write("bad.uir", c.text).c_str(), 1), UIE_BadFileFormat) << c.name;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.name << ": " << err;
    }
    HL_Reset();
}

}  // namespace
