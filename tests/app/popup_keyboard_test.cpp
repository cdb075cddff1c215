// Every popup of the program completed from the keyboard alone: the real owners (the pattern
// editor's popups, the instrument editor's temperament and DX7 bank, the exports, the shell's
// messages) behind one popup and its router, fed only key flags, the mouse kept away from every
// widget.
#include "../editors/fake_shell.h"
#include "export/export_fixture.h"
#include "recording_command_host.h"

#include "app/commands.h"
#include "app/popup_router.h"
#include "app/shell_popups.h"
#include "editors/instrument/instrument_editor.h"
#include "editors/pattern/pattern_popups.h"
#include "engine/voice.h"
#include "exchange/dx7_bank.h"
#include "exchange/dx7_voice.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

namespace quorvel {
namespace {

using test::nextFrame;

// One key of a row: the key, and Shift held with it.
struct Key {
    UiKey key;
    bool shift = false;
};
const Key kTab{UiKey::Tab};
const Key kBackTab{UiKey::Tab, true};
const Key kEnter{UiKey::Enter};
const Key kSpace{UiKey::Space};
const Key kEscape{UiKey::Escape};
const Key kRight{UiKey::Right};
const Key kDown{UiKey::Down};

// Puts the real popup owners behind the one popup and input of the fake shell and records what
// they ask for: links, removals, patternCommands, and the dialogs of the two hosts. A test shows a
// popup, sends keys with frame(), and reads those records.
class PopupKeyboardTest : public test::ToolkitTest {
  protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        FmEngine& e = shell.engine();
        // Three instruments give the ChangeInstrument list a second entry for the Down key to
        // reach.
        ASSERT_TRUE(setInstrumentCount(e, 3));
        for (int i = 0; i < 3; ++i)
            setDefaultInstrument(e, i);
        // The list is rebuilt after the instruments are set and before the editor that uses the
        // shell is made.
        shell.rebuildInstrumentList();
        instruments = std::make_unique<InstrumentEditor>(shell);
        instruments->activate();
        commands = std::make_unique<Commands>(e, commandHost);
        shellPopups = std::make_unique<ShellPopups>(
            *commands, ShellPopups::Actions{[this](PopupLink link) { links.push_back(link); },
                                            [this] { ++removals; }});
        // The export host owns a second engine with its own small song, while the exports share
        // the shell's popup and input with the other owners.
        exportHost = std::make_unique<test::FakeExportHost>(test::makeSong(2, 4));
        exports = std::make_unique<DesktopExport>(*exportHost, popup(), in());
        exportPopups = std::make_unique<ExportPopups>(*exports);
        // Commands from the pattern popups are only recorded, so the checks see the request itself
        // and no song is edited.
        patternPopups = std::make_unique<PatternPopups>(
            popup(), [this](const PopupCommand& c) { patternCommands.push_back(c); });
        // The order of start-up: the shell first, then the modules and the screens.
        router.add(*shellPopups);
        router.add(*exportPopups);
        router.add(*instruments);
        router.add(*patternPopups);
    }

    Popup& popup() { return shell.popupRecord; }
    UiInput& in() { return shell.inputRecord; }
    // Only the engine is filled in; the popups open with defaults for the rest of the context.
    PopupContext context() const
    {
        PopupContext c;
        c.engine = shell.engineRecord.get();
        return c;
    }
    // One frame with the key held down (none: a frame without keys), through the router.
    void frame(std::optional<Key> key = std::nullopt)
    {
        // The mouse stays at the corner of the window, off the centred popup, so no widget can
        // react to it. The keys are set after nextFrame() so that they belong to the new frame.
        nextFrame(in(), 0, 0);
        if (key) {
            in().setKey(key->key);
            if (key->shift)
                in().setKey(UiKey::Shift);
        }
        router.step(in());
    }

