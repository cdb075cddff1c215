// The pattern editor's popups: rules, presets, memory and what "OK" asks of the song.
#include "screen_fixture.h"

#include "editors/pattern/effect_texts.h"
#include "editors/pattern/pattern_popups.h"
#include "gui/popup.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::PatternScreenTest;

// Drives the popups as a user would: a helper first changes a control on dialog, then sends popups
// the matching event, since the event itself carries no new value. What the OK button asks for is
// collected with takeCommand. dialog is declared before popups because popups is built on it.
class PatternPopupsTest : public PatternScreenTest {
  protected:
    PopupEvent event(PopupEvent::Type type, int index) const
    {
        // The kind and show count are read when the event is made, so an event describes the popup
        // as it is open at that moment.
        return PopupEvent{type, dialog.kind(), index, dialog.showCount()};
    }
    void chooseEffect(char letter)
    {
        dialog.list(0).select(effectListIndex(uint8_t(letter)));
        popups.handle(event(PopupEvent::Type::List, 0));
    }
    void moveSlider(int index, int value)
    {
        dialog.slider(index).setValue(value);
        popups.handle(event(PopupEvent::Type::Slider, index));
    }
    PopupContext context() const
    {
        PopupContext c;
        c.engine = shell.engineRecord.get();
        return c;
    }
    std::string text(int i) { return dialog.text(i).getString().toAnsiString(); }

    Popup dialog;
    PatternPopups popups{dialog, {}};
};

TEST_F(PatternPopupsTest, EffectPopupFollowsTheChosenEffect)
{
    popups.showAddEffect(context());
    ASSERT_EQ(dialog.kind(), PopupKind::AddEffect);

    // Vibrato: two sliders of 0..15; speed 3 and depth 5 give 0x53.
    chooseEffect('H');
    EXPECT_TRUE(dialog.slider(1).shown);
    EXPECT_EQ(dialog.slider(0).max(), 15);
    EXPECT_EQ(dialog.slider(1).max(), 15);
    EXPECT_EQ(dialog.slider(1).label().getString().toAnsiString(), "Depth");
    moveSlider(0, 3);
    moveSlider(1, 5);
    popups.handle(event(PopupEvent::Type::Button, 0));
    PopupCommand c = popups.takeCommand();
    EXPECT_EQ(c.op, SelectionOp::SetEffect);
    EXPECT_EQ(c.value1, 'H');
    // Speed is the high nibble and depth the low one: 3 * 16 + 5 is 53, or 0x35.
    EXPECT_EQ(c.value2, 53);
    EXPECT_EQ(popups.takeCommand().type, PopupCommand::Type::None) << "a command is taken once";

    // From H to D: one slider again, over the whole byte, with the scale picture.
    chooseEffect('D');
    // H left two sliders limited to 15, so choosing another effect has to hide the second and
    // widen the first again.
    EXPECT_FALSE(dialog.slider(1).shown);
    EXPECT_EQ(dialog.slider(0).max(), 255);
    EXPECT_TRUE(dialog.pictures()[0].shown);

    struct TextCase {
        char letter;
        int value;
        const char* description;
    };
    // The wording depends on the value as well as the letter: N says no change at 127 and increase
    // at 200. For S the value also picks the parameter: 20 is reverberation 20, while 45 is room
    // size 5.
    const TextCase cases[] = {
        {'N', 200, "Smooth channel volume slide :\nIncrease quickly"},
        {'N', 127, "Smooth channel volume slide :\nNo change"},
        {'W', 30, "Smooth global volume slide :\nDecrease quickly"},
        {'P', 100, "Smooth panning slide :\nTo left, slow"},
        {'S', 45, "Set reverb parameters :\nRoom size : 5"},
        {'S', 20, "Set reverb parameters :\nRoom reverberation : 20"},
        {'Q', 8, "Quickly repeat the note on the same row"},
        {'G', 0, "Pitch slide between two notes"},
    };
    for (const TextCase& t : cases) {
        chooseEffect(t.letter);
        // The value is set after the effect is chosen, because choosing an effect also sets the
        // slider's range.
        moveSlider(0, t.value);
        EXPECT_EQ(text(1), t.description) << t.letter << t.value;
    }
    chooseEffect('Q');
    EXPECT_EQ(dialog.slider(0).max(), 8);
}

TEST_F(PatternPopupsTest, EffectPopupReadsTheNotesAboveTheCursor)
{
    FmEngine& e = shell.engine();
    // Notes 60 and 67 in channel 4 are C 5 and G 5 (60 / 12 is octave 5). They lie above the
    // cursor row 9 set below, and the second one's row also holds the effect the popup opens with.
    ASSERT_TRUE(setCell(e, 0, 2, 4, packCell(60, 0, kEmpty, kEmpty), kEmpty));
    ASSERT_TRUE(setCell(e, 0, 6, 4, packCell(67, 0, kEmpty, 'L'), 9));
    PopupContext c = context();
    c.row = 9;
    c.channel = 4;
    c.column = kEffectColumn;
    c.cell = cellAt(e, 0, 6, 4);
    popups.showAddEffect(c);
    // L is not in the list: the nearest letter before it, K, is chosen with the value.
    EXPECT_EQ(dialog.list(0).current(), effectListIndex('K'));
    EXPECT_EQ(dialog.slider(0).value(), 9);
    chooseEffect('G');
    EXPECT_EQ(text(1), "Pitch slide between C 5 and G 5");
    chooseEffect('A');
    // 0x47 holds the steps 4 and 7 above the last note: 67 + 7 is 74, which is D 6, listed with
    // its 7.
    moveSlider(0, 0x47);
    EXPECT_NE(text(1).find("G 5"), std::string::npos) << text(1);
    EXPECT_NE(text(1).find("D 6 (7)"), std::string::npos) << text(1);
}

