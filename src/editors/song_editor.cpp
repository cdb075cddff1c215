// Sections: construction and layout; the shell's calls; drawing; per-frame input; keys.
#include "editors/song_editor.h"

#include "devices/audio_meters.h"
#include "editors/pattern/pattern_ops.h"
#include "engine/conversions.h"
#include "engine/fm_engine.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "engine/tables.h"
#include "gui/draw_batch.h"
#include "gui/resources.h"
#include "gui/ui_input.h"

#include <SFML/Window/Keyboard.hpp>

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

constexpr char32_t kCloseIcon = 0xE5CD;
constexpr int kRightEdge = 1280; // the side panel's view ends at this x

float regularLineSpacing(unsigned size)
{
    return uiResources().interfaceFont.getLineSpacing(size);
}

} // namespace

// --- Construction and layout -----------------------------------------------------------------

SongEditor::SongEditor(ScreenShell& shell)
    : ScreenBase(shell, Colour::patternbg), m_verticalBar(0, 255, 0, kGridTop, 100, false, false),
      m_horizontalBar(0, 255, 0, 0, 100, false, true), m_clearToggles(0, 89, -1, 0, kCloseIcon, 16),
      m_editMenu({"Search", "Zoom +", "Zoom -"})
{
    for (const char* item : {"Copy", "Paste", "Cut", "Transpose...", "Instrument...", "Volume...",
                             "Effects...", "Insert rows...", "Remove rows..."})
        m_selectionMenu.addItem(item);
    for (const char* item : {"Insert", "Remove", "Copy", "Paste", "Cut"})
        m_listMenu.addItem(item);
    m_popups = std::make_unique<PatternPopups>(
        shell.popup(), [this](const PopupCommand& command) { runPopupCommand(command); });
    shell.addPopupOwner(*m_popups);
    // The zoom comes first because it sets m_geometry, which the layout in resize() then works
    // with.
    setZoom(1.0f);
    resize(width(), height());
}

void SongEditor::resize(int w, int h)
{
    ScreenBase::resize(w, h);
    // The view is as wide as the window but ends at x 1280, so what is drawn in it keeps its
    // coordinates and sticks to the right edge. At a width of 1600 it starts at -320, and x 1280
    // lands on pixel 1600.
    m_rightView.reset(sf::FloatRect(float(kRightEdge - w), 0, float(w), float(h)));
    m_verticalBar.place(w - kRightMargin, kGridTop);
    m_verticalBar.setLength(h - kGridTop);
    m_horizontalBar.place(0, h - 16);
    m_horizontalBar.setLength(w - kRightMargin);
    // The size controls follow the side panel's instrument list, which grows with the height.
    const int listRows = std::max(3, h / 17 - 29);
    // A height of 720 gives 720 / 17 - 29 = 13 rows and puts the controls at 375 + 221 = 596. A
    // height of 500 would give 0 rows, so the minimum of 3 applies and they stand at 426.
    m_list.placeSizeControls(375 + listRows * 17);
    relayout();
    setScrollXClamped(float(m_scroll.scrollX), true);
}

// The order matters: the headers and relayout() read the new m_geometry, and the horizontal
// scroll, still measured in the old channel width, is clamped again at the end.
void SongEditor::setZoom(float zoom)
{
    const int tenths = zoomTenthsFor(zoom);
    m_geometry = patternGeometry(tenths, regularLineSpacing);
    m_grid.setGeometry(m_geometry);
    for (int c = 0; c < kChannelCount; ++c)
        m_headers[std::size_t(c)].place(c, m_geometry.channelWidth);
    relayout();
    setScrollXClamped(float(m_scroll.scrollX), true);
}

void SongEditor::setRowHighlight(int rows)
{
    m_highlight = std::max(1, rows);
    rebuildGrid();
}

int SongEditor::currentPattern() const
{
    return int(engine().pattern.load());
}

