// Sections: construction and activation; the view of a frame; input; drawing.
#include "editors/pianoroll/pianoroll.h"

#include "editors/pianoroll/note_drag.h"
#include "editors/pianoroll/piano_keyboard.h"
#include "engine/fm_engine.h"
#include "engine/sequencer.h"
#include "gui/draw_batch.h"
#include "gui/list_box.h"
#include "gui/note_name.h"
#include "gui/resources.h"
#include "gui/theme.h"
#include "gui/ui_input.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace quorvel {

namespace {

constexpr float kTopBarHeight = 32;
// The FromRight values are distances from the window's right edge. At a width of 1280 the grid
// ends at 1030, the 17 unit wide legend squares span 1047 to 1064, and the pointer counts as over
// the side panel beyond 1065.
constexpr int kSidePanelWidth = 215;
constexpr float kLegendFromRight = 233;
constexpr float kGridEndFromRight = 250;
constexpr float kDoubleClickFrames = 15;
constexpr float kWheelUnits = 20;
constexpr int kShiftWheelRows = 4;
// How far from a bar's start or end, in units, a press still takes that edge. A row is 8 units
// wide, so the grips stay below half a row or at it.
constexpr float kStartGrip = 3;
constexpr float kEndGrip = 4;
constexpr char32_t kIconClear = 0xE14C; // the icon font's "clear"

// Volumes up to 99 pass through and anything above becomes 99, so a cell's empty byte 255 is
// previewed and shown as 99.
int effectiveVolume(uint8_t volume)
{
    return volume <= 99 ? volume : 99;
}

} // namespace

// --- Construction and activation -----------------------------------------------------------

Pianoroll::Pianoroll(ScreenShell& shell)
    : ScreenBase(shell, Colour::patternbg), m_legend(theme().pianoRollColours),
      m_clearFilter(10, 89, -1, 2, kIconClear, 20),
      m_tooltip("", uiResources().interfaceFont, kTextSize)
{
    // The action runs in a later update than the right click, so it uses m_menuInstrument, stored
    // when the menu opened, and not the hovered bar. It captures this, so the screen must stay at
    // its address while the menu exists.
    m_noteMenu.addItem("Show only this instrument", [this] {
        if (m_menuInstrument < 0)
            return;
        m_legend.filter = m_menuInstrument;
        m_shell.instrumentList().select(m_menuInstrument, true);
    });
    m_tooltip.setFillColor(theme()[Colour::contextmenutext]);
    activate();
}

// Also run by the constructor. Forgetting the last click keeps a click made before the screen was
// left from completing a double click now, and laying out the legend here gives it squares before
// the first update.
void Pianoroll::activate()
{
    m_legend.filter = -1;
    m_hovered.reset();
    m_lastClicked.reset();
    m_legend.layout(m_shell.instrumentList(), m_shell.engine().instrumentCount,
                    float(m_shell.input().logicalWidth) - kLegendFromRight);
}

// An instrument outside the list leaves the filter as it is. activate resets the filter, so this
// has to be called after it to have an effect.
void Pianoroll::showInstrument(int instrument)
{
    if (instrument >= 0 && instrument < m_shell.engine().instrumentCount)
        m_legend.filter = instrument;
}

// --- The view of a frame -------------------------------------------------------------------

float Pianoroll::gridRight() const
{
    return float(m_shell.input().logicalWidth) - kGridEndFromRight;
}

// Converts an absolute song row to x, with the playback position fixed at kGridLeft + kAnchorUnits
// and 8 units per row. At position 10 with fraction 0.5 and no horizontal offset, row 12 lies (12
// - 10.5) * 8 = 12 units right of that line.
float Pianoroll::rowX(double row) const
{
    return float(kGridLeft + kAnchorUnits + (row - m_positionRow - m_rowFraction) * 8.0 +
                 m_horizontalOffset);
}

// The inverse of rowX, so the two must change together: 12 units right of the position line at
// position 10.5 gives 12 / 8 + 10.5 = 12. The result keeps its fraction, and callers round it as
// they need.
double Pianoroll::rowAt(float x) const
{
    return (x - kGridLeft - kAnchorUnits - float(m_horizontalOffset)) / 8.0 + m_positionRow +
           m_rowFraction;
}

