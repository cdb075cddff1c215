/*
 * Tests the two undo containers with plain ints as items. UndoHistory keeps a capped run of items
 * and a position in it: back and forward move the position and return the item passed, or null at
 * either end, and record cuts off whatever lies ahead. HistoryList holds one such history per item
 * of a list and has to shift them as items are inserted, erased or moved.
 */
#include "editors/undo/history_list.h"
#include "editors/undo/undo_history.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvel {
namespace {

// Walks back to the start and returns what each step gave.
std::vector<int> undoAll(UndoHistory<int>& history)
{
    // Leaves the position at the start, so forward calls made afterwards begin with the oldest
    // item.
    std::vector<int> seen;
    while (const int* item = history.back())
        seen.push_back(*item);
    return seen;
}

TEST(UndoHistory, RecordingAfterAnUndoDropsTheRedoTail)
{
    UndoHistory<int> history(10);
    for (int i = 1; i <= 3; ++i)
        history.record(i);
    ASSERT_EQ(*history.back(), 3);
    ASSERT_EQ(*history.back(), 2);
    history.record(7); // 2 and 3 can no longer be redone
    EXPECT_EQ(history.size(), 2u);
    EXPECT_EQ(history.forward(), nullptr);
    EXPECT_EQ(undoAll(history), (std::vector<int>{7, 1}));
    EXPECT_EQ(history.back(), nullptr) << "nothing lies behind the start";
    EXPECT_EQ(*history.forward(), 1);
    EXPECT_EQ(*history.forward(), 7);
    EXPECT_EQ(history.forward(), nullptr);
}

TEST(UndoHistory, TheCapDropsTheOldestAndKeepsThePositionAtTheEnd)
{
    UndoHistory<int> history(3);
    for (int i = 1; i <= 5; ++i)
        history.record(i);
    EXPECT_EQ(history.size(), 3u);
    // Dropping 1 and 2 has to pull the position back as well; left at 5, it would point past the
    // three items kept.
    EXPECT_EQ(history.position(), 3u);
    EXPECT_EQ(undoAll(history), (std::vector<int>{5, 4, 3}));
}

// Each history holds its item's number, so the tests see which history followed which item.
HistoryList<int> numberedList(int count)
{
    HistoryList<int> list(10);
    // Asking for an index past the end adds the history. The 10 above is not the list's length,
    // since four rounds give a list of four.
    for (int i = 0; i < count; ++i)
        list.at(size_t(i)).record(i);
    return list;
}

std::vector<int> owners(HistoryList<int>& list)
{
    std::vector<int> result;
    // An empty history shows as -1, which no numbered item uses.
    for (size_t i = 0; i < list.size(); ++i)
        result.push_back(list.at(i).empty() ? -1 : list.at(i).at(0));
    return result;
}

TEST(HistoryList, HistoriesFollowTheirItems)
{
    struct Case {
        const char* name;
        void (*change)(HistoryList<int>&);
        std::vector<int> expected;
    };
    // In a move the second index is where the item ends up: move(0, 2) turns 0, 1, 2, 3 into 1, 2,
    // 0, 3. An insert past the end fills the gap with empty histories, so insert(6) on four gives
    // seven.
    const Case cases[] = {
        {"insert", [](HistoryList<int>& l) { l.insert(1); }, {0, -1, 1, 2, 3}},
        {"insert at the end", [](HistoryList<int>& l) { l.insert(4); }, {0, 1, 2, 3, -1}},
        {"insert past the end", [](HistoryList<int>& l) { l.insert(6); }, {0, 1, 2, 3, -1, -1, -1}},
        {"erase", [](HistoryList<int>& l) { l.erase(0); }, {1, 2, 3}},
        {"move down", [](HistoryList<int>& l) { l.move(0, 2); }, {1, 2, 0, 3}},
        {"move up", [](HistoryList<int>& l) { l.move(3, 1); }, {0, 3, 1, 2}},
        {"reset", [](HistoryList<int>& l) { l.reset(2); }, {-1, -1}},
    };
    for (const Case& c : cases) {
        HistoryList<int> list = numberedList(4);
        c.change(list);
        EXPECT_EQ(owners(list), c.expected) << c.name;
    }
}

} // namespace
} // namespace quorvel
