// The pattern editor's editing: keys, typed values, live notes, the context menus, the popups'
// confirmations, the pattern list and size controls, the block move, and undo. The operations
// themselves are in pattern/ and undo/; this maps the screen's input onto them.
#include "editors/pattern/block_move.h"
#include "editors/pattern/note_entry.h"
#include "editors/pattern/pattern_editor.h"
#include "editors/pattern/pattern_keys.h"
#include "editors/pattern/pattern_ops.h"
#include "editors/pattern/search_replace.h"
#include "editors/pattern/selection_ops.h"
#include "editors/undo/history_remap.h"
#include "engine/fm_engine.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "gui/list_box.h"
#include "gui/popup.h"
#include "gui/ui_input.h"

#include <SFML/Window/Keyboard.hpp>

#include <algorithm>
#include <string>
#include <utility>

namespace quorvel {

// Each operation builds a fresh context, so it carries the instrument chosen at that moment; with
// an empty instrument list it carries kEmpty instead. The callback captures this, so a context
// must not outlive the editor.
EditContext PatternEditor::editContext()
{
    const ListBox& instruments = m_shell.instrumentList();
    const int instrument = instruments.count() > 0 ? instruments.current() : int(kEmpty);
    return EditContext{engine(), m_histories, [this] { m_shell.setSongModified(true); },
                       instrument};
}

// The stored cursor has no pattern number, so the current pattern is added here. The result is a
// snapshot: moving the cursor afterwards does not change it.
CellCursor PatternEditor::cellCursor() const
{
    CellCursor c;
    c.pattern = uint32_t(currentPattern());
    c.row = m_cursor.row;
    c.channel = m_cursor.channel;
    c.column = m_cursor.column;
    return c;
}

// The selection is kept as an anchor with a signed width and height, and code that needs ordered
// corners asks here. In the result c2 and r2 lie one past the last cell, which is why paste() and
// dropBlock() get sizes by plain subtraction.
SelectionBounds PatternEditor::selectionBounds() const
{
    return m_selection.bounds(patternRows());
}

PopupContext PatternEditor::popupContext() const
{
    PopupContext c;
    c.engine = &engine();
    c.pattern = uint32_t(currentPattern());
    c.row = m_cursor.row;
    c.channel = m_cursor.channel;
    c.column = m_cursor.column;
    // The cell is read only when the pattern has cells and the cursor row lies inside it.
    // Otherwise c.cell keeps its default value, and the rest of the context is still filled in.
    if (patternCells() && m_cursor.row < patternRows())
        c.cell = readCell(engine(), c.pattern, m_cursor.row, m_cursor.channel);
    const SelectionBounds b = selectionBounds();
    c.singleCell = b.singleCell;
    // At least 1, so a popup is never offered a selection of zero rows.
    c.selectionRows = std::max(1, b.rowCount());
    return c;
}

// Brings the screen in line with an edit that has already been made. Edits in this class that
// report a PatternChange pass through here, so a new operation needs only to fill in the change
// correctly.
void PatternEditor::applyChange(const PatternChange& change)
{
    if (change.stopPlayback && playing())
        m_shell.stopPlayback();
    if (change.patternListChanged)
        m_list.setPatternCount(int(engine().patternCount));
    if (change.rowCountChanged) {
        // A new row count makes the whole shown pattern stale. Setting -1 matches no pattern
        // index, so the sync cannot take the pattern for one already shown. The channel loop below
        // is skipped because the sync replaces it.
        m_shownPattern = -1;
        syncShownPattern();
        return;
    }
    // Both ends are included: 2 to 2 refreshes one channel, and a first channel above the last
    // refreshes none.
    for (int c = change.firstChannel; c <= change.lastChannel; ++c)
        refreshChannelText(c);
}

// Used for edits that add, remove or move whole patterns. Besides the refresh in applyChange, it
// puts the engine on the pattern and row that the change names, then rebuilds cursor, selection
// and scrolling from there.
void PatternEditor::applyListChange(const PatternListChange& change)
{
    applyChange(change.change);
    FmEngine& e = engine();
    {
        // The lock covers only the position change and is released at the end of this block,
        // before the slower work on the screen. With no patterns left there is no position to set.
        EngineLock guard(e.lock);
        if (e.patternCount > 0)
            setPosition(e, change.current, change.row, PositionMode::KeepNotes);
    }
    m_list.setPatternCount(int(e.patternCount));
    // The index alone cannot show that the content differs: after pattern 3 is deleted, the former
    // pattern 4 may be shown as 3. Forgetting the shown index forces the sync.
    m_shownPattern = -1;
    syncShownPattern();
    // The row is read back from the engine instead of copied from the change, so the cursor stands
    // where the engine really is. Selection and scroll row then follow the cursor, and must come
    // after it.
    m_cursor.row = int(e.row.load());
    m_selection.setCell(m_cursor.columnIndex(), m_cursor.row);
    setScrollRowClamped(float(m_cursor.row));
    placeCursorCell();
}

// Typed values and live notes go where the cursor is: the engine's position follows it first,
// and the selection shrinks back to the cursor cell.
void PatternEditor::syncPositionToCursor()
{
    if (!playing()) {
        setCursorRow(m_cursor.row);
        // Ends a running mouse selection. Otherwise updateGridMouse would stretch the selection
        // again on the next frame while the button is still down.
        m_selecting = false;
    }
    if (m_shell.input().leftHeld)
        followPlayback(m_shell.input().mouseX);
}

// Takes back the last step of the current pattern only; histories are looked up by pattern. With
// nothing to undo it returns before the song is marked as modified.
void PatternEditor::undo()
{
    const UndoResult r = undoPattern(engine(), m_histories, uint32_t(currentPattern()));
    if (!r.changed)
        return;
    // A changed row count needs the full resync, as in applyChange. Otherwise all channels are
    // refreshed, because no channel range is taken from the result.
    if (r.rowCountChanged) {
        m_shownPattern = -1;
        syncShownPattern();
    } else {
        refreshAllChannels();
    }
    m_shell.setSongModified(true);
}

// The mirror of undo(), with the same two ways of refreshing. A redo that changes something marks
// the song as modified too.
void PatternEditor::redo()
{
    const UndoResult r = redoPattern(engine(), m_histories, uint32_t(currentPattern()));
    if (!r.changed)
        return;
    if (r.rowCountChanged) {
        m_shownPattern = -1;
        syncShownPattern();
    } else {
        refreshAllChannels();
    }
    m_shell.setSongModified(true);
}

// Undo histories and clipboards hold cells outside the song, and those cells name instruments by
// number. They have to follow the instrument list, or a later undo or paste would bring back cells
// that point at a different instrument.
void PatternEditor::instrumentRemoved(int index, bool /*recordKept*/)
{
    removeInstrumentInHistories(m_histories, index);
    removeInstrumentInClipboard(m_clipboard, index);
    removeInstrumentInClipboard(m_patternClipboard, index);
}

// Applies the same permutation to the histories and to both clipboards as the instrument list went
// through, so that stored cells keep naming the instrument they were made with.
void PatternEditor::instrumentsReordered(const std::vector<int>& permutation)
{
    reorderInstrumentsInHistories(m_histories, permutation);
    reorderInstrumentsInClipboard(m_clipboard, permutation);
    reorderInstrumentsInClipboard(m_patternClipboard, permutation);
}

// The common way in for the menu, the keys and the popups. What the two values mean depends on op;
// Copy and Cut are called without them. The block clipboard is handed over for every op.
void PatternEditor::runSelectionOp(SelectionOp op, int value1, int value2)
{
    EditContext context = editContext();
    SelectionOpArgs args;
    args.op = op;
    args.value1 = value1;
    args.value2 = value2;
    args.clipboard = &m_clipboard;
    applyChange(applyToSelection(context, uint32_t(currentPattern()), selectionBounds(), args));
}

void PatternEditor::paste()
{
    if (m_clipboard.empty())
        return;
    EditContext context = editContext();
    SelectionBounds landed;
    // The block may land differently from what the cursor alone suggests, so the place it really
    // took is reported in landed, and the selection is set from that.
    const PatternChange change =
        pasteAtCursor(context, m_clipboard, cellCursor(), selectionBounds().singleCell, &landed);
    applyChange(change);
    // The pasted block becomes the selection.
    if (change.changed && !landed.empty()) {
        // The right and bottom ends are exclusive: c1 = 4 and c2 = 8 give a width of 4, the four
        // sub-columns of channel 1.
        m_selection.column = landed.c1;
        m_selection.row = landed.r1;
        m_selection.width = landed.c2 - landed.c1;
        m_selection.height = landed.r2 - landed.r1;
        placeCursorCell();
    }
}

void PatternEditor::selectAll()
{
    // The cursor goes to the first cell before the selection is written, so that moving it cannot
    // disturb the full-pattern block set below.
    m_cursor.setColumnIndex(0);
    setCursorRow(0);
    m_selection.column = 0;
    m_selection.row = 0;
    m_selection.width = kSubColumnCount;
    m_selection.height = patternRows();
    placeCursorCell();
}

// Chooses the popup by the cursor's sub-column; everything that is not note, instrument or volume
// gets the effect popup. Without popups or pattern cells nothing opens.
void PatternEditor::openCellPopup()
{
    if (!m_popups || !patternCells())
        return;
    const PopupContext c = popupContext();
    switch (m_cursor.column) {
    case kNoteColumn:
        if (c.cell.note == kEmpty)
            m_popups->showSetNote(c);
        else
            m_popups->showChangeNote(c);
        break;
    case kInstrumentColumn:
        m_popups->showChangeInstrument(c);
        break;
    case kVolumeColumn:
        m_popups->showVolume(c);
        break;
    default:
        m_popups->showAddEffect(c);
        break;
    }
}

void PatternEditor::openSearch(bool repeat)
{
    // F3 after a search that found something goes on to the next match; otherwise (and with
    // Ctrl+F) the popup opens.
    if (repeat && m_lastSearchFound) {
        // The stored query and scope run again, but from the present cursor. A miss clears
        // m_lastSearchFound, so the next repeat opens the popup instead.
        runPopupCommand(m_lastSearch);
        return;
    }
    if (m_popups)
        m_popups->showSearchReplace(popupContext());
}

// Carries out what a popup confirmed. Pattern, cursor and selection are read now, at confirmation,
// and not when the popup was opened. openSearch also comes here to repeat a search.
void PatternEditor::runPopupCommand(const PopupCommand& command)
{
    EditContext context = editContext();
    const uint32_t pattern = uint32_t(currentPattern());
    switch (command.type) {
    case PopupCommand::Type::Selection:
        runSelectionOp(command.op, command.value1, command.value2);
        break;
    case PopupCommand::Type::InsertRows:
        applyChange(insertRowsAtCursor(context, pattern, m_cursor.row, command.count));
        break;
    case PopupCommand::Type::RemoveRows:
        applyChange(removeRowsAtCursor(context, pattern, m_cursor.row, command.count));
        break;
    case PopupCommand::Type::Search: {
        // Stored before the search runs, so a query without a match is remembered too. On a
        // repeat, command is m_lastSearch itself.
        m_lastSearch = command;
        const SearchHit hit =
            findNext(engine(), command.query, command.scope, cellCursor(), selectionBounds());
        m_lastSearchFound = hit.found;
        if (!hit.found)
            break;
        FmEngine& e = engine();
        // Playback stops only for a hit, and before the jump, since the playing song would
        // otherwise move the position on from the found row. A miss leaves playback alone.
        if (playing())
            m_shell.stopPlayback();
        {
            EngineLock guard(e.lock);
            setPosition(e, hit.pattern, hit.row, PositionMode::KeepNotes);
        }
        syncShownPattern();
        m_cursor.row = hit.row;
        setCursorRow(hit.row);
        // Four sub-columns make a channel, so a hit in channel 3 puts the cursor on column 12, the
        // first one of that channel.
        setCursorColumnIndex(hit.channel * 4);
        break;
    }
    case PopupCommand::Type::Replace: {
        const ReplaceResult r = replaceAll(context, command.query, command.scope, cellCursor(),
                                           selectionBounds(), command.replace);
        applyChange(r.change);
        // A replacement that changed something refreshes all channels, whatever channel range the
        // change names. The count is shown in either case, even when it is 0.
        if (r.change.changed)
            refreshAllChannels();
        if (m_popups)
            m_popups->showReplaceCount(r.count);
        break;
    }
    case PopupCommand::Type::None:
        break;
    }
}

void PatternEditor::buildMenus()
{
    // A popup entry opens its popup on the cursor's cell or the selection.
    const auto popup = [this](void (PatternPopups::*show)(const PopupContext&)) {
        // The pointer to the show method is captured by value, so the entry stays valid after
        // buildMenus returns. m_popups is tested when the entry is chosen, which lets the menus be
        // built before the popups exist.
        return [this, show] {
            if (m_popups)
                (m_popups.get()->*show)(popupContext());
        };
    };
    // The entries hold only this and look up cursor, selection and instrument when they run, so
    // the menu needs no rebuilding when those change.
    m_selectionMenu.addItem("Copy", [this] { runSelectionOp(SelectionOp::Copy); });
    m_selectionMenu.addItem("Paste", [this] { paste(); });
    m_selectionMenu.addItem("Cut", [this] { runSelectionOp(SelectionOp::Cut); });
    m_selectionMenu.addItem("Transpose...", popup(&PatternPopups::showChangeNote));
    m_selectionMenu.addItem("Instrument...", popup(&PatternPopups::showChangeInstrument));
    m_selectionMenu.addItem("Volume...", popup(&PatternPopups::showVolume));
    m_selectionMenu.addItem("Effects...", popup(&PatternPopups::showAddEffect));
    m_selectionMenu.addItem("Insert rows...", popup(&PatternPopups::showInsertRows));
    m_selectionMenu.addItem("Remove rows...", popup(&PatternPopups::showRemoveRows));

    // The pattern list's entries act on the current pattern.
    m_listMenu.addItem("Insert", [this] {
        EditContext context = editContext();
        applyListChange(
            insertEmptyPattern(context, uint32_t(currentPattern()), m_list.patternSize()));
    });
    m_listMenu.addItem("Remove", [this] {
        EditContext context = editContext();
        applyListChange(deletePattern(context, uint32_t(currentPattern()), m_cursor.row));
    });
    m_listMenu.addItem(
        "Copy", [this] { copyPattern(engine(), uint32_t(currentPattern()), m_patternClipboard); });
    m_listMenu.addItem("Paste", [this] {
        // An empty clipboard must not reach pastePattern. The fourth argument is 1 here and 0 in
        // patternListKey, so the two calls are not interchangeable.
        if (m_patternClipboard.empty())
            return;
        EditContext context = editContext();
        applyListChange(
            pastePattern(context, m_patternClipboard, uint32_t(currentPattern()), 1, m_cursor.row));
    });
    // Overwrites the same pattern clipboard that the list keys use, so a pattern cut here can be
    // pasted with either.
    m_listMenu.addItem("Cut", [this] {
        EditContext context = editContext();
        applyListChange(
            cutPattern(context, m_patternClipboard, uint32_t(currentPattern()), m_cursor.row));
    });
}

// Handles the panel actions that updatePatternList does not treat itself. Resizing and scaling
// stay within one pattern and go through applyChange; adding and moving alter the list, so they
// need applyListChange to set the position as well.
void PatternEditor::sizeButton(int action)
{
    EditContext context = editContext();
    const uint32_t pattern = uint32_t(currentPattern());
    switch (action) {
    case PatternListPanel::kResize:
        applyChange(resizePatternRows(context, pattern, m_list.patternSize()));
        break;
    case PatternListPanel::kScaleUp:
        applyChange(scalePatternUp(context, pattern));
        break;
    case PatternListPanel::kScaleDown:
        applyChange(scalePatternDown(context, pattern));
        break;
    case PatternListPanel::kAddPattern:
        applyListChange(addPattern(context, m_list.patternSize()));
        break;
    case PatternListPanel::kMove:
        applyListChange(movePatternInList(context, uint32_t(m_list.moveFrom()),
                                          uint32_t(m_list.moveTo()), m_cursor.row));
        break;
    default:
        break;
    }
}

// The end of a block drag: the block lands with its top-left cell at the outline's.
void PatternEditor::dropBlock(int column, int row, int mouseX)
{
    // Cleared before anything else, so that each way out of this function ends the drag and
    // removes the outline.
    m_moving = false;
    m_grid.setMoveOutline(false);
    if (column == m_moveColumn && row == m_moveRow) {
        // Released where it was grabbed: a click on that cell.
        m_cursor.setColumnIndex(column);
        setCursorRow(row);
        followPlayback(mouseX);
        return;
    }
    const SelectionBounds source = selectionBounds();
    // The block moves by the distance the mouse went, whichever of its cells was grabbed. With c1
    // = 4, grabbed at column 5 and released at 9, the drop column is 4 + 9 - 5 = 8. Rows work the
    // same way, and the result may be negative.
    const int dropColumn = source.c1 + column - m_moveColumn;
    const int dropRow = source.r1 + row - m_moveRow;
    const BlockDrop drop = blockDropAt(source, dropColumn, dropRow);
    EditContext context = editContext();
    SelectionBounds landed;
    const PatternChange change =
        moveBlock(context, uint32_t(currentPattern()), source, drop, m_moveClipboard, &landed);
    applyChange(change);
    // A move that changed nothing leaves cursor, selection and input channel as they were.
    if (!change.changed || landed.empty())
        return;
    // The drop channel is the input channel now, and the cursor stands on the block's corner.
    for (ChannelHeader& h : m_headers)
        h.setRecording(false);
    // Column 8 divided by 4 gives channel 2. All headers were switched off just before, so exactly
    // one channel is left recording.
    m_headers[std::size_t(landed.c1 / 4)].setRecording(true);
    m_cursor.setColumnIndex(landed.c1);
    setCursorRow(landed.r1);
    // Set after the cursor has moved, so that the selection ends up as the whole moved block and
    // it can be dragged again at once.
    m_selection.column = landed.c1;
    m_selection.row = landed.r1;
    m_selection.width = landed.c2 - landed.c1;
    m_selection.height = landed.r2 - landed.r1;
    engine().rowStateValid = 0;
    placeCursorCell();
}

// Writes a note from the keyboard or from MIDI at the cursor. The channel comes from the caller
// and need not be the cursor's; out-of-range channels are ignored, as are notes played while the
// cursor is outside the note column or the instrument list has the keyboard.
void PatternEditor::enterNote(int note, int volume, int channel, bool fromMidi)
{
    // A computer-keyboard note with Ctrl never comes here: the note keys are read with the key
    // event's own modifiers, which leave out Ctrl (a shortcut).
    const UiInput& in = m_shell.input();
    if (channel < 0 || channel >= kChannelCount || m_cursor.column != kNoteColumn ||
        in.keyboardFocus == &m_shell.instrumentList())
        return;
    m_selection.setCell(m_cursor.columnIndex(), m_cursor.row);
    // Only values below kNoteOff bring the position to the cursor. kNoteOff and anything above it
    // are entered without moving it.
    if (note < kNoteOff)
        syncPositionToCursor();
    EditContext context = editContext();
    NoteInput input;
    input.note = note;
    input.velocity = volume;
    input.channel = channel;
    input.fromMidi = fromMidi;
    // The namespace must be spelled out: inside this member the plain name would find
    // PatternEditor::enterNote and hide the free function.
    const NoteEntry entry = quorvel::enterNote(context, cellCursor(), input, m_shell.editingStep());
    applyChange(entry.change);
    if (!entry.written)
        return;
    // The editing step went past the end of the pattern. The engine is moved first and the shown
    // pattern second, because the cursor row set below belongs to the new pattern. While playing,
    // the jump uses Silence instead of KeepNotes.
    if (entry.crossedPattern) {
        FmEngine& e = engine();
        {
            EngineLock guard(e.lock);
            setPosition(e, entry.pattern, entry.row,
                        playing() ? PositionMode::Silence : PositionMode::KeepNotes);
        }
        syncShownPattern();
    }
    // The row number alone is not enough: a step from row 0 of one pattern to row 0 of another
    // still has to place the cursor.
    if (entry.row != m_cursor.row || entry.crossedPattern)
        setCursorRow(entry.row);
    refreshChannelText(channel);
}

void PatternEditor::typedCharacters(UiInput& in)
{
    // The letters of this frame's transposing key presses; their text comes in the same frame.
    std::string transposed = std::exchange(m_transposeLetters, std::string());
    if (in.typedCount == 0)
        return;
    // The pattern list takes no text: what is typed there must not land in the grid later.
    if (in.keyboardFocus == &m_list.list) {
        in.clearTyped();
        return;
    }
    // Unlike the cases around it, this one leaves the characters in the queue.
    if (!gridHasKeyboard() || playing())
        return;
    if (m_cursor.column == kNoteColumn || in.key(UiKey::Ctrl)) {
        // Note keys and shortcuts: their characters are not values.
        in.clearTyped();
        return;
    }
    // popTyped returns 0 when the queue is empty, which ends the loop. Several characters typed in
    // one frame are handled in order.
    while (char32_t c = in.popTyped()) {
        // Built again for each character, since the one before may have changed the song.
        EditContext context = editContext();
        if (c >= U'0' && c <= U'9') {
            syncPositionToCursor();
            const PatternChange change = typeValueDigit(context, cellCursor(), int(c - U'0'));
            if (change.changed)
                engine().rowStateValid = 0;
            applyChange(change);
        } else if (m_cursor.column == kEffectColumn &&
                   ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'))) {
            // Shift+D, E, F and R transposed as key presses this frame: their capitals are not
            // effect letters. The key press said so, not the keyboard's state at the frame's
            // start, which need not show Shift yet.
            const char upper = char(c >= U'a' ? c - U'a' + U'A' : c);
            if (const size_t at = transposed.find(upper); at != std::string::npos) {
                // One recorded press swallows one letter: after a single Shift+D, the first D is
                // dropped and a second one in the same frame is entered. The comparison uses
                // capitals, so the small d that Shift gives under Caps Lock is caught as well.
                transposed.erase(at, 1);
                continue;
            }
            syncPositionToCursor();
            // The letter is passed on in the case it was typed, not as the capital used for the
            // comparison.
            applyChange(typeEffectLetter(context, cellCursor(), char(c)));
        }
    }
}

// Returns true whenever the list has the keyboard, even for a key that does nothing there.
// handleEvent relies on this to keep such keys from editing the grid or moving its cursor.
bool PatternEditor::patternListKey(const ScreenEvent& event)
{
    if (!m_list.listFocused(m_shell.input()))
        return false;
    EditContext context = editContext();
    const uint32_t current = uint32_t(currentPattern());
    const int row = m_cursor.row;
    switch (patternListKeyAction(event).op) {
    case PatternKeyOp::ListCopy:
        copyPattern(engine(), current, m_patternClipboard);
        break;
    case PatternKeyOp::ListDuplicate:
        applyListChange(duplicatePattern(context, m_patternClipboard, current, row));
        break;
    case PatternKeyOp::ListPaste:
        if (!m_patternClipboard.empty())
            applyListChange(pastePattern(context, m_patternClipboard, current, 0, row));
        break;
    case PatternKeyOp::ListCut:
        applyListChange(cutPattern(context, m_patternClipboard, current, row));
        break;
    case PatternKeyOp::ListDelete:
        applyListChange(deletePattern(context, current, row));
        break;
    default:
        break;
    }
    return true;
}

// Returns false only for keys that are no edit command, and handleEvent then tries them as cursor
// keys. A command that finds nothing to do still counts as handled.
bool PatternEditor::editKey(const ScreenEvent& event)
{
    const PatternKeyAction action = patternEditKeyAction(event);
    if (!action.handled)
        return false;
    EditContext context = editContext();
    const uint32_t pattern = uint32_t(currentPattern());
    const SelectionBounds bounds = selectionBounds();
    switch (action.op) {
    case PatternKeyOp::SelectAll:
        selectAll();
        break;
    case PatternKeyOp::Copy:
        runSelectionOp(SelectionOp::Copy);
        break;
    case PatternKeyOp::Cut:
        runSelectionOp(SelectionOp::Cut);
        break;
    case PatternKeyOp::Paste:
        paste();
        break;
    case PatternKeyOp::Search:
        openSearch(false);
        break;
    case PatternKeyOp::SearchAgain:
        openSearch(true);
        break;
    case PatternKeyOp::Undo:
        undo();
        break;
    case PatternKeyOp::Redo:
        redo();
        break;
    case PatternKeyOp::NoteOff:
        // Outside the note column the key writes nothing, but it is still used up.
        if (m_cursor.column == kNoteColumn)
            applyChange(typeNoteOff(context, cellCursor()));
        break;
    case PatternKeyOp::DeleteSelection:
        applyChange(deleteSelection(context, pattern, bounds));
        break;
    case PatternKeyOp::StepUp:
    case PatternKeyOp::StepDown:
        applyChange(
            stepValue(context, cellCursor(), bounds, action.op == PatternKeyOp::StepUp ? 1 : -1));
        break;
    case PatternKeyOp::Transpose:
        applyChange(transposeSelection(context, pattern, bounds, action.semitones));
        // Letter keys have consecutive codes in SFML, so D is A + 3 and gives 'D'. The letter is
        // recorded even if the transposition changed nothing, because its character arrives all
        // the same and typedCharacters has to drop it.
        m_transposeLetters += char('A' + (event.key - sf::Keyboard::A));
        break;
    default:
        break;
    }
    return true;
}

} // namespace quorvel