// The pattern number is loaded once, so the bounds test and the index use the same value even if
// playback moves on in between. The answer of 1 for a number outside the song keeps `rows - 1` at
// 0 or more where callers use it as the upper end of a clamp.
int SongEditor::patternRows() const
{
    const FmEngine& e = engine();
    const uint32_t p = e.pattern.load();
    return p < e.patternCount ? int(e.patternRows[p]) : 1;
}

// Null when the current number is not a pattern of the song; the two refresh methods then leave
// the grid's text alone.
const PatternCell* SongEditor::patternCells() const
{
    const FmEngine& e = engine();
    const uint32_t p = e.pattern.load();
    return p < e.patternCount ? e.patternData[p].data() : nullptr;
}

bool SongEditor::playing() const
{
    return engine().playing.load() != 0;
}

// No focus at all counts as the grid's, so the row keys work before anything has been clicked.
bool SongEditor::gridHasKeyboard() const
{
    const void* focus = m_shell.input().keyboardFocus;
    return focus == nullptr || focus == gridFocus();
}

bool SongEditor::allowNotes() const
{
    const UiInput& in = m_shell.input();
    return !in.key(UiKey::Shift) &&
           (m_cursor.column == kNoteColumn || in.keyboardFocus == &m_shell.instrumentList());
}

// Brings everything that depends on the window size, the zoom or the pattern length back into
// line. The page and margin rows are set before the scroll row is clamped, and the cursor is
// brought inside the pattern before placeCursorCell() hands it to the grid.
void SongEditor::relayout()
{
    const int h = height();
    const int rows = patternRows();
    m_scroll.pageRows = pageRowsFor(h, m_geometry.rowHeight);
    m_scroll.marginRows = marginRowsFor(h, m_geometry.rowHeight);
    const int visible = h - kGridTop;
    m_verticalBar.setThumb(m_geometry.rowHeight * (rows + kRowsAboveTop) + visible / 2, visible);
    m_horizontalBar.setThumb(kChannelCount * m_geometry.channelWidth, width() - kRightMargin);
    m_list.size.setValue(rows);
    // A shorter pattern can leave the cursor below its last row. In a pattern of 64 rows the
    // cursor takes the engine's row if that is 63 or less, and 63 otherwise.
    if (m_cursor.row >= rows)
        m_cursor.row = std::min(int(engine().row.load()), rows - 1);
    setScrollRowClamped(m_scroll.scrollRow);
    rebuildGrid();
    placeCursorCell();
}

void SongEditor::rebuildGrid()
{
    m_grid.rebuildGrid(patternRows(), m_highlight);
}

void SongEditor::refreshChannelText(int channel)
{
    if (const PatternCell* cells = patternCells())
        m_grid.refreshChannelText(cells, patternRows(), channel);
}

void SongEditor::refreshAllChannels()
{
    if (const PatternCell* cells = patternCells())
        m_grid.refreshAllChannels(cells, patternRows());
}

// draw() calls this each frame, so it does its work only when the pattern number or its length
// differs from what was last shown. An edit that changes neither has to refresh the channel text
// itself, as moveChannel() does.
void SongEditor::syncShownPattern()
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

void SongEditor::setScrollRowClamped(float row)
{
    setScrollRow(m_scroll, patternRows(), row);
    updateViews();
}

// The bar runs from 0 to 255: with a largest scroll of 1000, a scroll of 250 sets it to 63.75.
// When nothing can scroll, the bound is 0 and the bar goes to 0 without a division.
// updateScrollBars() passes false because there the bar is the source, and writing back to it
// would disturb the drag.
void SongEditor::setScrollXClamped(float x, bool updateBar)
{
    setScrollX(m_scroll, m_geometry, width(), x);
    if (updateBar) {
        const int bound = maxScrollX(m_geometry, width());
        m_horizontalBar.setValue(bound > 0 ? float(m_scroll.scrollX) / float(bound) * 255.f : 0);
    }
    updateViews();
}

void SongEditor::updateViews()
{
    m_views = patternViews(m_scroll, m_geometry, width(), height());
}

