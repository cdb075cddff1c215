// The pattern editor's popups: rules, presets, memory and what "OK" asks of the song.
#include "screen_fixture.h"

#include "editors/pattern/effect_texts.h"
#include "editors/pattern/pattern_popups.h"
#include "gui/popup.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::PatternScreenTest;

// Drives PatternPopups without mouse input. Each helper changes a widget the way a user would and
// then hands over the matching event, since changing the widget alone does not tell the popups
// about it.
class PatternPopupsTest : public PatternScreenTest {
  protected:
    // Takes the kind and show count from the dialog at the moment of the call, so the event
    // belongs to the popup now showing. Build it after the show call, not before. The event holds
    // the widget's address, so the widget must outlive the handling.
    template <class Widget> PopupEvent event(PopupEvent::Type type, const Widget& widget) const
    {
        return PopupEvent{type, dialog.kind(), 0, dialog.showCount(), &widget};
    }
    // Dereferences without a check: call it only after showAddEffect(), where the tests first
    // assert that the pointer is not null.
    AddEffectPopup& effect() { return *popups.addEffect(); }
    void chooseEffect(char letter)
    {
        effect().effects.select(effectListIndex(uint8_t(letter)));
        popups.handle(event(PopupEvent::Type::List, effect().effects));
    }
    void moveSlider(Slider& slider, int value)
    {
        slider.setValue(value);
        popups.handle(event(PopupEvent::Type::Slider, slider));
    }
    void press(const Button& button) { popups.handle(event(PopupEvent::Type::Button, button)); }
    // The box is flipped before the event goes out, so the handler sees the new state.
    void click(CheckBox& box)
    {
        box.checked = !box.checked;
        popups.handle(event(PopupEvent::Type::CheckBox, box));
    }
    // Fills in the engine alone; tests that depend on a cursor position, a cell or a block set
    // those fields on the returned copy.
    PopupContext context() const
    {
        PopupContext c;
        c.engine = shell.engineRecord.get();
        return c;
    }
    static std::string text(const sf::Text& t) { return t.getString().toAnsiString(); }

    // Must stay above popups: members are initialised in declaration order, and popups is
    // constructed with this dialog.
    Popup dialog;
    PatternPopups popups{dialog, {}};
};

// The list leaves room for its title, and the scale's words stand at the scale's ends and middle
// for every effect that shows a scale.
TEST_F(PatternPopupsTest, EffectPopupTitleAndScaleWordsStandWhereTheyBelong)
{
    popups.showAddEffect(context());
    ASSERT_NE(popups.addEffect(), nullptr);
    const sf::Text& title = dialog.texts().front();
    ASSERT_EQ(text(title), "Effect type");
    const sf::FloatRect titleBox = title.getGlobalBounds();
    EXPECT_LE(titleBox.top + titleBox.height, float(effect().effects.y()));
    // Taken once by reference, so shown is read afresh after each chooseEffect() in the loop.
    const PopupPicture& scale = dialog.pictures()[0];
    const float right = scale.x + float(scale.region.width);
    int scales = 0;
    for (int i = 0; i < kEffectListSize; ++i) {
        chooseEffect(effectListLetter(i));
        // Effects with a hidden picture or no word at the high end have no scale to measure; the
        // counter below makes sure that not all of them were skipped.
        if (!scale.shown || text(effect().scaleHigh).empty())
            continue;
        ++scales;
        const sf::FloatRect low = effect().scaleLow.getGlobalBounds();
        const sf::FloatRect high = effect().scaleHigh.getGlobalBounds();
        EXPECT_NEAR(low.left, scale.x, 6) << effectListLetter(i);
        EXPECT_NEAR(high.left + high.width, right, 6) << effectListLetter(i);
        if (!text(effect().scaleMiddle).empty()) {
            const sf::FloatRect middle = effect().scaleMiddle.getGlobalBounds();
            // The middle word is compared by its centre, the outer two by their outer edges, so
            // words of different lengths can share one test.
            EXPECT_NEAR(middle.left + middle.width / 2, scale.x + scale.region.width / 2.f, 3)
                << effectListLetter(i);
            EXPECT_LT(low.left + low.width, middle.left) << effectListLetter(i);
            EXPECT_LT(middle.left + middle.width, high.left) << effectListLetter(i);
        }
    }
    EXPECT_GT(scales, 0) << "no effect showed its scale";
}

