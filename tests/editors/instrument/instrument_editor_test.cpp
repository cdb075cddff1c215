/*
 * Runs the instrument editor without a window: a fixture feeds it mouse, wheel and key input frame
 * by frame through a fake shell and reads the outcome from the engine's records, the undo
 * histories, the popup and the controls' own state. A control changed in a test reaches the record
 * when the editor updates, so a frame usually stands between a change and its check. The tests
 * share a starting song of three instruments, in which instrument 1 is made recognisable by its
 * name and one volume. Besides the controls they cover the instrument list, pattern cells that
 * name instruments, instrument files, DX7 files, popups and the layout at several window sizes.
 */
#include "../../app/export/popup_driver.h"
#include "../fake_shell.h"

#include "editors/algorithm/algorithm_presets.h"
#include "editors/instrument/instrument_editor.h"
#include "editors/instrument/operator_controls.h"
#include "editors/undo/history_remap.h"
#include "editors/undo/pattern_edit.h"
#include "engine/render.h"
#include "engine/song.h"
#include "engine/voice.h"
#include "exchange/dx7_bank.h"
#include "exchange/dx7_voice.h"
#include "files/instrument_file.h"
#include "gui/popup.h"

#include <SFML/Window/Keyboard.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quorvel {
namespace {

// The shell's instrument list holds the song's instruments, as the side panel's does.
struct EditorShell : test::FakeShell {
    void rebuildInstrumentList() override
    {
        // Lets a test compare the count before and after a step and so see that the list was
        // refreshed.
        ++rebuilds;
        // Read before the list is emptied, so that the same row can be chosen again once the items
        // are back.
        const int current = list.current();
        list.clear();
        for (int i = 0; i < engineRecord->instrumentCount; ++i)
            list.addItem(std::to_string(i) + " " + engineRecord->instruments[size_t(i)].name);
        // A current row below zero becomes row 0, so a rebuild never asks for a negative row.
        list.select(std::max(current, 0));
    }
};

// Answers the editor's questions about paths from plain strings that a test sets beforehand. The
// last folder is written and read through the same string, so a test can both propose a start
// folder and see which one the editor stored after a save.
struct FakeHost : InstrumentEditorHost {
    std::string library;
    std::string libraryFolder;
    std::string folder;
    std::string song;
    std::string defaultLibraryInstrument() override { return library; }
    std::string libraryInstrumentFolder() override { return libraryFolder; }
    std::string lastInstrumentFolder() override { return folder; }
    void setLastInstrumentFolder(const std::string& f) override { folder = f; }
    std::string songFilePath() override { return song; }
};

// Compares the whole record, not field by field: bytes behind the end of the name and any padding
// count too. Two records that merely hold the same settings can therefore still differ here, which
// is what the copy, undo and file tests want to notice.
bool sameBytes(const Instrument& a, const Instrument& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The name is joined on without a separator, so this relies on the temporary folder's path ending
// in one.
std::string tempPath(const char* name)
{
    return std::string(::testing::TempDir()) + name;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before the function returns. Binary mode keeps the bytes from being
    // translated.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class InstrumentEditorTest : public ::testing::Test {
  protected:
    // Also called a second time from within a test that needs a fresh song for each of its cases,
    // so it sets the count and every record again and doesn't count on a new engine.
    void SetUp() override
    {
        FmEngine& e = engine();
        ASSERT_TRUE(setInstrumentCount(e, 3));
        for (int i = 0; i < 3; ++i)
            setDefaultInstrument(e, i);
        std::strcpy(e.instruments[1].name, "Bell");
        e.instruments[1].operators[2].volume = 42;
        // The order matters from here: the list takes its texts from the records, so the name must
        // be written first, and the editor is activated last, when the records, the list and the
        // host are all in place.
        shell.rebuildInstrumentList();
        editor.setHost(&host);
        editor.activate();
    }

    FmEngine& engine() { return shell.engine(); }
    // Looks the record up anew on each call. Tests call it again after adding, removing or moving
    // instruments, since an index may then stand for another record.
    Instrument& record(int i) { return engine().instruments[static_cast<size_t>(i)]; }

    // One frame of the screen with the mouse at (x, y).
    void frame(int x, int y, bool press, bool release)
    {
        UiInput& in = shell.input();
        in.beginFrame();
        in.mouseX = x;
        in.mouseY = y;
        in.leftPressed = press;
        in.leftReleased = release;
        // Held follows press, so the button counts as down in the press frame and as up in the
        // release frame. A test that needs a button held without a new press has to fill the input
        // itself.
        in.leftHeld = press;
        editor.update();
    }
    // Presses a slider at a fraction of its width and lets go: one finished change.
    void drag(const Slider& slider, float fraction)
    {
        // Taking one off the width keeps fraction 1.0 on the slider's last pixel and not one past
        // it: with a width of 101, fractions 0, 0.5 and 1 land 0, 50 and 100 pixels from its left
        // edge.
        const int x = slider.x() + static_cast<int>(fraction * (slider.width() - 1));
        frame(x, slider.y() + 5, true, false);
        // The release comes in a second frame at the same place, so the value stays put and the
        // change is closed as one step.
        frame(x, slider.y() + 5, false, true);
    }
    void click(const Button& button)
    {
        // Press and release fall on the same point, two pixels inside the corner, in two separate
        // frames.
        frame(button.x() + 2, button.y() + 2, true, false);
        frame(button.x() + 2, button.y() + 2, false, true);
    }
    void selectInstrument(int i)
    {
        // The row is chosen in the shell's list first; activating the editor afterwards makes it
        // show that instrument.
        shell.list.select(i);
        editor.activate();
    }

    // The order of these members counts: the editor takes the shell in its initializer, so the
    // shell must be declared before it. Members are destroyed in reverse, so the editor goes
    // first, while the shell and the host it was given still exist.
    EditorShell shell;
    FakeHost host;
    InstrumentEditor editor{shell};
};

TEST_F(InstrumentEditorTest, MenusOfferTheirCommands)
{
    // Turns a menu into a plain list of texts, so that one comparison checks the number of items,
    // their wording and their order.
    auto items = [](const ContextMenu& m) {
        std::vector<std::string> out;
        for (int i = 0; i < m.itemCount(); ++i)
            out.push_back(m.itemText(i));
        return out;
    };
    using Items = std::vector<std::string>;
    EXPECT_EQ(items(editor.instrumentMenu()), (Items{"Copy", "Paste", "Remove"}));
    EXPECT_EQ(items(editor.operatorMenu()),
              (Items{"Copy operator", "Paste operator", "Copy envelope", "Paste envelope"}));
    // The Edit menu says what undo and redo can do for the shown instrument.
    ASSERT_NE(editor.editMenu(), nullptr);
    frame(0, 0, false, false);
    EXPECT_EQ(items(*editor.editMenu()), (Items{"Nothing to undo", "Nothing to redo"}));
    // A drag runs two frames of its own, so the menu can be read straight after it, while the
    // direct call to undo below is followed by a frame before its texts are checked.
    drag(editor.panel(0).slider(kControlVolume), 0.5f);
    EXPECT_EQ(items(*editor.editMenu()), (Items{"Undo", "Nothing to redo"}));
    editor.undo();
    frame(0, 0, false, false);
    EXPECT_EQ(items(*editor.editMenu()), (Items{"Nothing to undo", "Redo"}));
}

TEST_F(InstrumentEditorTest, ASliderDragIsHeardOnTheNextNote)
{
    {
        // The guard lives only as long as this block, so the engine is unlocked again before the
        // drag updates the editor.
        EngineLock guard(engine().lock);
        playNote(engine(), 0, 60, 0, 99);
    }
    // The starting level of the sounding note; without it the zero at the end would prove nothing.
    ASSERT_EQ(engine().channels[0].operators[0].volume, 99);

    drag(editor.panel(0).slider(kControlVolume), 0.0f);
    EXPECT_EQ(record(0).operators[0].volume, 0);
    EXPECT_FALSE(shell.modified.empty());
    {
        EngineLock guard(engine().lock);
        playNote(engine(), 255, 62, 0, 99); // no instrument number: the channel's own
    }
    EXPECT_EQ(engine().channels[0].operators[0].volume, 0);
}

TEST_F(InstrumentEditorTest, LevelBarsFollowTheChannelsPlayingTheShownInstrument)
{
    std::vector<float> audio(512);
    {
        EngineLock guard(engine().lock);
        playNote(engine(), 0, 60, 3, 99);
        // The note is started and rendered under a single lock, so the channel has already run
        // through 512 samples of output when the level bars are read.
        render(engine(), audio.data(), audio.size());
    }
    frame(0, 0, false, false);
    EXPECT_GT(editor.diagram().levels()[0], 0.0f); // the default instrument's one sounding operator
    EXPECT_EQ(editor.diagram().levels()[1], 0.0f);
    // The note is not stopped, so channel 3 goes on playing instrument 0. The bar falls to zero
    // because another instrument is shown, not because the sound ended.
    selectInstrument(1);
    frame(0, 0, false, false);
    EXPECT_EQ(editor.diagram().levels()[0], 0.0f); // nothing plays instrument 1
}

TEST_F(InstrumentEditorTest, TheFirstChangeCanBeUndoneAndRedone)
{
    // Copied by value, since the record itself is about to change.
    const Instrument original = record(0);
    EXPECT_FALSE(editor.undo()); // nothing recorded yet
    drag(editor.panel(2).slider(kControlVolume), 0.5f);
    const Instrument changed = record(0);
    ASSERT_FALSE(sameBytes(changed, original));
    // The release frame at the end of the drag has already recorded the change, so nothing waits
    // to be stored.
    EXPECT_FALSE(editor.changePending());

    ASSERT_TRUE(editor.undo());
    EXPECT_TRUE(sameBytes(record(0), original));
    // Undo has to refresh the controls as well as the record; otherwise the slider would go on
    // showing the dragged value.
    EXPECT_EQ(editor.panel(2).slider(kControlVolume).value(), original.operators[2].volume);
    // One drag makes one step, so a second undo finds nothing further back.
    EXPECT_FALSE(editor.undo());
    ASSERT_TRUE(editor.redo());
    EXPECT_TRUE(sameBytes(record(0), changed));
    EXPECT_FALSE(editor.redo());

    // Ctrl+Z goes through the same path; a pending change (the button still held, as in a
    // drag) is recorded first.
    editor.panel(2).slider(kControlVolume).pasteValue(7);
    // The input is filled by hand because the frame helper can't hold the button without also
    // pressing it.
    UiInput& in = shell.input();
    in.beginFrame();
    in.leftHeld = true;
    editor.update();
    // The button goes up without another update, so the change is still pending when the key
    // arrives.
    in.leftHeld = false;
    ASSERT_TRUE(editor.changePending());
    ScreenEvent z;
    z.type = ScreenEvent::Type::KeyPressed;
    z.key = sf::Keyboard::Z;
    z.control = true;
    editor.handleEvent(z);
    // The key records the volume of 7 as a step of its own and then takes back just that step. The
    // record returns to the state after the drag, not to the original; had the pending change not
    // been recorded first, the undo would have gone too far.
    EXPECT_TRUE(sameBytes(record(0), changed));
}

// The keypad over a slider changes the instrument without a button: the change is recorded at
// once, so it undoes, and a screen switch after a save finds nothing left to mark the song
// changed.
TEST_F(InstrumentEditorTest, AKeypadChangeIsRecordedAtOnce)
{
    const Slider& volume = editor.panel(2).slider(kControlVolume);
    const auto keypad = [&](UiKey key) {
        // The mouse rests over the slider and no button is touched, so no release is there to
        // close the change.
        UiInput& in = shell.input();
        in.beginFrame();
        in.mouseX = volume.x() + 5;
        in.mouseY = volume.y() + 5;
        in.setKey(key);
        editor.update();
    };
    const int before = record(0).operators[2].volume;
    keypad(UiKey::Divide);
    keypad(UiKey::Divide);
    // Halving twice in whole numbers equals one division by four: 99 goes to 49 and then 24, and
    // 99 / 4 is 24 too.
    EXPECT_EQ(record(0).operators[2].volume, before / 4);
    EXPECT_FALSE(editor.changePending());
    shell.modified.clear(); // saved
    editor.activate();      // another screen and back
    EXPECT_TRUE(shell.modified.empty()) << "nothing changed since the save";
    ASSERT_TRUE(editor.undo());
    // Each key press is a step of its own, so one undo takes back the second halving and leaves
    // the first.
    EXPECT_EQ(record(0).operators[2].volume, before / 2);
}

TEST_F(InstrumentEditorTest, HistoriesAreKeptPerInstrument)
{
    drag(editor.panel(0).slider(kControlVolume), 0.0f);
    selectInstrument(1);
    // Taken before the drag on instrument 1, as the state its undo has to return to.
    const Instrument bell = record(1);
    drag(editor.panel(0).slider(kControlVolume), 1.0f);
    ASSERT_TRUE(editor.undo());
    // The most recent change belongs to the shown instrument here; the next check shows that undo
    // didn't reach into the history of instrument 0.
    EXPECT_TRUE(sameBytes(record(1), bell));
    EXPECT_EQ(record(0).operators[0].volume, 0); // instrument 0 keeps its own change
}

TEST_F(InstrumentEditorTest, FixedSwitchesTheMultRangeAndLabel)
{
    OperatorPanel& panel = editor.panel(1);
    click(panel.ratioButton());
    EXPECT_TRUE(panel.fixedFrequency());
    // The same slider serves both modes: its range ends at 255 while the frequency is fixed and at
    // 40 while it is a ratio.
    EXPECT_EQ(panel.slider(kControlMult).max(), 255);
    EXPECT_EQ(panel.slider(kControlMult).label().getString(), "Frequency");
    EXPECT_EQ(record(0).operators[1].fixedFrequency, 1);
    // The top of the wide range is chosen on purpose, so that the value no longer fits when the
    // mode is switched back.
    panel.slider(kControlMult).pasteValue(255);
    frame(0, 0, false, false);
    EXPECT_EQ(record(0).operators[1].multiplier, 255);

    click(panel.ratioButton());
    EXPECT_FALSE(panel.fixedFrequency());
    EXPECT_EQ(panel.slider(kControlMult).max(), 40);
    EXPECT_EQ(panel.slider(kControlMult).label().getString(), "Mult");
    // Switching back narrows the range to 40, and the 255 is brought down to that limit in the
    // record as well as on the slider.
    EXPECT_EQ(record(0).operators[1].multiplier, 40);
}

TEST_F(InstrumentEditorTest, GlobalSlidersStoreTheirFields)
{
    struct Case {
        int src;
        int stored;
    };
    // The slider counts sources from 1 and the record from 0, so 3 is stored as 2. Source 1 covers
    // the lower end, where the stored value is 0.
    for (const Case c : {Case{3, 2}, Case{6, 5}, Case{1, 0}}) {
        editor.globals().feedbackSource().pasteValue(c.src);
        frame(0, 0, false, false);
        EXPECT_EQ(record(0).feedbackSource, c.stored) << "src " << c.src;
    }
    // The target is set first and gets a frame of its own: the instrument-wide target has only
    // eight parameters, so 16 can be chosen only once an operator is the target.
    editor.globals().kTarget().pasteValue(3);
    frame(0, 0, false, false);
    editor.globals().kParameter().pasteValue(16);
    frame(0, 0, false, false);
    // Target and parameter share one number, with 32 places for each target: 3 * 32 + 16 = 112.
    EXPECT_EQ(record(0).controlTarget, 3 * 32 + 16);
    EXPECT_EQ(editor.globals().kTarget().valueText().getString(), "Op 3");
    EXPECT_EQ(editor.globals().kParameter().label().getString(), "LFO AM");
    // Back to the instrument-wide target: its eight parameters only.
    editor.globals().kTarget().pasteValue(0);
    frame(0, 0, false, false);
    // Parameter 16 doesn't exist for target 0, whose parameters run from 0 to 7, so it is held at
    // the last one and the stored number is 0 * 32 + 7.
    EXPECT_EQ(record(0).controlTarget, 7);
    EXPECT_EQ(editor.globals().kTarget().valueText().getString(), "Global");
}

TEST_F(InstrumentEditorTest, PresetsWriteTheRoutingAndCustomBringsTheOwnBack)
{
    // Kept from before any preset is chosen, since picking one overwrites the routing in the
    // record.
    Instrument own = record(0);
    Slider& algorithm = editor.globals().algorithmSlider();
    EXPECT_EQ(algorithm.value(), kCustomAlgorithm);
    EXPECT_EQ(algorithm.valueText().getString(), "Custom");

    algorithm.pasteValue(0);
    frame(0, 0, false, false);
    // Indexes count from 0 while the screen counts from 1: the third output slot takes operator 6,
    // stored as 5, and below it operator 6 is modulated by operator 5, stored as 4.
    EXPECT_EQ(record(0).operators[2].mixSource, 5);
    EXPECT_EQ(record(0).operators[5].modulatorA, 4);
    // A change of another control while browsing is kept when "Custom" comes back.
    editor.panel(3).slider(kControlVolume).pasteValue(12);
    frame(0, 0, false, false);

    algorithm.pasteValue(kCustomAlgorithm);
    frame(0, 0, false, false);
    // Only the three routing fields are compared, one by one. A comparison of all bytes would fail
    // because the volume of operator 4 was changed in between.
    for (int k = 0; k < kOperatorCount; ++k) {
        EXPECT_EQ(record(0).operators[k].mixSource, own.operators[k].mixSource) << k;
        EXPECT_EQ(record(0).operators[k].modulatorA, own.operators[k].modulatorA) << k;
        EXPECT_EQ(record(0).operators[k].modulatorB, own.operators[k].modulatorB) << k;
    }
    EXPECT_EQ(record(0).operators[3].volume, 12);
}

TEST_F(InstrumentEditorTest, PasteOperatorKeepsTheTargetsRouting)
{
    editor.globals().algorithmSlider().pasteValue(0); // one chain: 1 -> 2 -> ... -> 6 -> out 3
    frame(0, 0, false, false);
    // Taken after the preset is in place, so it holds the chain that the paste must leave alone.
    const Instrument before = record(0);
    editor.copyOperator(0);
    editor.pasteOperator(3);
    const InstrumentOperator& pasted = record(0).operators[3];
    EXPECT_EQ(pasted.volume, before.operators[0].volume);
    EXPECT_EQ(pasted.multiplier, before.operators[0].multiplier);
    EXPECT_EQ(pasted.envAttack, before.operators[0].envAttack);
    // The target keeps its own place in the chain: index 3 is still fed by index 2. Had the
    // routing been pasted along, it would have taken over the modulator of operator 1.
    EXPECT_EQ(pasted.modulatorA, 2);
    EXPECT_EQ(pasted.modulatorB, before.operators[3].modulatorB);
    EXPECT_EQ(pasted.mixSource, before.operators[3].mixSource);

    // The envelope alone, from another instrument, into operator 6.
    selectInstrument(1);
    // Written straight into the record, past the editor, so the editor is activated again before
    // it copies.
    record(1).operators[0].envHold = 33;
    editor.activate();
    editor.copyOperator(0);
    // The copied operator outlives the change of instrument, which is what lets an envelope travel
    // from one instrument to another.
    selectInstrument(0);
    editor.pasteEnvelope(5);
    EXPECT_EQ(record(0).operators[5].envHold, 33);
    // The same copy holds the whole operator; pasting its envelope must take nothing else from it.
    EXPECT_EQ(record(0).operators[5].volume, before.operators[5].volume);
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(record(0).operators[5].envHold, before.operators[5].envHold);
}

TEST_F(InstrumentEditorTest, ListPasteReplacesTheWholeRecordAndCanBeUndone)
{
    const Instrument original = record(0);
    EXPECT_FALSE(editor.pasteInstrument(0)); // nothing copied yet
    ASSERT_TRUE(editor.copyInstrument(1));
    // With three instruments, index 3 is the first that doesn't exist. The refused copy must also
    // leave instrument 1 as the one to paste.
    EXPECT_FALSE(editor.copyInstrument(3));
    ASSERT_TRUE(editor.pasteInstrument(0));
    EXPECT_TRUE(sameBytes(record(0), record(1)));
    // A refused paste adds no step, so the undo that follows takes back the paste into slot 0.
    EXPECT_FALSE(editor.pasteInstrument(5));
    ASSERT_TRUE(editor.undo());
    EXPECT_TRUE(sameBytes(record(0), original));
}

TEST_F(InstrumentEditorTest, ReorderingRewritesCellsAndMovesHistories)
{
    ASSERT_TRUE(setPatternCount(engine(), 1));
    ASSERT_TRUE(resizePattern(engine(), 0, 4, false));
    // The value 255 stands for a cell without an instrument number, so it must pass through the
    // renumbering unchanged.
    const uint8_t used[4] = {0, 2, 255, 1};
    for (uint32_t r = 0; r < 4; ++r)
        ASSERT_TRUE(setCell(engine(), 0, r, 0, packCell(60, used[r], 255, 255), 255));
    drag(editor.panel(0).slider(kControlVolume), 0.0f); // instrument 0 gets a history

    ASSERT_TRUE(editor.moveInstrument(0, 2));
    // Moving instrument 0 to place 2 shifts the others down: 0 becomes 2, 1 becomes 0 and 2
    // becomes 1. The cells 0, 2, 255, 1 thus turn into 2, 1, 255, 0.
    const uint8_t expected[4] = {2, 1, 255, 0};
    for (uint32_t r = 0; r < 4; ++r)
        EXPECT_EQ(cellAt(engine(), 0, r, 0).instrument, expected[r]) << "row " << r;
    // Two entries for one change: the state before it and the state after it. They moved from
    // index 0 to index 2 together with the instrument.
    EXPECT_EQ(editor.histories().at(2).size(), 2u);
    // Index 0 now belongs to the former instrument 1, which was never changed.
    EXPECT_TRUE(editor.histories().at(0).empty());
    EXPECT_EQ(editor.selected(), 2);
    // Undo works on the selected instrument, so this succeeds only because the selection and the
    // history moved along together.
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(record(2).operators[0].volume, 99);
}

// An undo in the pattern editor after the instrument list changed restores cells naming the
// instruments as they are numbered now, not as they were when the edit was made.
TEST_F(InstrumentEditorTest, PatternUndoAfterAListChangeNamesTheRightInstruments)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing and take the
        // editor as their argument.
        bool (*change)(InstrumentEditor&);
        uint8_t restored[2]; // rows 0 and 1 of channel 0 after the pattern undo
    };
    // The cleared cells named instruments 0 and 2. Taking out instrument 1 turns 2 into 1, so both
    // removals restore 0 and 1. Dragging 0 to the end makes it 2 and turns the old 2 into 1, so
    // the cells come back as 2 and 1.
    const Case cases[] = {
        {"instrument 1 removed",
         [](InstrumentEditor& e) { return e.removeInstrumentAt(1); },
         {0, 1}},
        {"the unused instrument 1 removed",
         [](InstrumentEditor& e) { return e.removeUnused() == 1; },
         {0, 1}},
        {"instrument 0 dragged to the end",
         [](InstrumentEditor& e) { return e.moveInstrument(0, 2); },
         {2, 1}},
    };
    // The pattern editor's part in this: its histories follow what the list tells.
    PatternHistories patterns{kPatternHistoryCap};
    // Passes each change of the list on to the pattern histories. The cells in the song are
    // renumbered by the editor, but the cells kept for undo are out of the pattern and need the
    // same treatment, or an undo would bring back old numbers.
    struct Follower final : InstrumentNumbersFollower {
        PatternHistories& histories;
        explicit Follower(PatternHistories& h) : histories(h) {}
        void instrumentRemoved(int index, bool) override
        {
            removeInstrumentInHistories(histories, index);
        }
        void instrumentsReordered(const std::vector<int>& permutation) override
        {
            reorderInstrumentsInHistories(histories, permutation);
        }
    } follower(patterns);
    editor.addNumbersFollower(&follower);
    for (const Case& c : cases) {
        // The case before has removed or moved instruments, so the three starting records are set
        // up again, and the editor is then told that the song was replaced.
        SetUp();
        editor.songReplaced();
        ASSERT_TRUE(setPatternCount(engine(), 1));
        ASSERT_TRUE(resizePattern(engine(), 0, 4, false));
        // Channel 1 keeps instruments 0 and 2 in use; channel 0's notes are cleared by an edit.
        const uint8_t channel0[2] = {0, 2};
        for (uint32_t r = 0; r < 2; ++r) {
            ASSERT_TRUE(setCell(engine(), 0, r, 0, packCell(60, channel0[r], 255, 255), 255));
            // Rows 2 and 3 of channel 1 keep instruments 0 and 2 in use once channel 0 is cleared.
            // Without them the second case would remove more than one instrument and its check for
            // 1 would fail.
            ASSERT_TRUE(setCell(engine(), 0, r + 2, 1, packCell(62, channel0[r], 255, 255), 255));
        }
        // Done after the pattern count is set and before the edit, so the histories match the
        // number of patterns and start this case without earlier steps.
        patterns.reset(engine().patternCount);
        EditContext context{engine(), patterns, [] {}, 0};
        {
            // The edit lives only in this block. It has to be finished before the list changes, so
            // that the cells it saved are in the history when the follower renumbers it.
            PatternEdit edit(context, 0, 0, 2);
            writeCell(engine(), 0, 0, 0, PatternCell{});
            writeCell(engine(), 0, 1, 0, PatternCell{});
        }

        ASSERT_TRUE(c.change(editor)) << c.name;
        ASSERT_TRUE(undoPattern(engine(), patterns, 0).changed) << c.name;
        for (uint32_t r = 0; r < 2; ++r) {
            // The note shows that the cleared cell really came back; the instrument number alone
            // is what the list change may alter.
            EXPECT_EQ(cellAt(engine(), 0, r, 0).note, 60) << c.name << ", row " << r;
            EXPECT_EQ(cellAt(engine(), 0, r, 0).instrument, c.restored[r])
                << c.name << ", row " << r;
        }
    }
}