// The grid keeps its own copy of the selection and the row, so this has to follow a change of
// m_selection or m_cursor for it to show.
void SongEditor::placeCursorCell()
{
    m_grid.setSelection(m_selection);
    m_grid.setCurrentRow(m_cursor.row);
}

// Moves the record mark to the cursor's channel and clears the others. If that channel is already
// marked nothing changes, so several channels marked through setRecordMarked() stay marked while
// the cursor moves among them.
void SongEditor::markInputChannel()
{
    ChannelHeader& h = m_headers[std::size_t(m_cursor.channel)];
    if (h.recording())
        return;
    for (ChannelHeader& other : m_headers)
        other.setRecording(false);
    h.setRecording(true);
}

// The engine owns the position: the wanted row is passed to setPosition() under the lock and the
// cursor takes whatever row the engine then reports. Callers therefore need not limit the row
// themselves; the Up key in row 0 asks for -1.
void SongEditor::setCursorRow(int row)
{
    FmEngine& e = engine();
    {
        EngineLock guard(e.lock);
        if (e.patternCount > 0)
            setPosition(e, e.pattern.load(), row, playing() ? 2 : 0);
    }
    m_cursor.row = int(e.row.load());
    m_selection.setCell(m_cursor.columnIndex(), m_cursor.row);
    setScrollRowClamped(float(m_cursor.row));
    placeCursorCell();
}

// Scrolls so that the cursor's channel sits near the middle. With a width of 1280 and channels 150
// wide, (1280 - 247) / 150 / 2 gives 3, so channel 8 scrolls to (8 - 3) * 150 = 750. For the first
// channels the result is negative and is left to setScrollXClamped().
void SongEditor::setCursorColumnIndex(int index)
{
    m_cursor.setColumnIndex(index);
    m_selection.setCell(m_cursor.columnIndex(), m_cursor.row);
    markInputChannel();
    const int half = (width() - 247) / m_geometry.channelWidth / 2;
    setScrollXClamped(float((m_cursor.channel - half) * m_geometry.channelWidth), true);
    placeCursorCell();
}

// Answers a click or the end of a selection during playback: the view returns to the playing row,
// and a mouse near a side edge moves it one channel that way. At a width of 1280, x from 947 up
// scrolls right and x below 132 scrolls left.
void SongEditor::followPlayback(int mouseX)
{
    m_selecting = false;
    const int row = int(engine().row.load());
    setScrollRowClamped(float(row));
    m_grid.setCurrentRow(row);
    if (mouseX >= width() - 333)
        setScrollXClamped(float(m_scroll.scrollX + m_geometry.channelWidth), true);
    else if (mouseX < 132)
        setScrollXClamped(float(m_scroll.scrollX - m_geometry.channelWidth), true);
}

void SongEditor::selectPattern(int index)
{
    FmEngine& e = engine();
    if (e.patternCount == 0)
        return;
    // Read before stopPlayback(), because the answer also decides the new row: a pattern chosen
    // during playback opens at row 0, one chosen at rest keeps the cursor's row.
    const bool wasPlaying = playing();
    const uint32_t p = uint32_t(std::clamp(index, 0, int(e.patternCount) - 1));
    if (wasPlaying)
        m_shell.stopPlayback();
    {
        EngineLock guard(e.lock);
        setPosition(e, p, wasPlaying ? 0 : m_cursor.row, 0);
    }
    // The new pattern's length has to be laid out first, as the scroll below is clamped to it.
    syncShownPattern();
    m_cursor.row = int(e.row.load());
    m_selection.setCell(m_cursor.columnIndex(), m_cursor.row);
    setScrollRowClamped(float(m_cursor.row));
    placeCursorCell();
}

void SongEditor::moveChannel(int from, int to)
{
    FmEngine& e = engine();
    EditContext context = editContext();
    moveChannelColumn(context, from, to);
    // The headers are read again from the engine, so the sliders show the channels in their new
    // order.
    for (int c = 0; c < kChannelCount; ++c)
        m_headers[std::size_t(c)].loadFrom(e.channels[c]);
    refreshAllChannels();
    m_shell.setSongModified(true);
}

