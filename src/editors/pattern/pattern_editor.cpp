// Sections: construction and layout; the shell's calls; drawing. The per-frame input is in
// pattern_editor_input.cpp, the editing in pattern_editor_editing.cpp.
#include "editors/pattern/pattern_editor.h"

#include "editors/pattern/pattern_ops.h"
#include "engine/conversions.h"
#include "engine/fm_engine.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "gui/draw_batch.h"
#include "gui/resources.h"
#include "gui/ui_input.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace quorvel {
namespace {

constexpr char32_t kCloseIcon = 0xE5CD;
constexpr int kRightEdge = 1280; // the side panel's view ends at this x

// Handed to patternGeometry as a callback, so that the row metrics come from the interface font's
// own spacing at whatever character size the zoom leads to.
float regularLineSpacing(unsigned size)
{
    return uiResources().interfaceFont.getLineSpacing(size);
}

} // namespace

// --- Construction and layout -----------------------------------------------------------------

PatternEditor::PatternEditor(ScreenShell& shell)
    : ScreenBase(shell, Colour::patternbg), m_verticalBar(0, 255, 0, kGridTop, 100, false, false),
      m_horizontalBar(0, 255, 0, 0, 100, false, true), m_clearToggles(0, 89, -1, 0, kCloseIcon, 16),
      m_editMenu([this] { undo(); }, [this] { redo(); },
                 {{"Search", [this] { openSearch(false); }},
                  {"Zoom +", [this] { setZoom(zoom() + 0.2f); }},
                  {"Zoom -", [this] { setZoom(zoom() - 0.2f); }}})
{
    buildMenus();
    m_popups = std::make_unique<PatternPopups>(
        shell.popup(), [this](const PopupCommand& command) { runPopupCommand(command); });
    shell.addPopupOwner(*m_popups);
    // Zoom comes before the resize: relayout and the horizontal scroll limit both read m_geometry,
    // which setZoom fills in.
    setZoom(1.0f);
    resize(width(), height());
}

void PatternEditor::resize(int w, int h)
{
    ScreenBase::resize(w, h);
    // The view's right end stays at x 1280 for every window width, so the panel keeps its fixed
    // coordinates. A window 1600 wide gives a view from -320 to 1280.
    m_rightView.reset(sf::FloatRect(float(kRightEdge - w), 0, float(w), float(h)));
    m_verticalBar.place(w - kRightMargin, kGridTop);
    m_verticalBar.setLength(h - kGridTop);
    m_horizontalBar.place(0, h - 16);
    m_horizontalBar.setLength(w - kRightMargin);
    // The size controls follow the side panel's instrument list, which grows with the height.
    const int listRows = std::max(3, h / 17 - 29);
    // With a height of 720 the list has 720 / 17 - 29 = 13 rows and the controls go to 375 + 221 =
    // 596. Below a height of 561 the minimum of 3 rows holds them at 426.
    m_list.placeSizeControls(375 + listRows * 17);
    relayout();
    setScrollXClamped(float(m_scroll.scrollX), true);
}

void PatternEditor::setZoom(float zoom)
{
    const int tenths = zoomTenthsFor(zoom);
    m_geometry = patternGeometry(tenths, regularLineSpacing);
    m_grid.setGeometry(m_geometry);
    for (int c = 0; c < kChannelCount; ++c)
        m_headers[std::size_t(c)].place(c, m_geometry.channelWidth);
    relayout();
    // The horizontal scroll is a pixel offset, and its limit changed with the channel width, so
    // the old offset is clamped again and the bar moved to match.
    setScrollXClamped(float(m_scroll.scrollX), true);
}

void PatternEditor::setRowHighlight(int rows)
{
    // Zero or a negative setting becomes 1, so the grid gets an interval of at least one row.
    m_highlight = std::max(1, rows);
    rebuildGrid();
}

int PatternEditor::currentPattern() const
{
    return int(engine().pattern.load());
}

int PatternEditor::patternRows() const
{
    const FmEngine& e = engine();
    const uint32_t p = e.pattern.load();
    // Without a valid pattern the answer is 1, not 0, so that "rows - 1" in relayout remains a
    // valid row index.
    return p < e.patternCount ? int(e.patternRows[p]) : 1;
}

