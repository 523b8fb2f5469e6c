// The frame and reply formats of the serial line and the node lists.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "protocol.hpp"

namespace {

// Feeds literal strings to the formatters and parsers of the serial protocol and compares the
// results character by character. Formatting is checked through returned lengths and text, parsing
// through return values and output arguments. Refused input must leave the caller's variables as
// they were, so the loops start from recognisable values. The tests share no state and can run in
// any order.
TEST(Protocol, FramesAndRepliesHaveThreeDigitsADigitAndACarriageReturn) {
    // Five characters and the terminating zero fill this exactly; the returned 5 leaves the zero
    // out.
    char frame[6];
    EXPECT_EQ(vantor::formatFrame(frame, sizeof frame, 3, vantor::kCommandOn), 5);
    EXPECT_STREQ(frame, "0032\r");
    EXPECT_EQ(vantor::formatFrame(frame, sizeof frame, 200, vantor::kCommandOff), 5);
    EXPECT_STREQ(frame, "2003\r");
    EXPECT_EQ(vantor::formatReply(7, vantor::kStateThird), "0074\r");
}

TEST(Protocol, RepliesAreReadAsTheConsoleReadsThem) {
    struct Case {
        const char *line;
        bool read;
        int node, digit;
    } cases[] = {
        {"0052", true, 5, 2},
        {"2003", true, 200, 3},
        {"0074", true, 7, 4},
        {"0052junk", true, 5, 2},  // what follows the digit is not looked at
        {"0009", true, 0, 9},      // node 0 and 999 come back for the caller to refuse
        {"9991", true, 999, 1},
        {"", false, 0, 0},
        {"005", false, 0, 0},  // short
        {"abcd", false, 0, 0},
        {"00a2", false, 0, 0},
        {"005x", false, 0, 0},
    };
    for (const Case &c : cases) {
        // No digits can parse to -1, so a value still at -1 shows that nothing was stored.
        int node = -1, digit = -1;
        EXPECT_EQ(vantor::parseReply(c.line, node, digit), c.read) << '"' << c.line << '"';
        if (c.read) {
            EXPECT_EQ(node, c.node) << c.line;
            EXPECT_EQ(digit, c.digit) << c.line;
        } else {
            EXPECT_EQ(node, -1) << c.line;  // untouched
        }
    }
}

TEST(Protocol, StateDigitsWithAMeaningHaveNames) {
    EXPECT_STREQ(vantor::stateName(2), "on");
    EXPECT_STREQ(vantor::stateName(3), "off");
    EXPECT_STREQ(vantor::stateName(4), "third");
    EXPECT_STREQ(vantor::stateName(5), "unmark");
    for (int d : {0, 1, 6, 9}) EXPECT_EQ(vantor::stateName(d), nullptr) << d;
}

TEST(Protocol, NodeListsNameNodesOneToTwoHundred) {
    std::set<int> nodes;
    // Twenty nodes from the range and one single node make 21.
    ASSERT_TRUE(vantor::parseNodeList("1-20,35", nodes));
    EXPECT_EQ(nodes.size(), 21u);
    EXPECT_EQ(*nodes.begin(), 1);
    EXPECT_EQ(*nodes.rbegin(), 35);
    nodes.clear();
    // 007 counts as 7, 5-5 is a range of one, and the second 5 merges in the set.
    ASSERT_TRUE(vantor::parseNodeList("200,5,007,5-5", nodes));
    EXPECT_EQ(nodes, (std::set<int>{5, 7, 200}));

    for (const char *bad : {"", "0", "201", "1-", "-3", "5-2", "1,,2", "1,", "a", "1-2-3", " 1", "1 ", "+1", "0001",
                            "199-201"}) {
        // The 42 must survive even 199-201, whose first nodes are valid.
        std::set<int> kept = {42};
        EXPECT_FALSE(vantor::parseNodeList(bad, kept)) << '"' << bad << '"';
        EXPECT_EQ(kept, std::set<int>{42}) << bad;
    }
}

}  // namespace
