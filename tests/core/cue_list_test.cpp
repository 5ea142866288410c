/*
 * Checks how CueList picks ids, grows its storage in steps of five, closes gaps on removal,
 * refuses null text and stops at kMaxCues. Each test builds its own list, so nothing carries from
 * one test to the next.
 */
#include <gtest/gtest.h>

#include "core/cue_list.h"

using namespace sonorell;

TEST(CueList, AssignsTheLowestFreeIdAndGrowsByFive)
{
    CueList list;
    EXPECT_EQ(list.indexOf(0), -1);
    ASSERT_TRUE(list.add("a", "", 10));
    EXPECT_EQ(list[0].id, 0);
    EXPECT_EQ(list.capacity(), 5);
    // Five more adds take the count from 1 to 6, and the sixth entry no longer fits in 5 slots, so
    // capacity steps to 10.
    for (int i = 1; i < 6; ++i) ASSERT_TRUE(list.add("n", "m", i));
    EXPECT_EQ(list.capacity(), 10);
    EXPECT_EQ(list.count(), 6);
}

TEST(CueList, IdsFillGapsAndExplicitIdsAreKeptAsGiven)
{
    CueList list;
    ASSERT_TRUE(list.add("a", "", 0, 0));
    ASSERT_TRUE(list.add("b", "", 0, 1));
    ASSERT_TRUE(list.add("c", "", 0, 3));
    // Ids 0, 1 and 3 are taken, so the lowest free id is 2, and the entry is appended at index 3.
    ASSERT_TRUE(list.add("d", "", 0));
    EXPECT_EQ(list[3].id, 2);
    list.remove(list.indexOf(0));
    ASSERT_TRUE(list.add("e", "", 0));
    EXPECT_EQ(list[3].id, 0);
    // An explicit id that is already in use is still accepted, and indexOf then finds the first
    // entry holding it.
    ASSERT_TRUE(list.add("dup", "", 7, 1));
    EXPECT_EQ(list.indexOf(1), 0);  // the earlier entry
}

TEST(CueList, RemoveClosesTheGap)
{
    CueList list;
    for (const char* n : {"x", "y", "z"}) ASSERT_TRUE(list.add(n, "", 0));
    list.remove(0);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list[0].name, "y");
    EXPECT_EQ(list[1].name, "z");
    EXPECT_EQ(list.capacity(), 5);
    // Index 5 is past the count of 2, so remove changes nothing.
    list.remove(5);  // ignored
    EXPECT_EQ(list.count(), 2);
}

TEST(CueList, TextsAreNeverNull)
{
    CueList list;
    ASSERT_TRUE(list.add("name", "note", 4));
    // A null text is reported as failure, and the note then reads as an empty string.
    EXPECT_FALSE(list.setCueText(0, CueList::Field::Note, std::nullopt));
    EXPECT_EQ(list[0].note, "");
    EXPECT_TRUE(list.setCueText(0, CueList::Field::Name, "new"));
    EXPECT_EQ(list[0].name, "new");
    EXPECT_FALSE(list.setCueText(3, CueList::Field::Name, "x"));
}

TEST(CueList, RefusesMoreThanTheCap)
{
    CueList list;
    // Explicit ids 0 to kMaxCues - 1 fill the list exactly to the cap.
    for (int i = 0; i < CueList::kMaxCues; ++i) ASSERT_TRUE(list.add("", "", i, i));
    EXPECT_FALSE(list.add("", "", 0));
    EXPECT_EQ(list.count(), CueList::kMaxCues);
}
