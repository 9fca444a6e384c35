/*
 * Checks the rules behind the navigation list without a window: looking up positions and ids,
 * closing gaps after a removal, and which comparison operators a query accepts.
 */
#include "entrydesk/NavigationRules.h"

#include "common/rosterquery/RecordQuery.h"

#include <gtest/gtest.h>

using namespace entrydesk;

namespace {

TEST(NavigationList, LooksUpPositionsAndIdsWithZeroForNone)
{
    const NavigationList list{{1, 7}, {2, 9}, {3, 7}};
    EXPECT_EQ(FindPosition(list, 2), 9);
    EXPECT_EQ(FindPosition(list, 0), 0);
    EXPECT_EQ(FindPosition(list, 4), 0);
    EXPECT_EQ(PositionOfId(list, 7), 1); // the first position holding it
    EXPECT_EQ(PositionOfId(list, 9), 2);
    EXPECT_FALSE(PositionOfId(list, 8));
    EXPECT_FALSE(PositionOfId({}, 0));
}

TEST(NavigationList, RemovingAndCompactingLeavesNoGaps)
{
    struct Case
    {
        int remove;
        NavigationList expected;
    };
    const Case cases[] = {
        {1, {{1, 20}, {2, 30}}},
        {2, {{1, 10}, {2, 30}}},
        {3, {{1, 10}, {2, 20}}},
        {4, {{1, 10}, {2, 20}, {3, 30}}}, // no entry there: nothing goes
        {0, {{1, 10}, {2, 20}, {3, 30}}},
    };
    for (const Case& c : cases) {
        NavigationList list{{1, 10}, {2, 20}, {3, 30}};
        // The calls go together: after removing position 2 and compacting, id 30 has moved from
        // position 3 to 2.
        RemoveListEntry(list, c.remove);
        CompactNavigationList(list);
        EXPECT_EQ(list, c.expected) << c.remove;
    }
    // Compacting keeps the order of the positions and ignores the ids: id 4 is the smallest but
    // stood last, at 9, so it ends at 3.
    NavigationList gaps{{2, 5}, {7, 6}, {9, 4}};
    CompactNavigationList(gaps);
    EXPECT_EQ(gaps, (NavigationList{{1, 5}, {2, 6}, {3, 4}}));
}

TEST(ComparisonOperators, OnlyTheSixOfTheDialog)
{
    for (const char* op : {"=", "LIKE", ">", "<", ">=", "<="})
        EXPECT_TRUE(common::rosterquery::compareOf(QString::fromLatin1(op))) << op;
    // Operators must match exactly, so lower case, a leading blank or added SQL text is refused.
    for (const char* op : {"like", "<>", "= 1 or 1=", "", " ="})
        EXPECT_FALSE(common::rosterquery::compareOf(QString::fromLatin1(op))) << op;
}

} // namespace