TEST_F(InstrumentEditorTest, RemoveUnusedKeepsUsedInstrumentsAndTheLastOne)
{
    ASSERT_TRUE(setPatternCount(engine(), 1));
    // The one cell of the song that names an instrument, so 0 and 2 are unused and 1 has to stay.
    ASSERT_TRUE(setCell(engine(), 0, 0, 0, packCell(60, 1, 255, 255), 255));
    selectInstrument(1);
    drag(editor.panel(0).slider(kControlVolume), 0.0f);
    // Instruments 0 and 2 go. The one left moves from index 1 to 0, and so must its cell, its undo
    // history and the selection.
    EXPECT_EQ(editor.removeUnused(), 2);
    ASSERT_EQ(engine().instrumentCount, 1);
    EXPECT_STREQ(record(0).name, "Bell");
    EXPECT_EQ(cellAt(engine(), 0, 0, 0).instrument, 0);
    ASSERT_TRUE(editor.undo()); // its history came along
    EXPECT_EQ(record(0).operators[0].volume, 99);

    // The only instrument stays even when nothing uses it.
    ASSERT_TRUE(setCell(engine(), 0, 0, 0, packCell(60, 255, 255, 255), 255));
    // Emptying the cell leaves the song without a note, so by use alone the last instrument would
    // have to go as well.
    writeCell(engine(), 0, 0, 0, PatternCell{});
    EXPECT_EQ(editor.removeUnused(), 0);
    EXPECT_EQ(engine().instrumentCount, 1);
}

