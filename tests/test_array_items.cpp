// The elements of a resource file's array hold their items once between
// them, yet each list changes alone: a change to one element's items never
// shows in another's.
#include <gtest/gtest.h>

#include <string>

#include "rte.h"
#include "rte_test.h"
#include "testutil.hpp"

namespace {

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

struct List {
    int count = -1;
    std::string first;
};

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

}  // namespace