const PatternCell* PatternEditor::patternCells() const
{
    const FmEngine& e = engine();
    const uint32_t p = e.pattern.load();
    // Null under the same condition that makes patternRows answer 1; the text refreshes test for
    // it and then leave the grid's text as it is.
    return p < e.patternCount ? e.patternData[p].data() : nullptr;
}

bool PatternEditor::playing() const
{
    return engine().playing.load() != 0;
}

bool PatternEditor::gridHasKeyboard() const
{
    const void* focus = m_shell.input().keyboardFocus;
    // No focus at all counts as the grid's, so the pattern takes the keys unless another control
    // has claimed them.
    return focus == nullptr || focus == gridFocus();
}

bool PatternEditor::allowNotes() const
{
    const UiInput& in = m_shell.input();
    // Outside the note column the same keys type digits and effect letters, so notes are refused
    // there, except while the instrument list has the focus; then the cursor's column doesn't
    // matter.
    return m_cursor.column == kNoteColumn || in.keyboardFocus == &m_shell.instrumentList();
}

// Recomputes whatever depends on the window size, the zoom or the pattern's length. Those three
// must be up to date before the call; the channel texts are not refreshed here.
void PatternEditor::relayout()
{
    const int h = height();
    const int rows = patternRows();
    m_scroll.pageRows = pageRowsFor(h, m_geometry.rowHeight);
    m_scroll.marginRows = marginRowsFor(h, m_geometry.rowHeight);
    const int visible = h - kGridTop;
    m_verticalBar.setThumb(m_geometry.rowHeight * (rows + kRowsAboveTop) + visible / 2, visible);
    m_horizontalBar.setThumb(kChannelCount * m_geometry.channelWidth, width() - kRightMargin);
    m_list.size.setValue(rows);
    // A cursor below the end of a shorter pattern takes the engine's row, held to the last row.
    // With the cursor at 60 and 32 rows now, engine row 10 gives 10, and engine row 40 gives 31.
    if (m_cursor.row >= rows)
        m_cursor.row = std::min(int(engine().row.load()), rows - 1);
    setScrollRowClamped(m_scroll.scrollRow);
    rebuildGrid();
    placeCursorCell();
}

void PatternEditor::rebuildGrid()
{
    m_grid.rebuildGrid(patternRows(), m_highlight);
}

void PatternEditor::refreshChannelText(int channel)
{
    if (const PatternCell* cells = patternCells())
        m_grid.refreshChannelText(cells, patternRows(), channel);
}

void PatternEditor::refreshAllChannels()
{
    if (const PatternCell* cells = patternCells())
        m_grid.refreshAllChannels(cells, patternRows());
}

// Runs on every draw and rebuilds only when the pattern's index or its length differs from what
// was last shown. Edited cells change neither, so an edit has to refresh its channel text itself.
// Setting m_shownPattern to -1 forces the rebuild.
void PatternEditor::syncShownPattern()
{
    const int p = currentPattern();
    const int rows = patternRows();
    if (p == m_shownPattern && rows == m_shownRows)
        return;
    m_shownPattern = p;
    m_shownRows = rows;
    m_list.setPatternCount(int(engine().patternCount));
    m_list.selectPattern(p);
    refreshAllChannels();
    m_grid.refreshRowNumbers(rows);
    relayout();
}

void PatternEditor::setScrollRowClamped(float row)
{
    setScrollRow(m_scroll, patternRows(), row);
    // The views are derived from the scroll state, so every change of it has to be followed by
    // this call or drawing would use the old position.
    updateViews();
}

void PatternEditor::setScrollXClamped(float x, bool updateBar)
{
    setScrollX(m_scroll, m_geometry, width(), x);
    if (updateBar) {
        // The bar runs from 0 to 255: a scroll of 500 out of 1000 gives 127.5. The bound is 0 when
        // there is nothing to scroll, and the test avoids dividing by it.
        const int bound = maxScrollX(m_geometry, width());
        m_horizontalBar.setValue(bound > 0 ? float(m_scroll.scrollX) / float(bound) * 255.f : 0);
    }
    updateViews();
}

void PatternEditor::updateViews()
{
    m_views = patternViews(m_scroll, m_geometry, width(), height());
}