// --- The shell's calls -----------------------------------------------------------------------

void SongEditor::activate()
{
    FmEngine& e = engine();
    for (int c = 0; c < kChannelCount; ++c) {
        m_headers[std::size_t(c)].loadFrom(e.channels[c]);
        m_headers[std::size_t(c)].clearLevel();
    }
    m_list.setPatternCount(int(e.patternCount));
    // No pattern has the number -1, so syncShownPattern() refreshes the grid even if the same
    // pattern with the same length was shown before.
    m_shownPattern = -1;
    syncShownPattern();
}

// One solo overrides the mute buttons. With channel 3 soloed and channel 5 muted, all but channel
// 3 are silent; once the solo is off, only channel 5 is.
std::array<bool, kChannelCount> SongEditor::mutedByToggles() const
{
    bool anySolo = false;
    for (const ChannelHeader& h : m_headers)
        anySolo = anySolo || h.soloed();
    std::array<bool, kChannelCount> muted{};
    for (int c = 0; c < kChannelCount; ++c) {
        const ChannelHeader& h = m_headers[std::size_t(c)];
        muted[std::size_t(c)] = anySolo ? !h.soloed() : h.muted();
    }
    return muted;
}

void SongEditor::applyMuteSolo()
{
    // Worked out before the lock is taken, so the lock covers only the writes to the channels.
    const std::array<bool, kChannelCount> muted = mutedByToggles();
    FmEngine& e = engine();
    EngineLock guard(e.lock);
    for (int c = 0; c < kChannelCount; ++c)
        e.channels[c].muted = muted[std::size_t(c)];
}

// Turning mute on turns solo off, and setSolo() does the reverse, so neither leaves a channel with
// both. Turning one off leaves the other alone. Both change only the headers; applyMuteSolo()
// carries the result to the engine.
void SongEditor::setMute(int channel, bool on)
{
    if (channel < 0 || channel >= kChannelCount)
        return;
    m_headers[std::size_t(channel)].setMuted(on);
    if (on)
        m_headers[std::size_t(channel)].setSoloed(false);
}

void SongEditor::setSolo(int channel, bool on)
{
    if (channel < 0 || channel >= kChannelCount)
        return;
    m_headers[std::size_t(channel)].setSoloed(on);
    if (on)
        m_headers[std::size_t(channel)].setMuted(false);
}

void SongEditor::goToPatternStart()
{
    FmEngine& e = engine();
    {
        EngineLock guard(e.lock);
        if (e.patternCount == 0)
            return;
        setPosition(e, e.pattern.load(), 0, 0);
    }
    m_cursor.row = 0;
    m_selection.setCell(m_cursor.columnIndex(), 0);
    setScrollRowClamped(0);
    placeCursorCell();
}