TEST_F(InstrumentEditorTest, AddLoadsFromTheLibraryNotTheWorkingFolder)
{
    std::vector<uint8_t> bytes;
    // The file holds instrument 1, which differs from a default one, so the added record shows
    // whether it came from the file.
    ASSERT_TRUE(saveInstrumentToBytes(engine(), 1, bytes));
    host.library = tempPath("library_bell.qrvi");
    writeFile(host.library, bytes);
    ASSERT_TRUE(editor.addInstrument());
    ASSERT_EQ(engine().instrumentCount, 4);
    EXPECT_TRUE(sameBytes(record(3), record(1)));
    // Three instruments become four, and the new one at the end, index 3, is selected.
    EXPECT_EQ(editor.selected(), 3);
    EXPECT_TRUE(shell.list.focused);

    host.library = tempPath("no_such_library_file.qrvi");
    // A missing library file doesn't stop the command: an instrument is still added, and its name
    // shows that it has the default settings.
    ASSERT_TRUE(editor.addInstrument());
    EXPECT_STREQ(record(4).name, "Default");
    std::remove(tempPath("library_bell.qrvi").c_str());
}

TEST_F(InstrumentEditorTest, SaveAndLoadGiveTheSameBytesInAnotherSlot)
{
    // The fake dialog answers with this path each time, so the test changes it between saving and
    // loading.
    shell.dialogAnswer = tempPath("saved_bell"); // the extension is added
    const std::string start = tempPath("start_here/");
    std::filesystem::create_directories(start);
    host.folder = start;
    selectInstrument(1);
    editor.saveCommand();
    ASSERT_EQ(shell.dialogs.size(), 1u);
    EXPECT_TRUE(shell.dialogs[0].save);
    EXPECT_EQ(shell.dialogs[0].title, "Save an instrument");
    EXPECT_EQ(shell.dialogs[0].startFolder, start);
    EXPECT_EQ(shell.dialogs[0].fileName, "Bell.qrvi") << "the instrument's name is proposed";
    std::filesystem::remove(start);
    EXPECT_FALSE(shell.popupRecord.isOpen());
    // The stored folder is that of the file just written, not the one the dialog started in.
    EXPECT_EQ(host.folder, std::string(::testing::TempDir()));
    // The file on disk carries the extension that the save added, so the path for loading needs it
    // too.
    shell.dialogAnswer += ".qrvi";
    selectInstrument(2);
    editor.loadCommand();
    EXPECT_EQ(shell.dialogs.back().title, "Load an instrument");
    EXPECT_FALSE(shell.popupRecord.isOpen());
    EXPECT_TRUE(sameBytes(record(2), record(1)));
    EXPECT_STREQ(record(2).name, "Bell");
    // Loading must refresh the panels as well as the record: 42 is the volume that marks the saved
    // instrument.
    EXPECT_EQ(editor.panel(2).slider(kControlVolume).value(), 42);
    std::remove(shell.dialogAnswer.c_str());
}

