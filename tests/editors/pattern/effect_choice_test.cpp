/*
 * Checks the effect list and the split of an effect value into slider positions. Letters map to
 * list entries and back, and a composed value goes through applyToSelection into a cell.
 */
#include "edit_fixture.h"

#include "editors/pattern/effect_choice.h"
#include "editors/pattern/selection_ops.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::EditFixture;
using test::noteCell;

TEST(EffectChoice, LettersMapToListEntriesWithTheMissingOnesToTheNearestBefore)
{
    struct Case {
        uint8_t letter;
        int index;
    };
    // L, O, U and Z have no entry, which leaves 22: K is 10, L falls back to 10 and M is 11. A
    // character before A gives the first entry, one past Z the last.
    const Case cases[] = {{'A', 0},  {'K', 10}, {'L', 10}, {'M', 11}, {'O', 12}, {'P', 13},
                          {'U', 17}, {'Y', 21}, {'Z', 21}, {'0', 0},  {255, 21}};
    for (const Case& c : cases)
        EXPECT_EQ(effectListIndex(c.letter), c.index) << char(c.letter);
    for (int i = 0; i < kEffectListSize; ++i)
        EXPECT_EQ(effectListIndex(uint8_t(effectListLetter(i))), i) << "entry " << i;
    EXPECT_EQ(effectListLetter(22), 0);
}

TEST(EffectChoice, VibratoSpeedAndDepthAreTheValuesNibbles)
{
    // 3 * 16 + 5 is 53, or 0x35.
    EXPECT_EQ(composeEffectValue('H', 3, 5), 0x35);
    EXPECT_EQ(composeEffectValue('J', 15, 15), 255);
    EXPECT_EQ(composeEffectValue('H', 20, -1), 0xF0) << "each slider limited to 0..15";
    // D uses the first slider as the whole byte and ignores the second.
    EXPECT_EQ(composeEffectValue('D', 200, 9), 200);
    EXPECT_EQ(splitEffectValue('H', 0x53).first, 5);
    EXPECT_EQ(splitEffectValue('H', 0x53).second, 3);
    EXPECT_EQ(splitEffectValue('T', 140).first, 140);

    // "OK" of the popup with H, speed 3 and depth 5, on a one-cell selection.
    EditFixture f;
    SelectionOpArgs args{SelectionOp::SetEffect, 'H', composeEffectValue('H', 3, 5), nullptr, true};
    applyToSelection(f.context, 0, SelectionBounds{3, 4, 0, 1, true}, args);
    EXPECT_EQ(f.cell(0, 0, 0), noteCell(kEmpty, kEmpty, kEmpty, 'H', 53));
}

} // namespace
} // namespace quorvel