void PatternEditor::placeCursorCell()
{
    m_grid.setSelection(m_selection);
    m_grid.setCurrentRow(m_cursor.row);
}

void PatternEditor::markInputChannel()
{
    ChannelHeader& h = m_headers[std::size_t(m_cursor.channel)];
    // A cursor moving among marked channels keeps all the marks; moving to an unmarked one makes
    // it the only one. With 2, 3 and 4 marked, going to 3 changes nothing, while going to 7 leaves
    // just 7.
    if (h.recording())
        return;
    for (ChannelHeader& other : m_headers)
        other.setRecording(false);
    h.setRecording(true);
}

void PatternEditor::setCursorRow(int row)
{
    FmEngine& e = engine();
    // While playing, the new position's row state is applied: stale states are made first,
    // outside the lock the audio thread waits for.
    if (playing())
        refreshRowStates(e);
    {
        EngineLock guard(e.lock);
        if (e.patternCount > 0)
            setPosition(e, e.pattern.load(), row,
                        playing() ? PositionMode::Silence : PositionMode::KeepNotes);
    }
    // Read back from the engine instead of using the argument, because the position may have been
    // clamped, or not set at all in a song without patterns.
    m_cursor.row = int(e.row.load());
    m_selection.setCell(m_cursor.columnIndex(), m_cursor.row);
    setScrollRowClamped(float(m_cursor.row));
    placeCursorCell();
}

void PatternEditor::setCursorColumnIndex(int index)
{
    m_cursor.setColumnIndex(index);
    m_selection.setCell(m_cursor.columnIndex(), m_cursor.row);
    markInputChannel();
    // Half the number of whole channels that fit in the grid. At width 1280 and 100 per channel
    // that is 1033 / 100 / 2 = 5, so channel 12 scrolls to 700. The first channels give a negative
    // offset, which the clamp takes care of.
    const int half = (width() - 247) / m_geometry.channelWidth / 2;
    setScrollXClamped(float((m_cursor.channel - half) * m_geometry.channelWidth), true);
    placeCursorCell();
}

void PatternEditor::followPlayback(int mouseX)
{
    m_selecting = false;
    const int row = int(engine().row.load());
    setScrollRowClamped(float(row));
    m_grid.setCurrentRow(row);
    // The mouse near either side of the grid scrolls by one channel width per call, so the view
    // can be moved sideways while the rows follow playback.
    if (mouseX >= width() - 333)
        setScrollXClamped(float(m_scroll.scrollX + m_geometry.channelWidth), true);
    else if (mouseX < 132)
        setScrollXClamped(float(m_scroll.scrollX - m_geometry.channelWidth), true);
}

void PatternEditor::selectPattern(int index)
{
    FmEngine& e = engine();
    if (e.patternCount == 0)
        return;
    // Remembered before playback is stopped, since it also chooses the row: a pattern picked
    // during playback opens at row 0, otherwise the cursor's row is kept.
    const bool wasPlaying = playing();
    const uint32_t p = uint32_t(std::clamp(index, 0, int(e.patternCount) - 1));
    if (wasPlaying)
        m_shell.stopPlayback();
    {
        EngineLock guard(e.lock);
        setPosition(e, p, wasPlaying ? 0 : m_cursor.row, PositionMode::KeepNotes);
    }
    syncShownPattern();
    m_cursor.row = int(e.row.load());
    m_selection.setCell(m_cursor.columnIndex(), m_cursor.row);
    setScrollRowClamped(float(m_cursor.row));
    placeCursorCell();
}

void PatternEditor::moveChannel(int from, int to)
{
    FmEngine& e = engine();
    EditContext context = editContext();
    moveChannelColumn(context, from, to);
    // All headers and all columns are read again, not just the two channels named.
    for (int c = 0; c < kChannelCount; ++c)
        m_headers[std::size_t(c)].loadFrom(e.channels[c]);
    refreshAllChannels();
    m_shell.setSongModified(true);
}

// --- The shell's calls -----------------------------------------------------------------------