// Before any instrument folder was chosen, Load starts in the library and Save beside the song,
// else in the home folder; never on the dialog's own empty "Recent" page.
TEST_F(InstrumentEditorTest, DialogsStartInTheLibraryOrBesideTheSongBeforeAFolderWasUsed)
{
    const std::string root = tempPath("instrument_dialogs/");
    const std::string library = root + "instruments/";
    const std::string songs = root + "songs/";
    const std::string home = root + "home/";
    // All three folders are created for real, so that each start folder expected below exists on
    // disk.
    for (const std::string& f : {library, songs, home})
        std::filesystem::create_directories(f);
    const char* savedHome = std::getenv("HOME");
    // Copied into a string at once, because the pointer from getenv may no longer be good after
    // the call to setenv. An unset variable gives a null pointer, which a string can't be built
    // from.
    const std::string homeBefore = savedHome ? savedHome : "";
    setenv("HOME", home.c_str(), 1);
    host.libraryFolder = library;
    // The first two cases show that loading goes to the library whether or not the song has a
    // file. Saving ignores the library: it goes to the song's folder, or to the home folder for a
    // song that has no file yet.
    struct Case {
        std::string song;
        bool save;
        std::string start;
    } cases[] = {
        {"", false, library},
        {songs + "tune.qrvs", false, library},
        {songs + "tune.qrvs", true, songs},
        {"", true, home},
    };
    for (const Case& c : cases) {
        host.song = c.song;
        const FileDialogRequest request = editor.instrumentDialog(c.save);
        EXPECT_EQ(request.startFolder, c.start) << c.song << (c.save ? " save" : " load");
    }
    // A library instrument's name with a slash still makes one file name.
    std::strcpy(record(0).name, "Lead/Pad");
    selectInstrument(0);
    // A slash would split the proposed name into a folder and a file, so it is replaced: Lead/Pad
    // becomes Lead_Pad.
    EXPECT_EQ(editor.instrumentDialog(true).fileName, "Lead_Pad.qrvi");
    setenv("HOME", homeBefore.c_str(), 1);
    std::filesystem::remove_all(root);
}