// Takes the frame's snapshot of the song and engine. The order matters: the timeline gives the
// position row, position and fraction give the visible rows, and those rows bound the bars that
// are collected. Edits and hit tests in the same frame rely on this state.
void Pianoroll::refreshView()
{
    FmEngine& engine = m_shell.engine();
    m_timeline.rebuild(engine);
    const uint32_t pattern = engine.pattern.load(std::memory_order_relaxed);
    const uint32_t row = engine.row.load(std::memory_order_relaxed);
    const bool playing = engine.playing.load(std::memory_order_relaxed) != 0;
    // A pattern number outside the timeline puts the view at row 0 instead of asking for a start
    // that does not exist.
    m_positionRow =
        int(pattern) < m_timeline.patternCount() ? m_timeline.patternStart(pattern) + int(row) : 0;

    // The audio thread moves the row clock and the channels while it renders: a glance under a
    // lock that is tried, not waited for. A busy frame keeps the previous fraction and keys.
    std::unique_lock<std::mutex> guard(engine.lock, std::try_to_lock);
    // Everything inside is replaced only when the lock was obtained. Clearing the keys or times
    // outside this block would make them flicker on busy frames.
    if (guard.owns_lock()) {
        m_rowFraction = 0;
        if (playing) {
            // The fraction is the part of the row already played: 3000 samples into a row of 6000
            // gives 0.5, which moves the grid by 4 units. The test below avoids dividing by a zero
            // row length.
            const double rowSamples = rowLengthSamples(engine);
            if (rowSamples > 0)
                m_rowFraction = std::clamp(engine.samplesInRow / rowSamples, 0.0, 1.0);
        }
        m_sounding.fill(false);
        for (const Channel& c : engine.channels)
            if (c.active && c.note < 128)
                m_sounding[c.note] = true;
        // The start times of the patterns for the time labels: the audio thread may rebuild
        // stale row states while it plays.
        m_patternTimes.assign(size_t(m_timeline.patternCount()), 0.0f);
        // While the row states are not valid, the times stay at the zeros just assigned and the
        // labels read 0:00.
        if (std::atomic_ref<uint32_t>(engine.rowStateValid).load(std::memory_order_relaxed))
            for (size_t p = 0; p < m_patternTimes.size() && p < engine.rowStates.size(); ++p)
                if (!engine.rowStates[p].empty())
                    m_patternTimes[p] = engine.rowStates[p][0].time;
    }
    // The fine shift is left over from a scrub. During playback the row fraction does the smooth
    // movement, and keeping both would draw the notes beside the position line.
    if (playing)
        m_horizontalOffset = 0;

    // The first row is rounded down and the last up plus one, so rows partly cut by the grid's
    // edges are included. Near the song's start m_firstRow is negative, hence the clamp to 0 where
    // it is used.
    m_firstRow = int(std::floor(rowAt(kGridLeft)));
    m_lastRow = int(std::ceil(rowAt(gridRight()))) + 1;
    m_bars.clear();
    collectNoteBars(engine, m_timeline, std::max(0, m_firstRow), m_lastRow, m_legend.filter,
                    m_bars);
    m_legend.layout(m_shell.instrumentList(), engine.instrumentCount,
                    float(m_shell.input().logicalWidth) - kLegendFromRight);
}

