#include "gui/note_name.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(NoteName, NamesPitchClassThenOctaveWithoutSeparator)
{
    struct Case {
        int note;
        const char* name;
    };
    const Case cases[] = {
        {0, "C 0"},
        {1, "C#0"},
        {11, "B 0"},
        {60, "C 5"},
        {61, "C#5"},
        {69, "A 5"},
        {119, "B 9"},
        {120, "C 10"},
        {127, "G 10"},
        // Below the range reads as note 0; note-off and above as "==".
        {-1, "C 0"},
        {-100, "C 0"},
        {128, "=="},
        {255, "=="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(noteName(c.note), c.name) << c.note;
}

} // namespace
} // namespace quorvel