TEST_F(InstrumentEditorTest, FailedLoadsLeaveTheInstrumentAndSayWhy)
{
    std::vector<uint8_t> good;
    ASSERT_TRUE(saveInstrumentToBytes(engine(), 1, good));
    std::vector<uint8_t> newer = good;
    // This one byte is enough to have an otherwise complete file refused as made by a newer
    // version.
    newer[5] = 2;
    // The beginning is intact and the rest is cut off after 12 bytes, which has to be told apart
    // from a file of another kind.
    std::vector<uint8_t> damaged(good.begin(), good.begin() + 12);
    // A file that starts with a song's letters is refused as an instrument with the general
    // message, not as a damaged one.
    const std::vector<uint8_t> song = {'Q', 'R', 'V', 'S', 0, 1, 0, 0, 0, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        PopupKind popup;
    };
    const Case cases[] = {{"newer.qrvi", newer, PopupKind::NewerVersion},
                          {"damaged.qrvi", damaged, PopupKind::Damaged},
                          {"song.qrvi", song, PopupKind::OpenFailed}};
    const Instrument before = record(0);
    Popup& popup = shell.popupRecord;
    for (const Case& c : cases) {
        // Closes the popup of the case before, so that an open popup further down can only come
        // from this file.
        popup.close(shell.input());
        const std::string path = tempPath(c.name);
        writeFile(path, c.bytes);
        EXPECT_FALSE(editor.loadFromFile(path)) << c.name;
        EXPECT_TRUE(popup.isOpen() && popup.kind() == c.popup) << c.name;
        EXPECT_TRUE(sameBytes(record(0), before)) << c.name;
        std::remove(path.c_str());
    }
    popup.close(shell.input());
    EXPECT_FALSE(editor.loadFromFile(tempPath("missing.qrvi")));
    EXPECT_TRUE(popup.isOpen() && popup.kind() == PopupKind::OpenFailed);
    // None of the refused loads may leave a step behind, or undo would report success without a
    // change to take back.
    EXPECT_FALSE(editor.undo());
}