void PatternEditor::activate()
{
    FmEngine& e = engine();
    for (int c = 0; c < kChannelCount; ++c) {
        m_headers[std::size_t(c)].loadFrom(e.channels[c]);
        m_headers[std::size_t(c)].clearLevel();
    }
    m_list.setPatternCount(int(e.patternCount));
    // No pattern has index -1, so the sync below does its full rebuild even when the same pattern
    // was shown before.
    m_shownPattern = -1;
    syncShownPattern();
}

std::array<bool, kChannelCount> PatternEditor::mutedByToggles() const
{
    bool anySolo = false;
    for (const ChannelHeader& h : m_headers)
        anySolo = anySolo || h.soloed();
    std::array<bool, kChannelCount> muted{};
    for (int c = 0; c < kChannelCount; ++c) {
        const ChannelHeader& h = m_headers[std::size_t(c)];
        // One solo anywhere makes the M toggles irrelevant. With M on channel 1 and S on channel
        // 4, all but 4 are muted; with that S off again, only 1 is.
        muted[std::size_t(c)] = anySolo ? !h.soloed() : h.muted();
    }
    return muted;
}

void PatternEditor::applyMuteSolo()
{
    // Worked out before the lock is taken, so the audio thread waits only for the flags to be
    // copied.
    const std::array<bool, kChannelCount> muted = mutedByToggles();
    FmEngine& e = engine();
    EngineLock guard(e.lock);
    for (int c = 0; c < kChannelCount; ++c)
        e.channels[c].muted = muted[std::size_t(c)];
}

// Changes the header toggles only; the engine's channels follow when applyMuteSolo is called.
// Turning M on clears S and the reverse in setSolo, while turning either off leaves the other
// alone.
void PatternEditor::setMute(int channel, bool on)
{
    if (channel < 0 || channel >= kChannelCount)
        return;
    m_headers[std::size_t(channel)].setMuted(on);
    if (on)
        m_headers[std::size_t(channel)].setSoloed(false);
}

void PatternEditor::setSolo(int channel, bool on)
{
    if (channel < 0 || channel >= kChannelCount)
        return;
    m_headers[std::size_t(channel)].setSoloed(on);
    if (on)
        m_headers[std::size_t(channel)].setMuted(false);
}

void PatternEditor::goToPatternStart()
{
    FmEngine& e = engine();
    if (playing())
        refreshRowStates(e);
    {
        EngineLock guard(e.lock);
        if (e.patternCount == 0)
            return;
        // Unlike setCursorRow, this keeps the notes sounding even during playback.
        setPosition(e, e.pattern.load(), 0, PositionMode::KeepNotes);
    }
    m_cursor.row = 0;
    m_selection.setCell(m_cursor.columnIndex(), 0);
    setScrollRowClamped(0);
    placeCursorCell();
}

void PatternEditor::refreshSong()
{
    for (ChannelHeader& h : m_headers) {
        h.setMuted(false);
        h.setSoloed(false);
    }
    applyMuteSolo();
    resetPatternHistories(m_histories, engine());
    // A block still being moved belongs to the previous song, so the move is dropped together with
    // its outline.
    m_moving = false;
    m_grid.setMoveOutline(false);
    m_cursor.row = int(engine().row.load());
    m_scroll.scrollRow = 0;
    m_selection.setCell(m_cursor.columnIndex(), m_cursor.row);
    m_selecting = false;
    m_shownPattern = -1;
    markInputChannel();
    activate();
    relayout();
    setScrollRowClamped(0);
    m_list.selectPattern(currentPattern());
}

bool PatternEditor::recordMarked(int channel) const
{
    // A channel outside the range, such as the -1 of chooseInputChannel, reads as unmarked, and
    // setRecordMarked ignores it.
    return channel >= 0 && channel < kChannelCount && m_headers[std::size_t(channel)].recording();
}

void PatternEditor::setRecordMarked(int channel, bool on)
{
    if (channel >= 0 && channel < kChannelCount)
        m_headers[std::size_t(channel)].setRecording(on);
}

void PatternEditor::placeCursor(int pattern, int row, int channel)
{
    // Set first because selectPattern passes this row to the engine when stopped. If playback was
    // running, selectPattern goes to row 0 instead, and setCursorRow then brings the position to
    // the wanted row.
    m_cursor.row = row;
    selectPattern(pattern);
    setCursorRow(row);
    // Four sub-columns per channel, the note first: channel 3 starts at index 12.
    setCursorColumnIndex(channel * 4);
}