TEST_F(PatternPopupsTest, EffectPopupFollowsTheChosenEffect)
{
    popups.showAddEffect(context());
    ASSERT_EQ(dialog.kind(), PopupKind::AddEffect);
    ASSERT_NE(popups.addEffect(), nullptr);

    // Vibrato: two sliders of 0..15; speed 3 and depth 5 give 0x53.
    chooseEffect('H');
    EXPECT_TRUE(effect().depth.shown);
    EXPECT_EQ(effect().value.max(), 15);
    EXPECT_EQ(effect().depth.max(), 15);
    EXPECT_EQ(text(effect().depth.label()), "Depth");
    moveSlider(effect().value, 3);
    moveSlider(effect().depth, 5);
    press(effect().ok);
    PopupCommand c = popups.takeCommand();
    EXPECT_EQ(c.op, SelectionOp::SetEffect);
    EXPECT_EQ(c.value1, 'H');
    // The first slider fills the high four bits and depth the low four: 3 * 16 + 5 = 53.
    EXPECT_EQ(c.value2, 53);
    EXPECT_EQ(popups.takeCommand().type, PopupCommand::Type::None) << "a command is taken once";

    // From H to D: one slider again, over the whole byte, with the scale picture.
    chooseEffect('D');
    EXPECT_FALSE(effect().depth.shown);
    EXPECT_EQ(effect().value.max(), 255);
    EXPECT_TRUE(dialog.pictures()[0].shown);

    struct TextCase {
        char letter;
        int value;
        const char* description;
    };
    // The wording depends on the value as well as the letter: N reads as no change at 127 and as a
    // quick increase at 200. For S the value also picks the parameter, 20 being shown as
    // reverberation 20 and 45 as room size 5. G gets its general wording here, where no notes have
    // been set.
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
        moveSlider(effect().value, t.value);
        EXPECT_EQ(text(effect().description), t.description) << t.letter << t.value;
    }
    chooseEffect('Q');
    EXPECT_EQ(effect().value.max(), 8);
}

TEST_F(PatternPopupsTest, EffectPopupReadsTheNotesAboveTheCursor)
{
    FmEngine& e = shell.engine();
    // Two notes in channel 4, at rows 2 and 6, both above the cursor row 9 set below. The second
    // also carries effect L with value 9.
    ASSERT_TRUE(setCell(e, 0, 2, 4, packCell(60, 0, kEmpty, kEmpty), kEmpty));
    ASSERT_TRUE(setCell(e, 0, 6, 4, packCell(67, 0, kEmpty, 'L'), 9));
    PopupContext c = context();
    c.row = 9;
    c.channel = 4;
    c.column = kEffectColumn;
    // The cell handed over is the one from row 6, not row 9, so that the popup opens on an
    // existing effect.
    c.cell = cellAt(e, 0, 6, 4);
    popups.showAddEffect(c);
    // L is not in the list: the nearest letter before it, K, is chosen with the value.
    EXPECT_EQ(effect().effects.current(), effectListIndex('K'));
    EXPECT_EQ(effect().value.value(), 9);
    chooseEffect('G');
    // Notes 60 and 67 are the two set above, named in the order of their rows.
    EXPECT_EQ(text(effect().description), "Pitch slide between C 5 and G 5");
    chooseEffect('A');
    // The two hex digits are separate offsets from the last note, 67. The 7 gives 67 + 7 = 74,
    // which is D 6 and is shown with its offset in brackets.
    moveSlider(effect().value, 0x47);
    const std::string arpeggio = text(effect().description);
    EXPECT_NE(arpeggio.find("G 5"), std::string::npos) << arpeggio;
    EXPECT_NE(arpeggio.find("D 6 (7)"), std::string::npos) << arpeggio;
}

TEST_F(PatternPopupsTest, VolumeBoxesAreOneChoiceAndRemembered)
{
    PopupContext c = context();
    c.singleCell = false;
    popups.showVolume(c);
    VolumePopup* v = popups.volume();
    ASSERT_NE(v, nullptr);
    moveSlider(v->scalePercent, 150);
    EXPECT_TRUE(v->scaleBox.checked) << "moving a slider checks its row";
    EXPECT_FALSE(v->setBox.checked);
    click(v->fadeBox);
    EXPECT_FALSE(v->scaleBox.checked);
    moveSlider(v->fadeTo, 10);
    press(v->ok);
    PopupCommand cmd = popups.takeCommand();
    EXPECT_EQ(cmd.op, SelectionOp::FadeVolume);
    // Only fadeTo was moved, so 99 is the start value the popup supplies itself.
    EXPECT_EQ(cmd.value1, 99);
    EXPECT_EQ(cmd.value2, 10);
    UiInput in = test::inputAt(0, 0);
    dialog.close(in);

    popups.showVolume(c);
    // The pointer is fetched again after each showing instead of reusing the earlier one. The
    // scale percentage comes back too, although its row was not the chosen one when OK was
    // pressed.
    v = popups.volume();
    EXPECT_TRUE(v->fadeBox.checked);
    EXPECT_EQ(v->scalePercent.value(), 150);
    EXPECT_EQ(v->fadeTo.value(), 10);
    dialog.close(in);

    // One cell with a volume: the set-volume field shows it; with none, "Set volume" is chosen.
    c.singleCell = true;
    c.cell.volume = 42;
    popups.showVolume(c);
    EXPECT_EQ(popups.volume()->setValue.value(), 42);
    dialog.close(in);
    // An empty cell overrides the remembered choice: the fade box was checked in the earlier
    // showing, yet "Set volume" wins here.
    c.cell.volume = kEmpty;
    popups.showVolume(c);
    EXPECT_TRUE(popups.volume()->setBox.checked);
    EXPECT_FALSE(popups.volume()->fadeBox.checked);
}