TEST_F(InstrumentEditorTest, RemoveTakesTheInstrumentAndItsHistory)
{
    selectInstrument(1);
    drag(editor.panel(0).slider(kControlVolume), 0.0f);
    EXPECT_FALSE(editor.removeInstrumentAt(3));
    ASSERT_TRUE(editor.removeInstrumentAt(1));
    EXPECT_EQ(engine().instrumentCount, 2);
    // Index 1 now belongs to the former instrument 2, which was never changed. A history here
    // would be the removed one's, and undoing it would write the wrong record.
    EXPECT_TRUE(editor.histories().at(1).empty());
}

TEST_F(InstrumentEditorTest, TheNameFieldKeepsNoteKeysAndShortcuts)
{
    ScreenEvent key;
    key.type = ScreenEvent::Type::KeyPressed;
    key.key = sf::Keyboard::Q;
    editor.handleEvent(key);
    ASSERT_EQ(shell.noteKeys.size(), 1u);
    // The second value of the pair tells whether the key may play a note: true here, and false
    // further down once the name field has the focus.
    EXPECT_TRUE(shell.noteKeys.back().second);

    TextInput& name = editor.globals().nameField();
    // Four pixels inside the box, pressed in one frame and let go in the next, as a user would
    // give the field its focus.
    frame(name.box().getPosition().x + 4, name.box().getPosition().y + 4, true, false);
    frame(name.box().getPosition().x + 4, name.box().getPosition().y + 4, false, true);
    ASSERT_TRUE(editor.globals().nameFocused());
    editor.handleEvent(key);
    EXPECT_FALSE(shell.noteKeys.back().second);

    // Typed text goes into the name, 23 characters at most, and the list shows it.
    shell.input().pushTyped('X');
    // Read before the frame, so that a higher count afterwards belongs to the typed letter.
    const int rebuilds = shell.rebuilds;
    // The letter is pushed before the helper begins the new frame and must still arrive in it.
    // Neither button flag is set, so the field keeps its focus.
    frame(0, 0, false, false);
    EXPECT_EQ(record(0).name[0] != 0, true);
    EXPECT_NE(std::string(record(0).name).find('X'), std::string::npos);
    EXPECT_GT(shell.rebuilds, rebuilds);
    // Each letter is in the list as soon as it is typed, not one behind.
    name.setText("");
    for (char c : std::string("Lead")) {
        // One letter per frame, so that each goes through the name and the list by itself.
        shell.input().pushTyped(char32_t(c));
        frame(0, 0, false, false);
    }
    EXPECT_STREQ(record(0).name, "Lead");
    EXPECT_EQ(shell.list.itemText(0), "0 Lead");
    ASSERT_FALSE(shell.modified.empty());
    EXPECT_TRUE(shell.modified.back()) << "a new name is a change to save";
}

TEST_F(InstrumentEditorTest, TemperamentPopupEditsTheCurrentInstrument)
{
    // The screen registered itself as the kind's owner; the router sets its builders like this.
    ASSERT_EQ(shell.popupOwners, std::vector<PopupOwner*>{&editor});
    Popup& popup = shell.popupRecord;
    const PopupKind kind = PopupKind::Temperament;
    // The popup gets its content through these two callbacks; both lead back to the editor, one
    // when it is built and the other when it is restored.
    popup.setBuilder(
        kind, [&](Popup& p) { editor.buildPopup(p, kind); },
        [&](Popup& p) { editor.popupRestored(p, kind); });
    // Written past the editor, which is then activated again so that the state it undoes to
    // includes the -30.
    record(0).temperament[4] = -30;
    editor.activate();
    click(editor.button(InstrumentEditor::kTemperament));
    ASSERT_TRUE(popup.isOpen() && popup.kind() == kind);
    ASSERT_EQ(popup.sliderCount(), 12);
    EXPECT_EQ(popup.slider(4).value(), -30);
    popup.slider(9).setValue(25);
    // Moving the slider and telling the editor about it are separate steps here: the event is put
    // together by hand, with the control's index, the count of the popup's current showing and the
    // control itself.
    PopupEvent moved{PopupEvent::Type::Slider, PopupKind::Temperament, 9, popup.showCount(),
                     &popup.slider(9)};
    EXPECT_TRUE(editor.popupEvent(popup, moved));
    EXPECT_EQ(record(0).temperament[9], 25);
    PopupEvent reset{PopupEvent::Type::Button, PopupKind::Temperament, 1, popup.showCount(),
                     &popup.button(1)};
    EXPECT_TRUE(editor.popupEvent(popup, reset));
    // Reset has to clear both the value moved in the popup and the -30 that was there before it
    // opened.
    for (int8_t cents : record(0).temperament)
        EXPECT_EQ(cents, 0);
    PopupEvent close{PopupEvent::Type::Button, PopupKind::Temperament, 0, popup.showCount(),
                     &popup.button(0)};
    // The return value says whether the popup stays open: true for the slider and for reset, false
    // for the button that closes it.
    EXPECT_FALSE(editor.popupEvent(popup, close));
    ASSERT_TRUE(editor.undo());
    // All that happened in the popup counts as one step, so a single undo skips the moved slider
    // and the reset and lands on the state before it opened.
    EXPECT_EQ(record(0).temperament[4], -30);
}

