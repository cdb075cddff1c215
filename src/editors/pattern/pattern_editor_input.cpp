// The pattern editor's per-frame input: the channel headers, scroll bars, wheel, pattern list,
// the mouse in the grid, and the cursor keys.
#include "devices/audio_meters.h"
#include "editors/pattern/pattern_editor.h"
#include "engine/fm_engine.h"
#include "engine/tables.h"
#include "gui/ui_input.h"

#include <SFML/Window/Keyboard.hpp>

#include <algorithm>
#include <cmath>

namespace quorvel {

// --- Per-frame input -------------------------------------------------------------------------

void PatternEditor::update()
{
    UiInput& in = m_shell.input();
    // Asked anew each frame, because the histories belong to patterns and the current pattern can
    // change at any time.
    m_editMenu.setAvailable(canUndo(m_histories, uint32_t(currentPattern())),
                            canRedo(m_histories, uint32_t(currentPattern())));
    // Menus come first: while one is open the function ends here, so the mouse and typed text do
    // not reach the grid behind it. The level meters pause for that time too.
    updateMenus(in);
    if (in.menuOpen())
        return;
    typedCharacters(in);
    updateHeaders(in);
    updateScrollBars(in);
    updateWheel(in);
    updatePatternList(in);
    updateGridMouse(in);

    // Channel levels: the callback raises each channel's peak, the header shows it and lets it
    // fall, about a fifth per 15 ms.
    if (AudioMeters* meters = m_shell.audioMeters()) {
        // frameTime counts in units of 15 ms: at 1 a peak of 1000 falls to 800, at 2 to 640. The
        // power makes the fall independent of the frame rate.
        const float keep = std::pow(0.8f, in.frameTime);
        for (int c = 0; c < kChannelCount; ++c) {
            PeakLevel& peak = meters->channels[c];
            // Read once, so the level shown and the fall start from the same value even if the
            // callback raises the peak in between.
            const int32_t seen = peak.read();
            m_headers[std::size_t(c)].setLevel(seen);
            peak.lower(seen, int32_t(float(seen) * keep));
        }
    }
}

// The list menu is tried only when the selection menu had nothing to run. The edit menu is tried
// every time.
void PatternEditor::updateMenus(UiInput& in)
{
    if (!m_selectionMenu.runChosen(in))
        m_listMenu.runChosen(in);
    m_editMenu.runChosen(in);
}

// Runs the channel headers: sliders, mute and solo, and dragging a channel to another place. Mute
// and solo changes are only collected in the loop and applied once at the end, because solo
// concerns all channels together.
void PatternEditor::updateHeaders(UiInput& in)
{
    const int savedX = in.mouseX;
    const int savedY = in.mouseY;
    // The headers scroll sideways, so the mouse is converted to their view for the loop and the
    // drag. The saved position must be put back before m_clearToggles, which lies outside that
    // view.
    in.setMouseFromView(m_views.headers);
    FmEngine& e = engine();
    bool toggles = false;
    for (int c = 0; c < kChannelCount; ++c) {
        ChannelHeader& h = m_headers[std::size_t(c)];
        const bool visible = c >= m_scroll.firstVisibleChannel && c < m_scroll.lastVisibleChannel;
        // Headers scrolled out of sight get no input. They are still reached as targets when a
        // slider sets all channels.
        if (!visible)
            continue;
        const unsigned changes = h.update(in);
        if (changes & (ChannelHeader::kMute | ChannelHeader::kSolo))
            toggles = true;
        if (changes & ChannelHeader::kPanelPressed)
            m_headerDrag = c;
        const unsigned sliders =
            changes & (ChannelHeader::kPan | ChannelHeader::kVolume | ChannelHeader::kReverb);
        if (!sliders)
            continue;
        // With Ctrl or Shift held the moved slider sets the same slider of every channel.
        const bool all = in.key(UiKey::Ctrl) || in.key(UiKey::Shift);
        const int first = all ? 0 : c;
        const int last = all ? kChannelCount - 1 : c;
        // Taken only when a slider has moved, and held until the end of this pass of the loop
        // while the engine's channels are written.
        EngineLock guard(e.lock);
        for (int t = first; t <= last; ++t) {
            ChannelHeader& target = m_headers[std::size_t(t)];
            Channel& channel = e.channels[t];
            if (sliders & ChannelHeader::kPan) {
                target.pan.setValue(h.pan.value());
                // Each slider writes two values: the initial one kept with the channel, and the
                // one now in use, so the change is heard without restarting the song. Volume and
                // reverb go through volumeCurve, which means the slider's range must fit that
                // table.
                channel.initialPan = uint8_t(h.pan.value());
                channel.panTarget = float(h.pan.value());
            }
            if (sliders & ChannelHeader::kVolume) {
                target.volume.setValue(h.volume.value());
                channel.initialVolume = uint8_t(h.volume.value());
                channel.volume = volumeCurve[h.volume.value()];
            }
            if (sliders & ChannelHeader::kReverb) {
                target.reverb.setValue(h.reverb.value());
                channel.initialReverb = uint8_t(h.reverb.value());
                channel.reverbSend = volumeCurve[h.reverb.value()];
            }
        }
        // Pan and volume clear this flag; a change of reverb alone leaves it.
        if (sliders & (ChannelHeader::kPan | ChannelHeader::kVolume))
            e.rowStateValid = 0;
        m_shell.setSongModified(true);
    }
    if (m_headerDrag >= 0 && in.leftReleased) {
        // The mouse is still in header coordinates, so scrolling is already accounted for. With
        // channels 150 wide, x = 320 gives channel 2; positions past either end are clamped to the
        // first or last channel.
        const int to = std::clamp(in.mouseX / m_geometry.channelWidth, 0, kChannelCount - 1);
        const int from = m_headerDrag;
        // Cleared before the move, so the drag is over even when the release lies outside the
        // header strip and no channel moves.
        m_headerDrag = -1;
        if (to != from && in.mouseY >= 0 && in.mouseY < kGridTop - kHeaderTop)
            moveChannel(from, to);
    } else if (m_headerDrag >= 0 && !in.leftHeld) {
        // The button is up but no release was seen this frame, so the drag is dropped without
        // moving anything.
        m_headerDrag = -1;
    } else if (m_headerDrag >= 0) {
        in.requestedCursor = CursorKind::Move;
    }
    in.mouseX = savedX;
    in.mouseY = savedY;

    m_clearToggles.update(in);
    if (m_clearToggles.clicked(in)) {
        for (ChannelHeader& h : m_headers) {
            h.setMuted(false);
            h.setSoloed(false);
        }
        toggles = true;
    }
    if (toggles)
        applyMuteSolo();
}

void PatternEditor::updateScrollBars(UiInput& in)
{
    const int rows = patternRows();
    m_verticalBar.update(in);
    // Only while the bar is dragged; at other times the scroll row is set from elsewhere, and the
    // bar must not overrule it. The horizontal bar also acts on changes made without a drag.
    if (m_verticalBar.dragging)
        setScrollRowClamped(scrollRowForBar(m_scroll, rows, m_verticalBar.value()));
    m_horizontalBar.update(in);
    if (m_horizontalBar.dragging || m_horizontalBar.changed())
        setScrollXClamped(float(scrollXForBar(m_geometry, width(), m_horizontalBar.value())),
                          false);
}

void PatternEditor::updateWheel(UiInput& in)
{
    // The wheel counts only below y = 167 and left of the rightmost 215 pixels: in a window 1280
    // wide, x must be under 1065.
    if (in.mouseY <= 167 || in.mouseX >= width() - 215)
        return;
    const int cw = m_geometry.channelWidth;
    if (in.wheelX != 0)
        setScrollXClamped(float(m_scroll.scrollX - in.wheelX * cw), true);
    if (in.wheelY == 0)
        return;
    if (in.key(UiKey::Ctrl)) {
        // Ctrl is tested first, so it zooms even with Shift held or the mouse over the horizontal
        // bar. One notch changes the zoom by 0.1.
        setZoom(zoom() + 0.1f * float(in.wheelY));
    } else if (in.key(UiKey::Shift) || m_horizontalBar.mouseOverTrack(in)) {
        setScrollXClamped(float(m_scroll.scrollX - in.wheelY * cw), true);
    } else if (!playing()) {
        // Rows scroll only while stopped. The lower limit never drops below 0, even when
        // marginRows is smaller than kRowsAboveTop.
        const float lowest = float(std::max(0, m_scroll.marginRows - kRowsAboveTop));
        // One notch up moves two rows: from 30 to 28, unless the limit is higher.
        setScrollRowClamped(std::max(lowest, m_scroll.scrollRow - 2.f * float(in.wheelY)));
    }
}

void PatternEditor::updatePatternList(UiInput& in)
{
    const int savedX = in.mouseX;
    const int savedY = in.mouseY;
    // The panel is drawn in its own view and gets the mouse in that view's coordinates. They are
    // restored before the action is carried out.
    in.setMouse(in.mouseIn(m_rightView));
    const PatternListPanel::Action action = m_list.update(in);
    in.mouseX = savedX;
    in.mouseY = savedY;
    switch (action) {
    case PatternListPanel::kSelect:
        selectPattern(m_list.list.current());
        break;
    case PatternListPanel::kMenu:
        // A right click selects the pattern first, because the menu's entries act on the current
        // pattern and not on the one under the mouse.
        selectPattern(m_list.list.current());
        goToPatternStart();
        m_listMenu.openAt(in, int(in.mouseMain.x), int(in.mouseMain.y));
        break;
    case PatternListPanel::kNone:
        break;
    default:
        sizeButton(action);
        break;
    }
}

// Turns the mouse into cursor, selection and block moves. A left press starts one of two drags,
// m_selecting or m_moving, later frames continue it, and the release ends it. The flags are set in
// different branches of the press, and the release looks at m_moving first.
void PatternEditor::updateGridMouse(UiInput& in)
{
    const bool overGrid =
        in.mouseY > 167 && in.mouseY < height() - 16 && in.mouseX < width() - kRightMargin;
    const sf::Vector2f m = in.mouseIn(m_views.grid);
    const int rows = patternRows();
    // Columns count sub-columns across all channels, four to a channel. Both values are taken
    // before this frame's scrolling, so a drag that scrolls catches up on the next frame.
    int column = m_geometry.columnAt(m.x);
    int row = m_geometry.rowAt(m.y, rows);
    const bool isPlaying = playing();

    if (in.leftPressed && overGrid && !m_verticalBar.dragging) {
        in.keyboardFocus = gridFocus();
        // The first press of a double click puts the cursor on its row, and the view scrolls
        // that row to the cursor's line: the second press at the same spot of the screen means
        // the cell the first one chose, not the one the scroll brought under the mouse.
        const sf::Vector2f at = in.mouseMain;
        if (in.doubleClickTimer > 0 && std::abs(at.x - m_lastPressAt.x) <= 3 &&
            std::abs(at.y - m_lastPressAt.y) <= 3) {
            column = m_lastPressColumn;
            row = m_lastPressRow;
        }
        m_lastPressAt = at;
        m_lastPressColumn = column;
        m_lastPressRow = row;
        // Packs the cell into one number for comparing two presses: row 5 in column 6 is channel
        // 1, sub-column 2, so 5 + 1024 + 512 = 1541. Cells stay distinct for rows below 256.
        const int cell = row + (column / 4) * 1024 + (column % 4) * 256;
        const bool second = cell == m_lastPressCell && in.doubleClickTimer > 0;
        m_lastPressCell = cell;
        // The first press starts the timer. The second one stops it, so a third press counts as a
        // new first one instead of opening the popup again.
        in.doubleClickTimer = second ? 0 : 15;
        if (!m_selection.single() && m_selection.contains(column, row) && !in.key(UiKey::Shift)) {
            // A press inside a block grabs it; the outline follows the mouse until the release.
            m_moving = true;
            // Remembers which cell was grabbed; the outline and dropBlock measure the movement
            // from it. Cursor and selection stay as they are until the drop.
            m_moveColumn = column;
            m_moveRow = row;
        } else if (in.key(UiKey::Shift)) {
            m_selection.extendTo(column, row);
            m_selecting = true;
        } else {
            m_cursor.setColumnIndex(column);
            // While playing, a press changes only the channel and column, since the row belongs to
            // the playback.
            markInputChannel();
            if (!isPlaying)
                setCursorRow(row);
            // Written after the cursor has moved, so the new selection starts at the pressed cell.
            m_selection.setCell(column, row);
            m_selecting = true;
        }
        if (isPlaying)
            followPlayback(in.mouseX);
        placeCursorCell();
        if (second && !isPlaying && m_selection.single())
            openCellPopup();
    }
    if ((m_selecting || m_moving) && in.leftHeld && !in.leftPressed) {
        // Both are 0 away from the edges. The view scrolls each frame for as long as the mouse
        // stays near an edge, even if it does not move.
        const int scrollRows = autoScrollRows(in.mouseY, height());
        const int scrollChannels = autoScrollChannels(in.mouseX, width());
        if (scrollRows != 0)
            setScrollRowClamped(m_scroll.scrollRow + float(scrollRows));
        if (scrollChannels != 0)
            setScrollXClamped(float(m_scroll.scrollX + scrollChannels * m_geometry.channelWidth),
                              true);
        if (m_moving) {
            const SelectionBounds b = selectionBounds();
            // The same sum as in dropBlock, so the outline shows where the block would go. The two
            // must be changed together.
            m_grid.setMoveOutline(true, b.c1 + column - m_moveColumn, b.r1 + row - m_moveRow,
                                  b.c2 - b.c1, b.r2 - b.r1);
            in.requestedCursor = CursorKind::Move;
        } else {
            m_selection.extendTo(column, row);
            placeCursorCell();
        }
    }
    if (in.leftReleased && m_moving) {
        dropBlock(column, row, in.mouseX);
    } else if (in.leftReleased && m_selecting) {
        m_selecting = false;
        if (isPlaying)
            followPlayback(in.mouseX);
        else if (m_selection.single())
            setCursorRow(m_cursor.row);
    } else if (m_moving && !in.leftHeld) {
        // The button is up without a release seen this frame: the block stays where it was and the
        // outline disappears.
        m_moving = false;
        m_grid.setMoveOutline(false);
    }
    if (in.rightPressed && overGrid && !isPlaying) {
        // A right click inside the selection keeps it, so that the menu acts on the whole block.
        // Outside, the cursor moves to the clicked cell first.
        if (!m_selection.contains(column, row)) {
            m_cursor.setColumnIndex(column);
            markInputChannel();
            setCursorRow(row);
        }
        m_selectionMenu.openAt(in, in.mouseX, in.mouseY);
    }
}

// --- Keys ------------------------------------------------------------------------------------

void PatternEditor::extendSelection(int columns, int rows)
{
    const int rowsInPattern = patternRows();
    // The moving corner is the cell opposite the anchor.
    int cornerColumn = m_selection.width > 0 ? m_selection.column + m_selection.width - 1
                                             : m_selection.column + m_selection.width + 1;
    // The size is signed and counts the anchor's own row: row 10 with height 3 has its corner at
    // 12, with height -3 at 8.
    int cornerRow = m_selection.height > 0 ? m_selection.row + m_selection.height - 1
                                           : m_selection.row + m_selection.height + 1;
    cornerColumn = std::clamp(cornerColumn + columns, 0, kSubColumnCount - 1);
    cornerRow = std::clamp(cornerRow + rows, 0, rowsInPattern - 1);
    m_selection.extendTo(cornerColumn, cornerRow);
    const int cornerChannel = cornerColumn / 4;
    const int cw = m_geometry.channelWidth;
    // The view follows by one channel when the corner leaves it on the side it is moving to;
    // moving back inside does not scroll.
    if (columns < 0 && cornerChannel < m_scroll.firstVisibleChannel)
        setScrollXClamped(float(m_scroll.scrollX - cw), true);
    else if (columns > 0 &&
             cornerChannel * cw + cw > width() - 270 + m_scroll.firstVisibleChannel * cw)
        setScrollXClamped(float(m_scroll.scrollX + cw), true);
    if (rows != 0) {
        // With scrollRow 40 and marginRows 12, rows 28 to 52 count as visible, so a corner on 53
        // scrolls by the number of rows moved.
        const float top = m_scroll.scrollRow - float(m_scroll.marginRows);
        const float bottom = m_scroll.scrollRow + float(m_scroll.marginRows);
        if (float(cornerRow) < top || float(cornerRow) > bottom)
            setScrollRowClamped(m_scroll.scrollRow + float(rows));
    }
    placeCursorCell();
}

void PatternEditor::moveKey(int key, bool shift)
{
    // Up, Down and the page keys need the grid to have the keyboard. Left, Right and Tab work
    // without it.
    const bool rowKeys = gridHasKeyboard();
    switch (key) {
    case sf::Keyboard::Left:
    case sf::Keyboard::Right: {
        const int step = key == sf::Keyboard::Left ? -1 : 1;
        if (shift)
            extendSelection(step, 0);
        else
            setCursorColumnIndex(m_cursor.columnIndex() + step);
        break;
    }
    case sf::Keyboard::Up:
    case sf::Keyboard::Down:
        if (rowKeys) {
            const int step = key == sf::Keyboard::Up ? -1 : 1;
            if (shift)
                extendSelection(0, step);
            else
                setCursorRow(m_cursor.row + step);
        }
        break;
    case sf::Keyboard::PageUp:
    case sf::Keyboard::PageDown:
        if (rowKeys) {
            const int step = key == sf::Keyboard::PageUp ? -m_scroll.pageRows : m_scroll.pageRows;
            if (shift) {
                extendSelection(0, step);
                // The view moves a whole page along with the corner, where a single step scrolls
                // only at the edge.
                setScrollRowClamped(m_scroll.scrollRow + float(step));
            } else {
                setCursorRow(m_cursor.row + step);
            }
        }
        break;
    case sf::Keyboard::Tab:
        // Four columns are one channel, so Tab keeps the sub-column: column 6 goes to 10, and with
        // Shift to 2.
        setCursorColumnIndex(m_cursor.columnIndex() + (shift ? -4 : 4));
        break;
    default:
        break;
    }
}

// Offers a key press to the pattern list, then to the edit commands, then to the cursor keys, and
// the first to take it ends the chain. While playing, all three are passed over. Note keys are
// handled separately at the end, for each event, including those that are not key presses.
void PatternEditor::handleEvent(const ScreenEvent& event)
{
    bool wroteNoteOff = false;
    if (event.type == ScreenEvent::Type::KeyPressed && !playing() && !patternListKey(event)) {
        // "=" in a note column is the note-off key even when the key map also gives it a note:
        // one stroke writes one thing, or the note would land on the note-off at once.
        wroteNoteOff =
            event.key == sf::Keyboard::Equal && !event.control && m_cursor.column == kNoteColumn;
        // By now an edit command may have moved the cursor, which is why the note-off test above
        // comes before it.
        if (!editKey(event))
            moveKey(event.key, event.shift);
    }
    // Every decision on a key reads the modifiers the event itself carries: Shift and the letter
    // may come in one event (remote desktops, scripted input), before the frame's own sample of
    // the keyboard shows Shift down. A note key with Shift is a command (Shift+E transposes).
    m_shell.handleNoteKeys(event, allowNotes() && !event.shift && !wroteNoteOff);
}

} // namespace quorvel