TEST_F(PatternPopupsTest, VolumeBoxesAreOneChoiceAndRemembered)
{
    PopupContext c = context();
    c.singleCell = false;
    popups.showVolume(c);
    moveSlider(1, 150);
    EXPECT_TRUE(dialog.checkBox(1).checked) << "moving a slider checks its row";
    EXPECT_FALSE(dialog.checkBox(0).checked);
    // Setting the box alone leaves the others as they are; the event makes the popup clear them.
    dialog.checkBox(2).checked = true;
    popups.handle(event(PopupEvent::Type::CheckBox, 2));
    EXPECT_FALSE(dialog.checkBox(1).checked);
    moveSlider(3, 10);
    popups.handle(event(PopupEvent::Type::Button, 0));
    PopupCommand cmd = popups.takeCommand();
    EXPECT_EQ(cmd.op, SelectionOp::FadeVolume);
    // The fade's start was not touched, so it is the default 99; 10 comes from slider 3.
    EXPECT_EQ(cmd.value1, 99);
    EXPECT_EQ(cmd.value2, 10);
    UiInput in = test::inputAt(0, 0);
    dialog.close(in);

    popups.showVolume(c);
    EXPECT_TRUE(dialog.checkBox(2).checked);
    EXPECT_EQ(dialog.slider(1).value(), 150);
    EXPECT_EQ(dialog.slider(3).value(), 10);
    dialog.close(in);

    // One cell with a volume: the set-volume field shows it; with none, "Set volume" is chosen.
    c.singleCell = true;
    c.cell.volume = 42;
    popups.showVolume(c);
    EXPECT_EQ(dialog.slider(0).value(), 42);
    dialog.close(in);
    c.cell.volume = kEmpty;
    popups.showVolume(c);
    EXPECT_TRUE(dialog.checkBox(0).checked);
    EXPECT_FALSE(dialog.checkBox(2).checked);
}

TEST_F(PatternPopupsTest, ChangeNoteNamesTheIntervalAndSetsOrTransposes)
{
    PopupContext c = context();
    c.cell.note = 64;
    popups.showChangeNote(c);
    EXPECT_EQ(dialog.slider(0).value(), 64);
    // The interval is named by its size, 7 semitones, with the sign left out. Moving this slider
    // also checks box 1, which makes OK transpose rather than set the note.
    moveSlider(1, -7);
    EXPECT_EQ(text(0), "Interval : Perfect fifth");
    EXPECT_TRUE(dialog.checkBox(1).checked);
    popups.handle(event(PopupEvent::Type::Button, 0));
    const PopupCommand cmd = popups.takeCommand();
    EXPECT_EQ(cmd.op, SelectionOp::Transpose);
    EXPECT_EQ(cmd.value1, -7);
}

TEST_F(PatternPopupsTest, SearchOptionsBecomeTheQuery)
{
    popups.showSearchReplace(context());
    moveSlider(0, 60);                               // the note slider checks "Note"
    dialog.list(1).select(effectListIndex('D') + 1); // after "Any"
    popups.handle(event(PopupEvent::Type::List, 1));
    popups.handle(event(PopupEvent::Type::Button, 0));
    PopupCommand cmd = popups.takeCommand();
    EXPECT_EQ(cmd.type, PopupCommand::Type::Search);
    // The mask names the conditions in force; values is indexed by sub-column, 0 for the note and
    // 3 for the effect.
    EXPECT_EQ(cmd.query.mask, kSearchNote | kSearchEffect);
    EXPECT_EQ(cmd.query.values[0], 60);
    EXPECT_EQ(cmd.query.values[3], 'D');
    EXPECT_EQ(cmd.scope, SearchScope::Song);

    // Replace: the transposed note and a set note exclude each other; a slider at -1 is "None".
    dialog.checkBox(5).checked = true;
    // Box 5 turns the search into a replacement. Slider 3 is the transposition with box 6, slider
    // 4 the set note with box 7, and moving either clears the other's box.
    moveSlider(3, 5);
    moveSlider(4, -1);
    EXPECT_FALSE(dialog.checkBox(6).checked);
    EXPECT_EQ(dialog.slider(4).valueText().getString().toAnsiString(), "None");
    moveSlider(3, 5);
    EXPECT_FALSE(dialog.checkBox(7).checked);
    popups.handle(event(PopupEvent::Type::Button, 0));
    cmd = popups.takeCommand();
    EXPECT_EQ(cmd.type, PopupCommand::Type::Replace);
    EXPECT_EQ(cmd.replace.mask, kReplaceTranspose);
    EXPECT_EQ(cmd.replace.semitones, 5);
}

TEST_F(PatternPopupsTest, ReplaceCountIsSpelledAndClosesItself)
{
    popups.showReplaceCount(3);
    EXPECT_EQ(text(0), "3 occurrence(s) replaced");
    // showReplaceCount sets the timeout itself; no event or button is needed here.
    EXPECT_FLOAT_EQ(dialog.autoClose(), 60);
}

} // namespace
} // namespace quorvel