// A bank of 32 voices told apart by their names and operator 1's output level.
std::vector<Dx7Voice> testBank()
{
    std::vector<Dx7Voice> voices(32);
    for (int v = 0; v < 32; ++v) {
        // Two digits and two trailing spaces fill the ten characters of a DX7 voice name. The
        // names count from 1 while the index counts from 0, so voice 4 is VOICE 05.
        std::snprintf(voices[size_t(v)].name, sizeof voices[0].name, "VOICE %02d  ", v + 1);
        voices[size_t(v)].algorithm = uint8_t(v);
        Dx7Operator& op = voices[size_t(v)].operators[0];
        // Runs from 60 to 91, so each voice converts to a different record and all stay within the
        // DX7's highest level of 99.
        op.outputLevel = uint8_t(60 + v);
        op.levels = {99, 99, 99, 0};
        op.rates = {99, 99, 99, 60};
    }
    return voices;
}

TEST_F(InstrumentEditorTest, Dx7BankPopupAuditionsLoadsAndAddsVoices)
{
    Popup& popup = shell.popupRecord;
    const PopupKind kind = PopupKind::Dx7Bank;
    popup.setBuilder(
        kind, [&](Popup& p) { editor.buildPopup(p, kind); },
        [&](Popup& p) { editor.popupRestored(p, kind); });
    // The driver has an input of its own, apart from the shell's, which is why the keyboard focus
    // is handed across further down.
    test::PopupDriver driver(popup);
    // The events of a frame go to their owner, as the router hands them on.
    auto deliver = [&](const std::vector<PopupEvent>& events) {
        for (const PopupEvent& e : events) {
            const bool stay = editor.popupEvent(popup, e);
            // Only a button can end the popup's action, and the editor's answer decides whether
            // the popup stays open. Slider and list events are just passed on.
            if (e.type == PopupEvent::Type::Button)
                popup.endAction(driver.in, e, stay);
        }
    };
    const std::vector<Dx7Voice> voices = testBank();
    const std::string path = tempPath("bank.dump"); // the bytes say what it is
    writeFile(path, writeDx7Bank(voices));
    const Instrument original = record(0);
    // Hearing a voice means that it is in the current record: each choice writes the converted
    // voice there, so comparing that record shows which one would play.
    auto sounds = [&](int v) { return sameBytes(record(0), convertDx7Voice(voices[size_t(v)])); };

    // The Load dialog offers DX7 files; a bank opens the popup with its first voice sounding.
    EXPECT_EQ(editor.instrumentDialog(false).patterns,
              (std::vector<std::string>{"*.qrvi", "*.syx"}));
    ASSERT_TRUE(editor.loadFromFile(path));
    ASSERT_TRUE(popup.isOpen() && popup.kind() == kind);
    ASSERT_NE(editor.bankPopup(), nullptr);
    ListBox& list = editor.bankPopup()->voices;
    ASSERT_EQ(list.count(), 32);
    EXPECT_EQ(list.itemText(16), "17  VOICE 17");
    EXPECT_EQ(shell.input().keyboardFocus, &list);
    // Input left over from the file dialog may take the keys away; the list takes them back.
    shell.input().keyboardFocus = nullptr;
    editor.popupFrame(popup, kind);
    EXPECT_EQ(shell.input().keyboardFocus, &list);
    EXPECT_TRUE(sounds(0));
    EXPECT_EQ(std::string(editor.bankPopup()->algorithm.getString()), "Algorithm 1");

    // Down arrow and a click choose; the chosen voice is what the keyboard plays.
    driver.frameAt(0, 0, false, false, false);
    driver.in.keyboardFocus = shell.input().keyboardFocus; // one input in the program
    // Set after the driver's frame, so that the key belongs to the update that follows.
    driver.in.setKey(UiKey::Down);
    deliver(popup.update(driver.in));
    EXPECT_EQ(editor.bankPopup()->chosen(), 1);
    EXPECT_TRUE(sounds(1));
    // Row 15 is the sixteenth voice; the numbers shown in the list start at 1.
    deliver(driver.clickItem(0, 15));
    EXPECT_TRUE(sounds(15));
    EXPECT_NE(std::string(editor.bankPopup()->algorithm.getString()).find("through the bus"),
              std::string::npos);

    // Cancel leaves the instrument as it was, and nothing to undo.
    deliver(driver.clickButton(2));
    EXPECT_FALSE(popup.isOpen());
    // Two voices besides the first were tried out in this record, so cancelling has to bring back
    // the state from before the popup opened, not the voice tried before the last.
    EXPECT_TRUE(sameBytes(record(0), original));
    EXPECT_EQ(engine().instrumentCount, 3);

    // Load keeps the chosen voice as one step of undo.
    ASSERT_TRUE(editor.loadFromFile(path));
    deliver(driver.clickItem(0, 4));
    deliver(driver.clickButton(0));
    EXPECT_FALSE(popup.isOpen());
    EXPECT_TRUE(sounds(4));
    EXPECT_STREQ(record(0).name, "VOICE 05");
    EXPECT_TRUE(shell.modified.back());
    // Opening the bank already put voice 0 into the record and the click put voice 4 there, yet
    // one undo goes straight back to the original. Trying voices must not add steps.
    ASSERT_TRUE(editor.undo());
    EXPECT_TRUE(sameBytes(record(0), original));

    // Add all appends the 32 voices; the current instrument stays as it was.
    ASSERT_TRUE(editor.loadFromFile(path));
    deliver(driver.clickItem(0, 9));
    deliver(driver.clickButton(1));
    EXPECT_FALSE(popup.isOpen());
    // The 3 instruments of the song and 32 from the bank make 35; voice v lands at index 3 + v.
    ASSERT_EQ(engine().instrumentCount, 35);
    EXPECT_TRUE(sameBytes(record(0), original));
    for (int v = 0; v < 32; ++v)
        EXPECT_TRUE(sameBytes(record(3 + v), convertDx7Voice(voices[size_t(v)])));
    // ... as many as fit.
    ASSERT_TRUE(setInstrumentCount(engine(), kMaxInstruments - 2));
    // With two places left, only the first two of the 32 are added, and the returned number says
    // so.
    EXPECT_EQ(editor.addVoices(std::vector<Instrument>(32, convertDx7Voice(voices[0]))), 2);
    EXPECT_EQ(engine().instrumentCount, kMaxInstruments);
}