    // Members are destroyed in reverse order, so whatever is built on another object is declared
    // after it: the router goes first, exportPopups before exports, exports before exportHost, and
    // the shell last.
    test::FakeShell shell;
    std::unique_ptr<InstrumentEditor> instruments;
    test::RecordingCommandHost commandHost;
    std::unique_ptr<Commands> commands;
    std::vector<PopupLink> links;
    int removals = 0;
    std::unique_ptr<ShellPopups> shellPopups;
    std::unique_ptr<test::FakeExportHost> exportHost;
    std::unique_ptr<DesktopExport> exports;
    std::unique_ptr<ExportPopups> exportPopups;
    std::vector<PopupCommand> patternCommands;
    std::unique_ptr<PatternPopups> patternPopups;
    // The instrument expected from the DX7 bank row; its show step fills it and its check compares
    // against it, so it has to outlive both.
    Instrument bankVoice{};
    PopupRouter router{shell.popupRecord};
};

TEST_F(PopupKeyboardTest, EveryPopupIsCompletedFromTheKeyboardAlone)
{
    using Check = std::function<void()>;
    // The check for popups whose only result is that they close.
    const auto closed = [this] { EXPECT_FALSE(popup().isOpen()); };
    const auto command = [this](PopupCommand::Type type, SelectionOp op, int value1,
                                int value2 = 0) {
        // Captured by value because the check runs from the table long after command() has
        // returned and its parameters are gone.
        return [=, this] {
            ASSERT_EQ(patternCommands.size(), 1u);
            const PopupCommand& c = patternCommands[0];
            EXPECT_EQ(c.type, type);
            // The operation is compared for selection commands only; for other types the op
            // argument is ignored.
            if (type == PopupCommand::Type::Selection) {
                EXPECT_EQ(c.op, op);
            }
            EXPECT_EQ(c.value1, value1);
            EXPECT_EQ(c.value2, value2);
            EXPECT_FALSE(popup().isOpen());
        };
    };
    // The count slider opens at 1, so one Right in the InsertRows row gives 2 and two in the
    // RemoveRows row give 3.
    const auto rows = [this](PopupCommand::Type type, int count) {
        return [=, this] {
            ASSERT_EQ(patternCommands.size(), 1u);
            EXPECT_EQ(patternCommands[0].type, type);
            EXPECT_EQ(patternCommands[0].count, count);
        };
    };
    // Comparing the whole vector also catches a link that was opened twice.
    const auto link = [this](PopupLink expected) {
        return [=, this] {
            EXPECT_EQ(links, std::vector<PopupLink>{expected});
            EXPECT_TRUE(popup().isOpen()) << "a web link keeps its popup";
        };
    };
    const auto dialog = [this](const char* title, std::size_t index = 0) {
        return [=, this] {
            // A dialog may come from the exports or from the song commands, each with its own
            // host. Both records are cleared before every row, so a request in the export host's
            // list belongs to this row and otherwise the command host's list is used.
            const std::vector<FileDialogRequest>& asked =
                exportHost->dialogs.empty() ? commandHost.dialogs : exportHost->dialogs;
            // Fatal, because the next line indexes the list.
            ASSERT_GT(asked.size(), index) << title;
            EXPECT_EQ(asked[index].title, title);
        };
    };

    // One table entry: show must open a popup of the given kind, each key gets a frame of its own,
    // and check runs after the last one.
    struct Row {
        PopupKind kind;
        std::function<void()> show;
        std::vector<Key> keys;
        Check check;
    };
    const auto show = [this](PopupKind kind) { return [this, kind] { popup().show(kind); }; };
    // The keys start from the focus a popup opens with. Enter confirms from a list or a slider, as
    // in the ChangeInstrument and Volume rows, but a focused button takes it for itself: in the
    // UnsavedQuit row one Tab moves from the default to "Quit without saving", and Enter then
    // presses that.
    const Row table[] = {
        {PopupKind::Saved, show(PopupKind::Saved), {kEscape}, closed},
        // No job runs: "Abort" only closes the popup.
        {PopupKind::Progress, show(PopupKind::Progress), {kTab, kEnter}, closed},
        {PopupKind::About, show(PopupKind::About), {kEnter}, closed},
        {PopupKind::About,
         show(PopupKind::About),
         {kBackTab, kEnter},
         link(PopupLink::CheckUpdates)},
        // The second instrument, chosen with the arrow and confirmed.
        {PopupKind::ChangeInstrument,
         [&] { patternPopups->showChangeInstrument(context()); },
         {kDown, kEnter},
         command(PopupCommand::Type::Selection, SelectionOp::SetInstrument, 1)},
        // "Scale volume" chosen with Space, its slider one up from 100 %.
        {PopupKind::Volume,
         [&] { patternPopups->showVolume(context()); },
         {kTab, kTab, kSpace, kTab, kRight, kEnter},
         command(PopupCommand::Type::Selection, SelectionOp::ScaleVolume, 101)},
        // Effect B (the second in the list) with the value 2.
        {PopupKind::AddEffect,
         [&] { patternPopups->showAddEffect(context()); },
         {kDown, kTab, kRight, kRight, kEnter},
         command(PopupCommand::Type::Selection, SelectionOp::SetEffect, 'B', 2)},
        // "Replace with" checked, the transposition two up.
        {PopupKind::SearchReplace,
         [&] { patternPopups->showSearchReplace(context()); },
         {kSpace, kTab, kTab, kRight, kRight, kEnter},
         [&] {
             // Space checks the box that opens with the focus, two Tabs reach the transposition,
             // and two Rights take it from 0 to 2. The mask must equal kReplaceTranspose exactly,
             // so any further replace flag would fail.
             ASSERT_EQ(patternCommands.size(), 1u);
             EXPECT_EQ(patternCommands[0].type, PopupCommand::Type::Replace);
             EXPECT_EQ(patternCommands[0].replace.mask, kReplaceTranspose);
             EXPECT_EQ(patternCommands[0].replace.semitones, 2);
         }},
        // "Quit without saving" is the one after the default "Save and quit".
        {PopupKind::UnsavedQuit,
         show(PopupKind::UnsavedQuit),
         {kTab, kEnter},
         [&] { EXPECT_TRUE(commandHost.closed); }},
        // The default "Save" asks where the new song's predecessor goes.
        {PopupKind::UnsavedNew, show(PopupKind::UnsavedNew), {kEnter}, dialog("Save song")},
        {PopupKind::MidiExport, show(PopupKind::MidiExport), {kEnter}, dialog("Export as MIDI")},
        {PopupKind::SaveFailed, show(PopupKind::SaveFailed), {kEnter}, closed},
        {PopupKind::ReplaceCount, [&] { patternPopups->showReplaceCount(4); }, {kEscape}, closed},
        {PopupKind::RemoveInstrument,
         show(PopupKind::RemoveInstrument),
         {kEnter},
         [&] { EXPECT_EQ(removals, 1); }},
        // Transposed by one semitone.
        {PopupKind::ChangeNote,
         [&] { patternPopups->showChangeNote(context()); },
         {kTab, kTab, kSpace, kTab, kRight, kEnter},
         command(PopupCommand::Type::Selection, SelectionOp::Transpose, 1)},
        {PopupKind::SetNote,
         [&] { patternPopups->showSetNote(context()); },
         {kRight, kRight, kEnter},
         command(PopupCommand::Type::Selection, SelectionOp::SetNote, 2)},
        {PopupKind::AudioExport, show(PopupKind::AudioExport), {kEnter}, dialog("Export as WAVE")},
        // C tuned one cent up, then closed.
        {PopupKind::Temperament,
         show(PopupKind::Temperament),
         {kRight, kEnter},
         [&] {
             // The slider changes the engine's first instrument directly, with no recorded command
             // in between: one Right takes C from 0 to 1.
             EXPECT_EQ(shell.engine().instruments[0].temperament[0], 1);
             EXPECT_FALSE(popup().isOpen());
         }},
        {PopupKind::InsertRows,
         [&] { patternPopups->showInsertRows(context()); },
         {kRight, kEnter},
         rows(PopupCommand::Type::InsertRows, 2)},
        {PopupKind::RemoveRows,
         [&] { patternPopups->showRemoveRows(context()); },
         {kRight, kRight, kEnter},
         rows(PopupCommand::Type::RemoveRows, 3)},
        {PopupKind::Damaged, show(PopupKind::Damaged), {kEnter}, closed},
        // Escape: nothing is opened, the work stays.
        {PopupKind::UnsavedOpen,
         show(PopupKind::UnsavedOpen),
         {kEscape},
         [&] {
             EXPECT_FALSE(popup().isOpen());
             // Without this check a dialog that was asked for and then cancelled would look the
             // same as none.
             EXPECT_TRUE(commandHost.dialogs.empty());
         }},
        {PopupKind::FirstStart,
         show(PopupKind::FirstStart),
         {kBackTab, kEnter},
         link(PopupLink::Tutorial)},
        {PopupKind::OpenFailed, show(PopupKind::OpenFailed), {kEnter}, closed},
        {PopupKind::NewerVersion,
         show(PopupKind::NewerVersion),
         {kBackTab, kSpace},
         link(PopupLink::Download)},
        // The third voice of a DX7 bank chosen with the arrows and loaded with Enter.
        {PopupKind::Dx7Bank,
         [&] {
             // A DX7 bank always holds 32 voices.
             std::vector<Dx7Voice> voices(32);
             for (size_t v = 0; v < voices.size(); ++v) {
                 // Every voice gets its own number in the name and its own output level, so a
                 // neighbour loaded by mistake can be told apart: index 2 is "VOICE 03" with level
                 // 72, between 71 and 73.
                 std::snprintf(voices[v].name, sizeof voices[v].name, "VOICE %02d  ",
                               int(v % 32) + 1);
                 voices[v].operators[0].outputLevel = uint8_t(70 + v);
             }
             // Two Downs from the first entry lead to index 2. The expected instrument is
             // converted straight from the voice, without the trip through the file.
             bankVoice = convertDx7Voice(voices[2]);
             const std::vector<uint8_t> bytes = writeDx7Bank(voices);
             const std::string path = std::string(::testing::TempDir()) + "keys_bank.syx";
             // The temporary stream is destroyed at the end of this statement, which closes the
             // file before loadFromFile() reads it.
             std::ofstream(path, std::ios::binary)
                 .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
             // Loading a bank is what opens this popup, so the row needs no show() call.
             instruments->loadFromFile(path);
         },
         {kDown, kDown, kEnter},
         [&] {
             EXPECT_FALSE(popup().isOpen());
             // Compares the instrument's whole memory, so a field that the load left untouched
             // fails as well.
             EXPECT_EQ(std::memcmp(&shell.engine().instruments[0], &bankVoice, sizeof bankVoice),
                       0);
         }},
        // "OK" of the track list goes on to the export's file dialog.
        {PopupKind::MultiTrackExport,
         show(PopupKind::MultiTrackExport),
         {kEnter},
         dialog("Export as WAVE")},
        {PopupKind::Exported, show(PopupKind::Exported), {kEscape}, closed},
        {PopupKind::Notice, show(PopupKind::Notice), {kEnter}, closed},
    };

    // Counts rows by kind. About has two rows but is one entry, so the size of the map is the
    // number of kinds covered, and a new kind without a row fails the final check.
    std::map<PopupKind, int> covered;
    for (const Row& row : table) {
        // The shared checks do not know which row they serve, so the number of the kind is
        // attached to each failure.
        SCOPED_TRACE(int(row.kind));
        // The checks expect exactly one command or link, so the records of the row before must go.
        // The removals counter is not reset, which works because a single row reads it.
        patternCommands.clear();
        links.clear();
        commandHost.dialogs.clear();
        exportHost->dialogs.clear();
        UiInput& input = in();
        // Some rows end with their popup open, such as those that follow a web link; closing it
        // first gives each row a fresh start.
        popup().close(input);
        row.show();
        ASSERT_TRUE(popup().isOpen());
        ASSERT_EQ(popup().kind(), row.kind);
        // A frame without keys lets the popup take its first focus before any key arrives.
        frame(); // the frame that showed it
        for (const Key& key : row.keys)
            frame(key);
        // A fatal failure inside a check leaves only that check, so the later rows still run; the
        // two ASSERT lines above end the whole test.
        row.check();
        ++covered[row.kind];
    }
    EXPECT_EQ(static_cast<int>(covered.size()), kPopupKindCount) << "every kind has a row";
}

// The focus opens on the first input and runs through the widgets in reading order, both ways;
// the focused widget is outlined.
TEST_F(PopupKeyboardTest, TabRunsThroughTheWidgetsInReadingOrder)
{
    patternPopups->showVolume(context());
    frame();
    VolumePopup* form = patternPopups->volume();
    ASSERT_NE(form, nullptr);
    // Only addresses are compared, so widgets of different types fit in one list. The Volume row
    // of the table follows this order: two Tabs from setBox reach scaleBox, Space checks it, and
    // one more Tab reaches scalePercent.
    const std::vector<const void*> order = {&form->setBox,       &form->setValue, &form->scaleBox,
                                            &form->scalePercent, &form->fadeBox,  &form->fadeFrom,
                                            &form->fadeTo,       &form->cancel,   &form->ok};
    EXPECT_EQ(popup().focusedWidget(in()), order[0]) << "the first input has the focus";
    // Runs one step past the last widget: with nine entries, the ninth Tab must land on order[9 %
    // 9], the first again.
    for (std::size_t i = 1; i <= order.size(); ++i) {
        frame(kTab);
        EXPECT_EQ(popup().focusedWidget(in()), order[i % order.size()]) << i;
    }
    // The loop ended on the first widget, so one step back has to wrap round to the OK button.
    frame(kBackTab);
    EXPECT_EQ(popup().focusedWidget(in()), order.back()) << "Shift+Tab goes back round";
    frame(kEscape);
    EXPECT_FALSE(popup().isOpen());
    // The focus is a pointer to a widget, so one left behind would refer to a popup that is no
    // longer shown.
    EXPECT_EQ(in().keyboardFocus, nullptr) << "the closed popup keeps no focus";
    EXPECT_TRUE(patternCommands.empty()) << "Escape cancels";
}

} // namespace
} // namespace quorvel
