// The piano roll: the whole song as note bars on a time/pitch grid beside a keyboard, coloured by
// instrument, scrolling with playback. Notes are previewed, re-pitched, lengthened, shortened and
// cut with a note-off here; a double click opens the pattern editor on the note's cell.
#pragma once

#include "editors/pianoroll/instrument_legend.h"
#include "editors/pianoroll/piano_keyboard.h"
#include "editors/pianoroll/song_timeline.h"
#include "editors/screen_base.h"
#include "gui/button.h"
#include "gui/context_menu.h"

#include <SFML/Graphics/Text.hpp>

#include <array>
#include <deque>
#include <optional>
#include <vector>

namespace quorvel {

class Pianoroll : public ScreenBase {
  public:
    static constexpr float kGridLeft = 58;
    // The playback position stands this far right of the grid's left edge, so the notes just
    // played stay in sight.
    static constexpr float kAnchorUnits = 128;

    explicit Pianoroll(ScreenShell& shell);

    void draw() override;
    void update() override;
    // Rebuilds the legend for the song's instruments and clears the filter and the hover.
    void activate() override;
    void handleEvent(const ScreenEvent& event) override;

    // The "Highlight pattern rows every" setting: grid lines.
    void setRowHighlight(int rows) { m_rowHighlight = rows < 1 ? 1 : rows; }
    // An instrument chosen in the side panel's list while this screen is current: shown alone.
    void showInstrument(int instrument);

    int filter() const { return m_legend.filter; }
    float verticalOffset() const { return m_verticalOffset; }
    int horizontalOffset() const { return m_horizontalOffset; }
    const InstrumentLegend& legend() const { return m_legend; }
    const std::vector<NoteBar>& bars() const { return m_bars; }
    const std::optional<NoteBar>& hovered() const { return m_hovered; }
    const std::array<bool, 128>& soundingKeys() const { return m_sounding; }
    const SongTimeline& timeline() const { return m_timeline; }
    ContextMenu& noteMenu() { return m_noteMenu; }
    // The left edge of an absolute row, and the row whose span holds x, in this frame's view.
    float rowX(double row) const;
    double rowAt(float x) const;
    float gridRight() const;

  private:
    enum class Drag { None, Key, Pitch, Start, End, Scrub };

    // Position, visible rows, bars, sounding keys: what both update and draw start from.
    void refreshView();
    std::optional<NoteBar> barAt(float x, float y) const;
    void pressed(UiInput& input);
    void dragged(UiInput& input);
    void released();
    void scrollVertically(float by);
    void setEnginePosition(int absoluteRow);
    void preview(int instrument, int note, int volume);

    void addGrid(DrawBatch& batch);
    void addBars(DrawBatch& batch);
    void addTooltip(DrawBatch& batch);

    SongTimeline m_timeline;
    InstrumentLegend m_legend;
    std::vector<NoteBar> m_bars;
    std::optional<NoteBar> m_hovered;
    std::array<bool, 128> m_sounding{};
    std::vector<float> m_patternTimes; // start of each pattern in seconds
    int m_rowHighlight = 4;

    float m_verticalOffset = -86;
    int m_horizontalOffset = 0;
    int m_positionRow = 0;    // absolute row of the engine's position
    double m_rowFraction = 0; // elapsed part of that row while playing
    int m_firstRow = 0;       // visible rows, end exclusive
    int m_lastRow = 0;
    bool m_viewFresh = false; // update has refreshed the view for this frame's draw

    Drag m_drag = Drag::None;
    NoteBar m_dragBar;
    int m_pressX = 0;
    int m_pressY = 0;
    int m_pressRow = 0;
    float m_pressOffset = 0;
    int m_previewNote = -1;
    float m_clickTimer = 0;
    std::optional<NoteBar> m_lastClicked;
    int m_menuInstrument = -1;

    Button m_clearFilter;
    ContextMenu m_noteMenu;
    sf::Text m_tooltip;
    OctaveLabels m_octaveLabels;
    std::deque<sf::Text> m_timeLabels; // reused frame to frame; the batch keeps pointers
    size_t m_timeLabelsUsed = 0;
};

} // namespace quorvel
