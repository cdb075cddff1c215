/*
 * Checks that selectionBounds turns an anchor with a signed size into ordered column and row
 * ranges with exclusive ends, clamped to 96 sub-columns and the pattern's row count.
 */
#include "editors/pattern/selection.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(SelectionBounds, OrdersClampsAndRecognisesTheCursor)
{
    struct Case {
        const char* name;
        Selection selection;
        int rows;
        SelectionBounds expected;
    };
    // With the size {-4, -6} the anchor {10, 10} becomes the exclusive end, giving columns 6 to 10
    // and rows 4 to 10. From column 90 a width of 12 would end at 102, which is cut to 96.
    const Case cases[] = {
        {"cursor", {5, 3, 1, 1}, 64, {5, 6, 3, 4, true}},
        {"dragged right and down", {4, 2, 8, 3}, 64, {4, 12, 2, 5, false}},
        {"dragged left and up", {10, 10, -4, -6}, 64, {6, 10, 4, 10, false}},
        {"past channel 23", {90, 0, 12, 2}, 64, {90, 96, 0, 2, false}},
        {"above row 0 and left of channel 0", {2, 3, -6, -9}, 64, {0, 2, 0, 3, false}},
        {"past the last row", {0, 60, 4, 10}, 64, {0, 4, 60, 64, false}},
        {"one row pattern", {0, 0, 96, 256}, 1, {0, 96, 0, 1, false}},
        {"outside the pattern", {0, 70, 1, 1}, 64, {0, 1, 64, 64, false}},
    };
    for (const Case& c : cases) {
        const SelectionBounds b = selectionBounds(c.selection, c.rows);
        EXPECT_EQ(b.c1, c.expected.c1) << c.name;
        EXPECT_EQ(b.c2, c.expected.c2) << c.name;
        EXPECT_EQ(b.r1, c.expected.r1) << c.name;
        EXPECT_EQ(b.r2, c.expected.r2) << c.name;
        EXPECT_EQ(b.singleCell, c.expected.singleCell) << c.name;
    }
    // Row 70 of 64 clamps both row ends to 64, which leaves no rows; a 1 by 1 size there no longer
    // counts as a cursor.
    EXPECT_TRUE(selectionBounds(Selection{0, 70, 1, 1}, 64).empty());
}

} // namespace
} // namespace quorvel