TEST_F(PatternPopupsTest, ChangeNoteNamesTheIntervalAndSetsOrTransposes)
{
    PopupContext c = context();
    c.cell.note = 64;
    popups.showChangeNote(c);
    ChangeNotePopup* n = popups.changeNote();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->note.value(), 64);
    moveSlider(n->semitones, -7);
    // The interval is named by its size, seven semitones, without a direction; the sign survives
    // in the command's value1.
    EXPECT_EQ(text(n->interval), "Interval : Perfect fifth");
    EXPECT_TRUE(n->transposeBox.checked);
    press(n->ok);
    const PopupCommand cmd = popups.takeCommand();
    EXPECT_EQ(cmd.op, SelectionOp::Transpose);
    EXPECT_EQ(cmd.value1, -7);
}

TEST_F(PatternPopupsTest, SearchOptionsBecomeTheQuery)
{
    popups.showSearchReplace(context());
    SearchReplacePopup* f = popups.searchReplace();
    ASSERT_NE(f, nullptr);
    moveSlider(f->search.note, 60);                    // checks "Note"
    f->search.effect.select(effectListIndex('D') + 1); // after "Any"
    popups.handle(event(PopupEvent::Type::List, f->search.effect));
    press(f->ok);
    PopupCommand cmd = popups.takeCommand();
    EXPECT_EQ(cmd.type, PopupCommand::Type::Search);
    // Touching a field is what puts it in the mask, so the untouched ones stay out of the query.
    // The values keep fixed places: the note at index 0, the effect at index 3.
    EXPECT_EQ(cmd.query.mask, kSearchNote | kSearchEffect);
    EXPECT_EQ(cmd.query.values[0], 60);
    EXPECT_EQ(cmd.query.values[3], 'D');
    EXPECT_EQ(cmd.scope, SearchScope::Song);

    // Replace: the transposed note and a set note exclude each other; a slider at -1 is "None".
    click(f->replaceWith);
    moveSlider(f->semitones, 5);
    // Even a move to -1 counts as choosing the set note, so it takes the choice away from the
    // transposition.
    moveSlider(f->replace.note, -1);
    EXPECT_FALSE(f->transposedBox.checked);
    EXPECT_EQ(text(f->replace.note.valueText()), "None");
    // The slider already stands at 5. The event, not a change of value, brings the choice back to
    // transposing.
    moveSlider(f->semitones, 5);
    EXPECT_FALSE(f->replace.noteBox.checked);
    press(f->ok);
    cmd = popups.takeCommand();
    EXPECT_EQ(cmd.type, PopupCommand::Type::Replace);
    // With the set note unchecked again, transposition is the one bit left.
    EXPECT_EQ(cmd.replace.mask, kReplaceTranspose);
    EXPECT_EQ(cmd.replace.semitones, 5);
}

// The count of replaced cells takes the search popup's place: the search's choices are kept all
// the same, for the next search as for the next replace.
TEST_F(PatternPopupsTest, SearchAndReplaceKeepTheirChoicesAfterAReplace)
{
    popups.showSearchReplace(context());
    SearchReplacePopup* f = popups.searchReplace();
    ASSERT_NE(f, nullptr);
    moveSlider(f->search.note, 60);
    click(f->replaceWith);
    moveSlider(f->semitones, 5);
    click(f->thisPattern);
    press(f->ok);
    ASSERT_EQ(popups.takeCommand().type, PopupCommand::Type::Replace);
    popups.showReplaceCount(2); // what the screen does with the command
    UiInput in;
    // This closes the count popup, not the search popup, so the choices must have been kept before
    // the count took its place.
    dialog.close(in);

    popups.showSearchReplace(context());
    f = popups.searchReplace();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->search.noteBox.checked);
    EXPECT_EQ(f->search.note.value(), 60);
    EXPECT_TRUE(f->replaceWith.checked);
    EXPECT_EQ(f->semitones.value(), 5);
    EXPECT_TRUE(f->thisPattern.checked);
    // The two scope boxes exclude each other, and this too has to hold after reopening.
    EXPECT_FALSE(f->wholeSong.checked);
}

TEST_F(PatternPopupsTest, ReplaceCountIsSpelledAndClosesItself)
{
    // Needs no context and no earlier search: the number passed in is all the text depends on.
    popups.showReplaceCount(3);
    EXPECT_EQ(text(dialog.text(0)), "3 occurrence(s) replaced");
    EXPECT_FLOAT_EQ(dialog.autoClose(), 60);
}

} // namespace
} // namespace quorvel