// Drops what belonged to the song shown before: mutes and solos, undo histories, a block being
// dragged and the selection. The mutes are cleared in the engine before activate() loads the
// headers from its channels, and m_shownPattern is reset before activate() so that the grid is
// filled anew.
void SongEditor::refreshSong()
{
    for (ChannelHeader& h : m_headers) {
        h.setMuted(false);
        h.setSoloed(false);
    }
    applyMuteSolo();
    resetPatternHistories(m_histories, engine());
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

bool SongEditor::recordMarked(int channel) const
{
    return channel >= 0 && channel < kChannelCount && m_headers[std::size_t(channel)].recording();
}

void SongEditor::setRecordMarked(int channel, bool on)
{
    if (channel >= 0 && channel < kChannelCount)
        m_headers[std::size_t(channel)].setRecording(on);
}

void SongEditor::placeCursor(int pattern, int row, int channel)
{
    // selectPattern() keeps m_cursor.row when nothing plays, so the row is set ahead of it. During
    // playback it goes to row 0 instead, which is why setCursorRow() follows. A channel has four
    // columns, so channel 3 starts at column 12.
    m_cursor.row = row;
    selectPattern(pattern);
    setCursorRow(row);
    setCursorColumnIndex(channel * 4);
}

// --- Drawing ---------------------------------------------------------------------------------

void SongEditor::draw()
{
    FmEngine& e = engine();
    const bool isPlaying = playing();
    const int row = int(e.row.load());
    // When playback starts or stops, the cursor and the view jump once to the engine's row. At
    // rest the view is otherwise left where the user scrolled it.
    if (isPlaying != m_wasPlaying) {
        m_wasPlaying = isPlaying;
        m_cursor.row = row;
        m_selection.setCell(m_cursor.columnIndex(), row);
        setScrollRowClamped(float(row));
        placeCursorCell();
    }
    // Playback may have entered another pattern since the last frame; its length must be known
    // before the scroll row is clamped below.
    syncShownPattern();
    if (isPlaying) {
        // The fraction of the playing row already heard, so the grid glides instead of jumping a
        // row at a time.
        const double rowSamples = rowLengthSamples(e);
        // With 2000 of 8000 samples heard in row 12, the grid scrolls to 12.25. The clamp holds
        // the fraction within one row, and a row length of 0 gives 0 instead of a division by
        // zero.
        const float fraction =
            rowSamples > 0 ? std::clamp(float(double(e.samplesInRow) / rowSamples), 0.f, 1.f) : 0;
        setScrollRowClamped(float(row) + fraction);
        m_cursor.row = row;
        m_selection.setCell(m_cursor.columnIndex(), row);
        placeCursorCell();
    }
    // During a drag the bar's value is input for updateScrollBars(), so it must not be overwritten
    // from the scroll row.
    if (!m_verticalBar.dragging)
        m_verticalBar.setValue(verticalBarValue(m_scroll, patternRows()));

    DrawBatch& batch = m_shell.batch();
    batch.reset();
    const UiInput& in = m_shell.input();
    batch.addQuad(0, 32, float(in.logicalWidth), float(in.logicalHeight) - 32,
                  theme()[backgroundColour()]);
    m_shell.flushBatch();

    // A flush draws the whole batch through one view, so each part that has its own view is
    // collected and flushed separately.
    batch.reset();
    for (int c = m_scroll.firstVisibleChannel; c < m_scroll.lastVisibleChannel; ++c)
        m_headers[std::size_t(c)].draw(batch);
    m_shell.flushBatchIn(m_views.headers);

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

void SongEditor::drawSidePanelPart()
{
    // m_rightView is also the view updatePatternList() maps the mouse through, so the list is hit
    // where it is drawn.
    DrawBatch& batch = m_shell.batch();
    batch.reset();
    m_list.draw(batch);
    m_shell.flushBatchIn(m_rightView);
}

// --- Per-frame input -------------------------------------------------------------------------

void SongEditor::update()
{
    UiInput& in = m_shell.input();
    m_editMenu.setAvailable(canUndo(m_histories, uint32_t(currentPattern())),
                            canRedo(m_histories, uint32_t(currentPattern())));
    updateMenus(in);
    // An open menu takes the frame alone, so a click on it does not reach the grid or the sliders
    // behind it.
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
        // The power makes the fall independent of the frame rate: two frames of time 1 keep 0.8 *
        // 0.8 = 0.64, the same as one frame of time 2, and a peak of 10000 drops to about 6400
        // either way.
        const float keep = std::pow(0.8f, in.frameTime);
        for (int c = 0; c < kChannelCount; ++c) {
            PeakLevel& peak = meters->channels[c];
            const int32_t seen = peak.read();
            m_headers[std::size_t(c)].setLevel(seen);
            peak.lower(seen, int32_t(float(seen) * keep));
        }
    }
}

void SongEditor::updateMenus(UiInput& in)
{
    if (m_selectionMenu.isOpen(in)) {
        const int item = m_selectionMenu.chosenItem(in);
        if (item >= 0)
            selectionMenuChoice(item);
    } else if (m_listMenu.isOpen(in)) {
        const int item = m_listMenu.chosenItem(in);
        if (item >= 0)
            patternListMenuChoice(item);
    }
    switch (m_editMenu.chosen(in)) {
    case EditMenu::kUndo:
        undo();
        break;
    case EditMenu::kRedo:
        redo();
        break;
    // These three cases follow the order of the names given to m_editMenu in the constructor:
    // Search, Zoom +, Zoom -. A change there needs the same change here.
    case EditMenu::kFirstScreenEntry:
        openSearch(false);
        break;
    case EditMenu::kFirstScreenEntry + 1:
        setZoom(zoom() + 0.2f);
        break;
    case EditMenu::kFirstScreenEntry + 2:
        setZoom(zoom() - 0.2f);
        break;
    default:
        break;
    }
}

void SongEditor::updateHeaders(UiInput& in)
{
    // The headers expect the mouse in their own view's coordinates. The position is swapped for
    // the loop and the channel drag and must be put back afterwards, as the rest of the frame
    // reads it too.
    const int savedX = in.mouseX;
    const int savedY = in.mouseY;
    in.setMouseFromView(m_views.headers);
    FmEngine& e = engine();
    bool toggles = false;
    for (int c = 0; c < kChannelCount; ++c) {
        ChannelHeader& h = m_headers[std::size_t(c)];
        const bool visible = c >= m_scroll.firstVisibleChannel && c < m_scroll.lastVisibleChannel;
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
        EngineLock guard(e.lock);
        // Each slider sets two values: the initial one, and the one in use now, so the change is
        // heard at once. The loop also covers the moved channel itself, which just gets its own
        // value again.
        for (int t = first; t <= last; ++t) {
            ChannelHeader& target = m_headers[std::size_t(t)];
            Channel& channel = e.channels[t];
            if (sliders & ChannelHeader::kPan) {
                target.pan.setValue(h.pan.value());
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
        if (sliders & (ChannelHeader::kPan | ChannelHeader::kVolume))
            e.rowStateValid = 0;
        m_shell.setSongModified(true);
    }
    // A dragged header moves its channel when released over another header: with channels 150
    // wide, x 640 is channel 4. A release above or below the header strip cancels the drag, and so
    // does finding the button up without having seen its release.
    if (m_headerDrag >= 0 && in.leftReleased) {
        const int to = std::clamp(in.mouseX / m_geometry.channelWidth, 0, kChannelCount - 1);
        const int from = m_headerDrag;
        m_headerDrag = -1;
        if (to != from && in.mouseY >= 0 && in.mouseY < kGridTop - kHeaderTop)
            moveChannel(from, to);
    } else if (m_headerDrag >= 0 && !in.leftHeld) {
        m_headerDrag = -1;
    } else if (m_headerDrag >= 0) {
        in.requestedCursor = CursorKind::Move;
    }
    in.mouseX = savedX;
    in.mouseY = savedY;

    // This button is drawn outside the headers' view, so it is tested after the mouse position has
    // been put back.
    m_clearToggles.update(in);
    if (m_clearToggles.clicked(in)) {
        for (ChannelHeader& h : m_headers) {
            h.setMuted(false);
            h.setSoloed(false);
        }
        toggles = true;
    }
    // One call after all toggles are read, since a single solo changes the result for the other
    // channels as well.
    if (toggles)
        applyMuteSolo();
}

void SongEditor::updateScrollBars(UiInput& in)
{
    const int rows = patternRows();
    m_verticalBar.update(in);
    if (m_verticalBar.dragging)
        setScrollRowClamped(scrollRowForBar(m_scroll, rows, m_verticalBar.value()));
    m_horizontalBar.update(in);
    if (m_horizontalBar.dragging || m_horizontalBar.changed())
        setScrollXClamped(float(scrollXForBar(m_geometry, width(), m_horizontalBar.value())),
                          false);
}

void SongEditor::updateWheel(UiInput& in)
{
    if (in.mouseY <= 167 || in.mouseX >= width() - 215)
        return;
    const int cw = m_geometry.channelWidth;
    if (in.wheelX != 0)
        setScrollXClamped(float(m_scroll.scrollX - in.wheelX * cw), true);
    if (in.wheelY == 0)
        return;
    // Ctrl zooms by 0.1 a notch; Shift, or a mouse over the horizontal bar, scrolls by one
    // channel. Otherwise a notch moves two rows, from 30 to 28 for a wheelY of 1. This last case
    // is left out during playback, when draw() sets the scroll row each frame.
    if (in.key(UiKey::Ctrl)) {
        setZoom(zoom() + 0.1f * float(in.wheelY));
    } else if (in.key(UiKey::Shift) || m_horizontalBar.mouseOverTrack(in)) {
        setScrollXClamped(float(m_scroll.scrollX - in.wheelY * cw), true);
    } else if (!playing()) {
        const float lowest = float(std::max(0, m_scroll.marginRows - kRowsAboveTop));
        setScrollRowClamped(std::max(lowest, m_scroll.scrollRow - 2.f * float(in.wheelY)));
    }
}

void SongEditor::updatePatternList(UiInput& in)
{
    const int savedX = in.mouseX;
    const int savedY = in.mouseY;
    in.setMouse(in.mouseIn(m_rightView));
    const PatternListPanel::Action action = m_list.update(in);
    in.mouseX = savedX;
    in.mouseY = savedY;
    switch (action) {
    case PatternListPanel::kSelect:
        selectPattern(m_list.list.current());
        break;
    case PatternListPanel::kMenu:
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

// A left press starts one of two drags: m_moving for a grabbed block, m_selecting for a growing
// selection. Later frames with the button held move the outline or extend the selection, and the
// release ends the drag. Only the press has to be over the grid, so a drag may leave it and scroll
// the view at the edges.
void SongEditor::updateGridMouse(UiInput& in)
{
    const bool overGrid =
        in.mouseY > 167 && in.mouseY < height() - 16 && in.mouseX < width() - kRightMargin;
    const sf::Vector2f m = in.mouseIn(m_views.grid);
    const int rows = patternRows();
    const int column = m_geometry.columnAt(m.x);
    const int row = m_geometry.rowAt(m.y, rows);
    const bool isPlaying = playing();

    if (in.leftPressed && overGrid && !m_verticalBar.dragging) {
        in.keyboardFocus = gridFocus();
        // Packs the cell into one number to compare presses: row 5 in column 14 is channel 3,
        // column 2 of that channel, so 5 + 3072 + 512 = 3589. Rows must stay below 256 for two
        // cells not to share a number.
        const int cell = row + (column / 4) * 1024 + (column % 4) * 256;
        const bool second = cell == m_lastPressCell && in.doubleClickTimer > 0;
        m_lastPressCell = cell;
        // The second press sets the timer to 0, so a quick third press starts a new pair instead
        // of counting as another double click.
        in.doubleClickTimer = second ? 0 : 15;
        if (!m_selection.single() && m_selection.contains(column, row) && !in.key(UiKey::Shift)) {
            // A press inside a block grabs it; the outline follows the mouse until the release.
            m_moving = true;
            m_moveColumn = column;
            m_moveRow = row;
        } else if (in.key(UiKey::Shift)) {
            m_selection.extendTo(column, row);
            m_selecting = true;
        } else {
            // The column is set first because markInputChannel() reads the channel from the
            // cursor. During playback the row is left alone, as setCursorRow() would move the
            // engine's position.
            m_cursor.setColumnIndex(column);
            markInputChannel();
            if (!isPlaying)
                setCursorRow(row);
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
        const int scrollRows = autoScrollRows(in.mouseY, height());
        const int scrollChannels = autoScrollChannels(in.mouseX, width());
        if (scrollRows != 0)
            setScrollRowClamped(m_scroll.scrollRow + float(scrollRows));
        if (scrollChannels != 0)
            setScrollXClamped(float(m_scroll.scrollX + scrollChannels * m_geometry.channelWidth),
                              true);
        if (m_moving) {
            const SelectionBounds b = selectionBounds();
            // The outline is the block shifted by the mouse's way since the grab. A block starting
            // at column 4, grabbed at column 6 and now held at column 10, is outlined from 4 + 10
            // - 6 = 8.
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
        // The button is up but no release was seen, so the block stays where it was and only the
        // outline goes.
        m_moving = false;
        m_grid.setMoveOutline(false);
    }
    if (in.rightPressed && overGrid && !isPlaying) {
        // A right click inside the selection keeps it, so the menu is opened for the whole block;
        // outside, the cursor moves to the clicked cell first.
        if (!m_selection.contains(column, row)) {
            m_cursor.setColumnIndex(column);
            markInputChannel();
            setCursorRow(row);
        }
        m_selectionMenu.openAt(in, in.mouseX, in.mouseY);
    }
}

// --- Keys ------------------------------------------------------------------------------------

void SongEditor::extendSelection(int columns, int rows)
{
    const int rowsInPattern = patternRows();
    // The moving corner is the cell opposite the anchor.
    int cornerColumn = m_selection.width > 0 ? m_selection.column + m_selection.width - 1
                                             : m_selection.column + m_selection.width + 1;
    // Width and height carry a sign for the direction from the anchor, and the anchor's own cell
    // counts. From row 10, a height of 4 has its corner in row 13 and a height of -4 in row 7.
    int cornerRow = m_selection.height > 0 ? m_selection.row + m_selection.height - 1
                                           : m_selection.row + m_selection.height + 1;
    cornerColumn = std::clamp(cornerColumn + columns, 0, kSubColumnCount - 1);
    cornerRow = std::clamp(cornerRow + rows, 0, rowsInPattern - 1);
    m_selection.extendTo(cornerColumn, cornerRow);
    const int cornerChannel = cornerColumn / 4;
    const int cw = m_geometry.channelWidth;
    // The view follows the corner one channel at a time. To the right, with a width of 1280,
    // channels 150 wide and channel 2 the first visible, the limit is 1010 + 300 = 1310: channel 8
    // ends at 1350 and scrolls, channel 7 ends at 1200 and does not.
    if (columns < 0 && cornerChannel < m_scroll.firstVisibleChannel)
        setScrollXClamped(float(m_scroll.scrollX - cw), true);
    else if (columns > 0 &&
             cornerChannel * cw + cw > width() - 270 + m_scroll.firstVisibleChannel * cw)
        setScrollXClamped(float(m_scroll.scrollX + cw), true);
    if (rows != 0) {
        const float top = m_scroll.scrollRow - float(m_scroll.marginRows);
        const float bottom = m_scroll.scrollRow + float(m_scroll.marginRows);
        if (float(cornerRow) < top || float(cornerRow) > bottom)
            setScrollRowClamped(m_scroll.scrollRow + float(rows));
    }
    placeCursorCell();
}

void SongEditor::moveKey(int key, bool shift)
{
    // Up, Down and the page keys move the cursor only while the grid has the keyboard, so a
    // focused list can use them for itself. Left, Right and Tab work regardless.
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
                setScrollRowClamped(m_scroll.scrollRow + float(step));
            } else {
                setCursorRow(m_cursor.row + step);
            }
        }
        break;
    case sf::Keyboard::Tab:
        // Four columns are one channel, so the cursor keeps its place within the channel: column
        // 14 goes to 18, the same column of channel 4.
        setCursorColumnIndex(m_cursor.columnIndex() + (shift ? -4 : 4));
        break;
    default:
        break;
    }
}

void SongEditor::handleEvent(const ScreenEvent& event)
{
    // The first handler to take the key ends the chain: pattern list, then editing, then cursor
    // movement. None of them runs during playback.
    if (event.type == ScreenEvent::Type::KeyPressed && !playing() && !patternListKey(event) &&
        !editKey(event))
        moveKey(event.key, event.shift);
    // Notes are handled during playback too. allowNotes() is asked after the key has done its work
    // above, so it judges by the cursor's new column.
    m_shell.handleNoteKeys(event, allowNotes());
}

} // namespace quorvel