// Returns a copy, since m_bars is rebuilt by the next refreshView and a pointer into it would not
// survive.
std::optional<NoteBar> Pianoroll::barAt(float x, float y) const
{
    if (x < kGridLeft || x >= gridRight())
        return std::nullopt;
    const int note = noteAtY(y, m_verticalOffset);
    const float top = noteTop(note, m_verticalOffset);
    // noteAtY clamps to 0..127, so a y above note 127 or below note 0 still names a note; this
    // rejects positions outside that note's own 8 units.
    if (y < top || y >= top + kUnitsPerSemitone)
        return std::nullopt;
    // The grips reach a few units past a bar's ends, where a neighbour may stand: a bar that
    // holds x itself wins over one whose grip only reaches it.
    const auto inside = [&](const NoteBar& b) {
        return x >= rowX(b.startRow) && x < rowX(b.startRow + b.rows);
    };
    const NoteBar* best = nullptr;
    for (const NoteBar& b : m_bars) {
        if (b.note != note)
            continue;
        if (x < rowX(b.startRow) - kStartGrip || x >= rowX(b.startRow + b.rows) + kEndGrip)
            continue;
        // The first candidate stays unless it is reached only by its grip and a later one holds x
        // itself. Among overlapping bars that both hold x, the earlier in m_bars wins.
        if (!best || (inside(b) && !inside(*best)))
            best = &b;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

// --- Input ---------------------------------------------------------------------------------

void Pianoroll::update()
{
    UiInput& input = m_shell.input();
    FmEngine& engine = m_shell.engine();
    refreshView();
    // Tells draw that this frame's view is already built, so it is not computed twice.
    m_viewFresh = true;
    if (m_clickTimer > 0)
        m_clickTimer -= input.frameTime;

    if (m_noteMenu.isOpen(input)) {
        m_noteMenu.runChosen(input);
        return;
    }
    if (input.menuOpen())
        return;

    if (m_drag != Drag::None) {
        // A press seen during a drag means that its release has already happened, so the old drag
        // is closed before the new press is handled below.
        if (input.leftHeld && !input.leftReleased && !input.leftPressed) {
            dragged(input);
            return;
        }
        released();
        // A quick double click can bring the release and the next press in one frame.
        if (!input.leftPressed)
            return;
    }
    const float x = float(input.mouseX);
    const float y = float(input.mouseY);
    if (input.mouseX > input.logicalWidth - kSidePanelWidth)
        return;

    m_hovered = barAt(x, y);
    if (m_hovered) {
        const float left = rowX(m_hovered->startRow);
        const float right = rowX(m_hovered->startRow + m_hovered->rows);
        if (std::abs(x - left) <= kStartGrip || std::abs(x - right) <= kEndGrip)
            input.requestedCursor = CursorKind::ResizeHorizontal;
        if (input.key(UiKey::Delete) || input.key(UiKey::Equal)) {
            if (makeNoteOff(engine, m_timeline, m_hovered->startRow, m_hovered->channel))
                m_shell.setSongModified(true);
            // The bar ends with its start cell turned into a note-off. Dropping it here keeps a
            // press in the same frame from grabbing it, and the refresh rebuilds the bars from the
            // changed cells.
            m_hovered.reset();
            refreshView();
        }
    }

    m_clearFilter.update(input);
    // The button is drawn only while a filter is set, so clicks count only then. Clearing
    // leftPressed consumes the click, which would otherwise also reach pressed and act on what
    // lies beneath.
    if (m_legend.filter >= 0 && m_clearFilter.clicked(input)) {
        m_legend.filter = -1;
        input.leftPressed = false;
    }

    if (input.leftPressed)
        pressed(input);
    else if (input.rightPressed && m_hovered) {
        m_menuInstrument = m_hovered->instrument;
        m_noteMenu.openAt(input, input.mouseX, input.mouseY);
    }

    if (input.wheelY != 0) {
        // With shift the wheel moves through time: one step up at row 40 goes to row 36. Without
        // it the view scrolls over the pitches.
        if (input.key(UiKey::Shift))
            setEnginePosition(m_positionRow - kShiftWheelRows * input.wheelY);
        else
            scrollVertically(kWheelUnits * float(input.wheelY));
    }
}

// The first matching target takes the press: legend, keyboard, hovered bar, then empty grid.
// Setting m_drag makes the following updates call dragged until the release; returning without
// setting it leaves the held button without effect.
void Pianoroll::pressed(UiInput& input)
{
    const float x = float(input.mouseX);
    const float y = float(input.mouseY);
    m_pressX = input.mouseX;
    m_pressY = input.mouseY;

    if (const int instrument = m_legend.hit({x, y}); instrument >= 0) {
        m_legend.filter = instrument;
        m_shell.instrumentList().select(instrument, true);
        return;
    }
    if (x < kGridLeft && y > kTopBarHeight - 1) {
        m_drag = Drag::Key;
        preview(m_shell.instrumentList().current(), noteAtY(y, m_verticalOffset), -1);
        return;
    }
    if (m_hovered) {
        const NoteBar bar = *m_hovered;
        const float left = rowX(bar.startRow);
        const float right = rowX(bar.startRow + bar.rows);
        // The drag works on its own copy, which the edit functions keep in step with the cells as
        // the note changes or moves.
        m_dragBar = bar;
        if (std::abs(x - left) <= kStartGrip) {
            m_drag = Drag::Start;
            return;
        }
        if (std::abs(x - right) <= kEndGrip) {
            m_drag = Drag::End;
            return;
        }
        // The second click must hit the same start row and channel while the timer runs. Pitch is
        // not compared, so a note whose pitch changed slightly during the first click still
        // counts.
        const bool second = m_clickTimer > 0 && m_lastClicked &&
                            m_lastClicked->startRow == bar.startRow &&
                            m_lastClicked->channel == bar.channel;
        if (second) {
            m_clickTimer = 0;
            m_lastClicked.reset();
            if (const std::optional<CellPlace> p = m_timeline.place(bar.startRow))
                m_shell.openPatternEditorAt(int(p->pattern), int(p->row), bar.channel);
            return;
        }
        // A first click also starts a pitch drag, so the note sounds at once and a pointer that
        // stays within its bar changes nothing.
        m_lastClicked = bar;
        m_clickTimer = kDoubleClickFrames;
        m_drag = Drag::Pitch;
        preview(bar.instrument, bar.note, effectiveVolume(bar.volume));
        return;
    }
    if (x > kGridLeft - 1 && x < float(input.logicalWidth - kSidePanelWidth) && y > kTopBarHeight) {
        FmEngine& engine = m_shell.engine();
        if (engine.playing.load()) {
            // Playback would keep moving the position under the pointer. The view is refreshed
            // after stopping so that m_pressRow is the row where playback ended.
            m_shell.stopPlayback();
            refreshView();
        }
        m_drag = Drag::Scrub;
        m_pressRow = m_positionRow;
        m_pressOffset = m_verticalOffset;
        // A scrub starts from where the view stands: the fine shift is part of the press.
        m_pressX -= m_horizontalOffset;
    }
}

void Pianoroll::dragged(UiInput& input)
{
    FmEngine& engine = m_shell.engine();
    switch (m_drag) {
    case Drag::Pitch: {
        const int note = noteAtY(float(input.mouseY), m_verticalOffset);
        // True only when the note byte changed, so the preview is restarted per semitone step and
        // not on each frame of the drag.
        if (setBarPitch(engine, m_timeline, m_dragBar, note)) {
            m_shell.setSongModified(true);
            preview(m_dragBar.instrument, m_dragBar.note, effectiveVolume(m_dragBar.volume));
        }
        break;
    }
    case Drag::Start:
    case Drag::End: {
        input.requestedCursor = CursorKind::ResizeHorizontal;
        // Rounds to the nearest row boundary: 12.4 gives 12 and 12.6 gives 13.
        const int target = int(std::floor(rowAt(float(input.mouseX)) + 0.5));
        // Start row and length packed into one number, to see whether the move did anything. A bar
        // at row 20 with 4 rows gives 20004, and with its start moved to 21 gives 21003. A refused
        // move leaves the bar as it was, and the song is not marked modified.
        const int before = m_dragBar.startRow * 1000 + m_dragBar.rows;
        if (m_drag == Drag::Start)
            moveBarStart(engine, m_timeline, m_dragBar, target);
        else
            moveBarEnd(engine, m_timeline, m_dragBar, target);
        if (m_dragBar.startRow * 1000 + m_dragBar.rows != before)
            m_shell.setSongModified(true);
        break;
    }
    case Drag::Scrub: {
        // scrollVertically takes a difference, so the wanted offset is computed from the press and
        // the current one subtracted. Pressed at offset 50 and dragged 10 units down, the view
        // stands at 60 however many frames that took.
        scrollVertically(m_pressOffset + float(input.mouseY - m_pressY) - m_verticalOffset);
        const ScrubPosition s =
            scrubPosition(m_pressRow, m_pressX, input.mouseX, m_timeline.totalRows());
        setEnginePosition(s.row);
        // The engine's position holds whole rows; the remaining 0 to 7 units live here. From row
        // 40, a drag of 15 units right gives row 39 and a shift of 7.
        m_horizontalOffset = s.offset;
        break;
    }
    case Drag::Key:
    case Drag::None:
        break;
    }
}

void Pianoroll::released()
{
    // Ends the sounding note of a key or pitch drag; drags without a preview have -1 here.
    if (m_previewNote >= 0)
        m_shell.releasePreview(m_previewNote);
    m_previewNote = -1;
    m_drag = Drag::None;
}

void Pianoroll::handleEvent(const ScreenEvent& event)
{
    m_shell.handleNoteKeys(event, true);
}

void Pianoroll::scrollVertically(float by)
{
    // Between note 127's top at the grid's top and note 0's bottom at the window's bottom.
    const float lowest = float(m_shell.input().logicalHeight) - 958.0f;
    // At offset 98 note 127's top is 98 + 950 - 1016 = 32, the top bar's height. In a window
    // taller than 1056 units the lower limit would exceed this one, so it is cut to it and the
    // view stays at 98; std::clamp needs its limits in order.
    const float highest = kTopBarHeight + 66.0f;
    m_verticalOffset = std::clamp(m_verticalOffset + by, std::min(lowest, highest), highest);
}

void Pianoroll::setEnginePosition(int absoluteRow)
{
    FmEngine& engine = m_shell.engine();
    const int total = m_timeline.totalRows();
    // With no rows the clamp below would have its limits reversed and there would be no place to
    // go to.
    if (total <= 0)
        return;
    const std::optional<CellPlace> p = m_timeline.place(std::clamp(absoluteRow, 0, total - 1));
    // The audio thread moves the position too, so it is changed under the engine's lock.
    EngineLock guard(engine.lock);
    setPosition(engine, p->pattern, int32_t(p->row), PositionMode::KeepNotes);
    // Updates the view's copy at once, so code later in the frame does not work from the old row.
    m_positionRow = m_timeline.absoluteRow(*p);
}

// Keeps at most one preview held by this screen by releasing the previous note first. An
// instrument or note out of range therefore only silences the old one and leaves m_previewNote at
// -1.
void Pianoroll::preview(int instrument, int note, int volume)
{
    if (m_previewNote >= 0)
        m_shell.releasePreview(m_previewNote);
    m_previewNote = -1;
    if (note < 0 || note > 127 || instrument < 0 || instrument >= m_shell.engine().instrumentCount)
        return;
    m_shell.previewNote(instrument, note, volume);
    m_previewNote = note;
}

// --- Drawing -------------------------------------------------------------------------------

void Pianoroll::draw()
{
    // The view update made this frame still stands; only a frame without update (a popup open)
    // makes its own.
    if (!m_viewFresh)
        refreshView();
    // Cleared after use, so a later frame that skips update does not draw from an old view.
    m_viewFresh = false;
    DrawBatch& batch = m_shell.batch();
    batch.reset();
    addBackground(batch);
    addGrid(batch);
    addBars(batch);
    const float bottom = float(m_shell.input().logicalHeight);
    addKeyboard(batch, m_verticalOffset, kTopBarHeight, bottom, m_sounding,
                theme()[Colour::menuitemselect]);
    m_octaveLabels.add(batch, m_verticalOffset, kTopBarHeight, bottom);
    // The first batch is flushed before the second is filled, which puts the legend, button and
    // tooltip over everything above.
    m_shell.flushBatch();

    // Over the grid and the keyboard: the legend, the filter's clear button, the tooltip.
    batch.reset();
    m_legend.draw(batch, theme()[Colour::blocktext]);
    if (m_legend.filter >= 0)
        batch.addButton(m_clearFilter);
    addTooltip(batch);
    m_shell.flushBatch();
}

void Pianoroll::addGrid(DrawBatch& batch)
{
    const Theme& t = theme();
    const float top = kTopBarHeight;
    const float height = float(m_shell.input().logicalHeight) - top;
    const float right = gridRight();
    // Octave lines at every C.
    for (int c = 0; c < 128; c += 12) {
        // The line lies at the lower edge of C's bar, between B and C.
        const float y = noteTop(c, m_verticalOffset) + kUnitsPerSemitone;
        if (y > top && y < top + height)
            batch.addQuad(kGridLeft, y, right - kGridLeft, 1, t[Colour::patternbgodd]);
    }

    m_timeLabelsUsed = 0;
    const FmEngine& engine = m_shell.engine();
    const int first = std::max(0, m_firstRow);
    const int last = std::min(m_lastRow, m_timeline.totalRows());
    // The place is looked up once and then stepped along with the row, moving to the next pattern
    // when the current one has no more rows. An empty place skips the loop.
    std::optional<CellPlace> p = m_timeline.place(first);
    for (int row = first; p && row < last; ++row) {
        if (p->row >= engine.patternRows[p->pattern]) {
            ++p->pattern;
            p->row = 0;
        }
        const float x = rowX(row);
        if (x >= kGridLeft && x < right) {
            if (p->row == 0) {
                batch.addQuad(x, top, 1, height, t[Colour::patternrownumbers]);
                // The pattern's start time, minutes:seconds.
                const float seconds =
                    p->pattern < m_patternTimes.size() ? m_patternTimes[p->pattern] : 0.0f;
                // 125.9 seconds is cut to 125 and shown as 2:05.
                const int whole = int(seconds);
                char text[16];
                std::snprintf(text, sizeof text, "%d:%02d", whole / 60, whole % 60);
                // Labels are kept and reused from frame to frame, and a new one is created only
                // when more pattern starts are visible than before. The batch keeps pointers to
                // its texts, so they must live until the flush.
                if (m_timeLabelsUsed == m_timeLabels.size())
                    m_timeLabels.emplace_back("", uiResources().interfaceFont, 12);
                sf::Text& label = m_timeLabels[m_timeLabelsUsed++];
                label.setString(text);
                label.setFillColor(t[Colour::patternrownumbers]);
                label.setPosition(x + 3, top + 1);
                batch.addText(label);
            } else if (p->row % uint32_t(m_rowHighlight) == 0) {
                // The remainder counts from the pattern's start: with a highlight of 4, rows 4 and
                // 8 get this colour and rows 5 to 7 the weaker one. With 1, the remainder is zero
                // on every row. The highlight must not be 0.
                batch.addQuad(x, top, 1, height, t[Colour::patterncolumseparator]);
            } else if (m_rowHighlight > 1) {
                batch.addQuad(x, top, 1, height, t[Colour::patternbgodd]);
            }
        }
        ++p->row;
    }
    // The playback position.
    batch.addQuad(kGridLeft + kAnchorUnits, top, 1, height, t[Colour::menuitemselect]);
}

void Pianoroll::addBars(DrawBatch& batch)
{
    const float right = gridRight();
    const float top = kTopBarHeight;
    const float bottom = float(m_shell.input().logicalHeight);
    for (const NoteBar& b : m_bars) {
        const float y = noteTop(b.note, m_verticalOffset);
        if (y + kUnitsPerSemitone <= top || y >= bottom)
            continue;
        // Bars are cut to the grid so they do not run under the keyboard or the legend; one with
        // nothing left is skipped. A fully visible one-row bar is 8 units wide and is drawn 7 wide
        // and 7 high.
        const float left = std::max(rowX(b.startRow), kGridLeft);
        const float end = std::min(rowX(b.startRow + b.rows), right);
        if (end <= left)
            continue;
        // One unit of the grid shows between a bar and the next one of its channel.
        batch.addQuad(left, y, std::max(end - left - 1, 1.0f), kUnitsPerSemitone - 1,
                      m_legend.colourOf(b.instrument));
    }
}

void Pianoroll::addTooltip(DrawBatch& batch)
{
    if (!m_hovered || m_drag != Drag::None)
        return;
    const UiInput& input = m_shell.input();
    const std::string text = std::string(noteName(m_hovered->note)) + " vol " +
                             std::to_string(effectiveVolume(m_hovered->volume));
    m_tooltip.setString(text);
    const float x = float(input.mouseX) + 14;
    const float y = float(input.mouseY) - 24;
    m_tooltip.setPosition(x + 4, y + 1);
    // Measured after the text is set, so the box fits the current note name and volume.
    const float w = m_tooltip.getLocalBounds().width + 10;
    batch.addQuad(x, y, w, 20, theme()[Colour::contextmenubg]);
    batch.addText(m_tooltip);
}

} // namespace quorvel