// --- Drawing ---------------------------------------------------------------------------------

void PatternEditor::draw()
{
    FmEngine& e = engine();
    const bool isPlaying = playing();
    const int row = int(e.row.load());
    // On the frame where playback starts or stops, the cursor jumps to the engine's row and the
    // selection shrinks to it. On a stop this also removes the fractional scroll, so the grid
    // rests on a whole row.
    if (isPlaying != m_wasPlaying) {
        m_wasPlaying = isPlaying;
        m_cursor.row = row;
        m_selection.setCell(m_cursor.columnIndex(), row);
        setScrollRowClamped(float(row));
        placeCursorCell();
    }
    syncShownPattern();
    if (isPlaying) {
        // The fraction of the playing row already heard, so the grid glides instead of jumping a
        // row at a time.
        // The audio thread moves the row clock while it renders: it is read under a lock that is
        // tried, not waited for, and a busy frame keeps the previous fraction.
        if (std::unique_lock<std::mutex> guard(e.lock, std::try_to_lock); guard.owns_lock()) {
            const double rowSamples = rowLengthSamples(e);
            // 1500 samples into a row of 6000 give 0.25, so row 12 is scrolled to 12.25. A row
            // length of zero gives 0 instead of a division by it.
            m_rowFraction = rowSamples > 0
                                ? std::clamp(float(double(e.samplesInRow) / rowSamples), 0.f, 1.f)
                                : 0.f;
        }
        setScrollRowClamped(float(row) + m_rowFraction);
        m_cursor.row = row;
        m_selection.setCell(m_cursor.columnIndex(), row);
        placeCursorCell();
    }
    // While the bar is dragged its value comes from the mouse, and writing the scroll position
    // back would work against the drag.
    if (!m_verticalBar.dragging)
        m_verticalBar.setValue(verticalBarValue(m_scroll, patternRows()));

    DrawBatch& batch = m_shell.batch();
    batch.reset();
    const UiInput& in = m_shell.input();
    batch.addQuad(0, 32, float(in.logicalWidth), float(in.logicalHeight) - 32,
                  theme()[backgroundColour()]);
    m_shell.flushBatch();

    // The headers over the background the screen's quad gave them, so that they are one area
    // the batch copies from frame to frame while only their meters, drawn after, move.
    batch.reset();
    const sf::Vector2f headersSize = m_views.headers.getSize();
    // An SFML view stores its centre and size, so the corner is the centre less half the size.
    const sf::Vector2f headersCorner = m_views.headers.getCenter() - headersSize / 2.f;
    batch.addQuad(headersCorner.x, headersCorner.y, headersSize.x, headersSize.y,
                  theme()[backgroundColour()]);
    for (int c = m_scroll.firstVisibleChannel; c < m_scroll.lastVisibleChannel; ++c)
        m_headers[std::size_t(c)].draw(batch);
    m_shell.flushBatchIn(m_views.headers);
    batch.reset();
    for (int c = m_scroll.firstVisibleChannel; c < m_scroll.lastVisibleChannel; ++c)
        m_headers[std::size_t(c)].drawMeter(batch);
    m_shell.flushBatchIn(m_views.headers);

    // Each part is flushed into its own view before the batch is reset for the next, as the views
    // scroll differently. The scroll bars and the toggle button come last, over the grid.
    batch.reset();
    m_grid.drawGrid(batch, m_scroll.firstVisibleChannel, m_scroll.lastVisibleChannel);
    m_shell.flushBatchIn(m_views.grid);

    batch.reset();
    m_grid.drawRowNumbers(batch);
    m_shell.flushBatchIn(m_views.rowNumbers);

    batch.reset();
    batch.addScrollBar(m_verticalBar);
    batch.addScrollBar(m_horizontalBar);
    batch.addButton(m_clearToggles);
    m_shell.flushBatch();
}

void PatternEditor::drawSidePanelPart()
{
    DrawBatch& batch = m_shell.batch();
    batch.reset();
    m_list.draw(batch);
    m_shell.flushBatchIn(m_rightView);
}

} // namespace quorvel