TEST_F(InstrumentEditorTest, Dx7SingleVoicesLoadAtOnceAndBadFilesChangeNothing)
{
    Popup& popup = shell.popupRecord;
    Dx7Voice voice = testBank()[6];
    const std::string single = tempPath("voice.syx");
    writeFile(single, writeDx7SingleVoice(voice));
    const Instrument original = record(0);
    ASSERT_TRUE(editor.loadFromFile(single));
    // A file with one voice leaves nothing to choose, so it goes straight into the record as one
    // step of undo.
    EXPECT_FALSE(popup.isOpen());
    EXPECT_TRUE(sameBytes(record(0), convertDx7Voice(voice)));
    ASSERT_TRUE(editor.undo());
    EXPECT_TRUE(sameBytes(record(0), original));

    // Cut short, or a message of another maker: refused, the instrument unchanged.
    std::vector<uint8_t> bank = writeDx7Bank(testBank());
    // A DX7 bank message is 4104 bytes long, so 3000 bytes end in the middle of the voices.
    bank.resize(3000);
    writeFile(tempPath("cut.syx"), bank);
    // A complete message from its start byte to its end byte. The second byte names the maker, and
    // 0x41 is not the 0x43 that DX7 messages carry.
    writeFile(tempPath("other.syx"), {0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7});
    for (const char* name : {"cut.syx", "other.syx"}) {
        // Adds the file's name to any failure inside the loop, which would otherwise not tell
        // which of the two it was.
        SCOPED_TRACE(name);
        EXPECT_FALSE(editor.loadFromFile(tempPath(name)));
        EXPECT_TRUE(popup.isOpen() && popup.kind() == PopupKind::OpenFailed);
        popup.close(shell.input());
        EXPECT_TRUE(sameBytes(record(0), original));
    }
}

TEST_F(InstrumentEditorTest, ZoomAndWindowWidthStretchThePanelsWithinTheRoom)
{
    // Ctrl + wheel over the panels: 0.1 a notch, held within 0.7..1.5.
    auto wheel = [&](int notches) {
        UiInput& in = shell.input();
        in.beginFrame();
        in.mouseX = 300;
        in.mouseY = 400;
        in.setKey(UiKey::Ctrl);
        in.wheelY = notches;
        editor.update();
    };
    // From 1600 wide the panels keep their natural width; the zoom is what makes them larger.
    editor.resize(1920, 1080);
    // Measured before the zoom changes, as the width that the larger and smaller ones are compared
    // with.
    const int wide = editor.panel(0).width();
    EXPECT_EQ(wide, OperatorPanel::kWidth);
    wheel(3);
    // Three notches of 0.1 from a zoom of 1.0.
    EXPECT_FLOAT_EQ(editor.zoom(), 1.3f);
    EXPECT_GT(editor.panel(0).width(), wide);
    // Nine more notches would come to 2.2, so the zoom stops at its upper limit; 20 back from
    // there would pass below zero and stop at the lower one.
    wheel(9);
    EXPECT_FLOAT_EQ(editor.zoom(), InstrumentEditor::kMaxZoom);
    wheel(-20);
    EXPECT_FLOAT_EQ(editor.zoom(), InstrumentEditor::kMinZoom);
    EXPECT_LT(editor.panel(0).width(), wide);

    // At every size the second column of panels ends left of the global controls, which end
    // left of the side panel; the panels shrink together on narrow windows; nothing ends below
    // the window; and the diagram's output bar stands right under the algorithm slider (six
    // levels of boxes between them), not at the foot of a tall window.
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{1300, 700}, Size{1366, 768}, Size{1600, 900}, Size{1920, 1080}}) {
        wheel(20); // the widest zoom asks for the most room
        editor.resize(size.w, size.h);
        // Panels 0 to 2 form the left column and 3 to 5 the right one, so panel 3 shows where the
        // panels end on the right, and panels 2 and 5 share the bottom row.
        const OperatorPanel& right = editor.panel(3);
        GlobalControls& globals = editor.globals();
        EXPECT_EQ(right.width(), editor.panel(0).width()) << size.w;
        EXPECT_LE(right.x() + right.width(), globals.algorithmSlider().x()) << size.w;
        // The slider's room is counted as 200 pixels and the side panel's as 215: at a width of
        // 1300 the slider may start at 885 at the latest.
        EXPECT_LE(globals.algorithmSlider().x() + 200, size.w - 215) << size.w;
        EXPECT_EQ(editor.panel(2).y(), editor.panel(5).y()) << size.w;
        EXPECT_LE(editor.panel(2).y() + editor.panel(2).height(), size.h) << size.w;
        EXPECT_LE(globals.kTarget().y() + 20, size.h) << size.w;
        const int bar = editor.diagram().screenY(slotNode(0));
        // The sum is 262 pixels: 20 for the slider, six levels of 37, then 12 and 8 more. It
        // doesn't depend on the window's height, so a bar placed at the foot of a tall window
        // would fail here.
        EXPECT_LE(bar - globals.algorithmSlider().y(), 20 + 6 * 37 + 12 + 8) << size.w;
        // The controls below the diagram must not overlap it, so the target slider starts under
        // the output bar.
        EXPECT_GT(globals.kTarget().y(), bar) << size.w;
    }
}

TEST_F(InstrumentEditorTest, DrawsEveryPartInOneBatch)
{
    // Flushes from before the drawing must not be counted.
    shell.flushes = 0;
    editor.draw();
    // A second flush would mean that some part was drawn outside the shared batch.
    EXPECT_EQ(shell.flushes, 1);
    // Six panels of 24 sliders and more, the diagram's boxes and the global controls.
    EXPECT_GT(shell.quadsAtFlush, 6u * 24u * 2u);
}

} // namespace
} // namespace quorvel
