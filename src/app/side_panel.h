// The panel against the right edge of the window: note volume, octave and editing step, the play
// time and tempo, the played note, the stereo level meters and the instrument list, which is the
// program's instrument selector. Laid out in the right view (x = 1280 is the window's edge).
#pragma once

#include "gui/level_meter.h"
#include "gui/list_box.h"
#include "gui/slider.h"

#include <memory>
#include <string>

namespace quorvel {

struct FmEngine;
class DrawBatch;

// Visible rows of the instrument list for a logical height: 12 at 700, 16 at 768.
int instrumentListRows(int logicalHeight);
// An instrument list item: the index, a space and the name (at most 24 bytes, maybe unterminated).
std::string instrumentItemText(int index, const char* name, size_t nameBytes);
// The time and tempo read-out: current time, total time, an empty line, the running tempo.
std::string timeAndTempoText(double currentSeconds, double totalSeconds, int tempo);

class SidePanel {
  public:
    SidePanel();
    ~SidePanel();
    SidePanel(const SidePanel&) = delete;
    SidePanel& operator=(const SidePanel&) = delete;

    Slider volume;      // note volume of live notes and note entry
    Slider octave;      // octave of the computer keyboard's first note row
    Slider editingStep; // rows the pattern cursor moves after an entry
    ListBox instruments;

    void setLogicalHeight(int height);
    // Rebuilds the list from the song's instruments, keeping the current item where it can.
    void rebuildInstrumentList(const FmEngine& engine);
    // Another song replaced the last one: the list shows its instruments from the top, with its
    // first instrument current (the old row means nothing in the new song).
    void showNewSong(const FmEngine& engine);
    int currentInstrument() const { return instruments.current(); }

    // The three sliders, with the mouse already in the right view; the editing step only while
    // the pattern editor is current.
    void updateSliders(UiInput& input, bool editingStepShown);

    void setNoteText(std::string_view text);
    const std::string& noteText() const { return m_noteText; }

    // Once per frame before drawing: the read-out from the play position, and the meters from the
    // peaks the audio thread raised. Each peak is replaced by its decayed level.
    void refreshTimeText(FmEngine& engine, double totalSeconds);
    const std::string& timeText() const { return m_timeText; }
    void stepMeters(int& leftPeak, int& rightPeak, float frameTime);
    const LevelMeterFrame& meterFrame(int side) const { return m_meterFrames[side]; }
    // A meter still shows a level or a falling peak marker: frames must keep coming.
    bool metersMoving() const;

    // Marks the instruments that the engine's active channels are playing.
    void markSounding(FmEngine& engine);

    // Adds the background, the "Volume" and "Octave" sliders and, when asked, the editing step;
    // then the meters' scale, the list title and the instrument list (the caller flushes). The
    // screen's own right-edge widgets are added by the caller between `drawControls` and
    // `drawInfo`.
    void drawControls(DrawBatch& batch, int logicalHeight);
    void drawInfo(DrawBatch& batch, bool editingStepShown);
    // What moves while the song plays: the time, the played note, the two meters and their
    // labels, in a batch of their own drawn after the rest, so that the rest stays the same from
    // frame to frame and is copied rather than drawn again. None of it overlaps the rest.
    void drawMoving(DrawBatch& batch);

  private:
    struct Texts;
    std::unique_ptr<Texts> m_texts;
    LevelMeter m_meters[2];
    LevelMeterFrame m_meterFrames[2];
    std::string m_noteText;
    std::string m_timeText;
    double m_shownCurrent = -1;
    double m_shownTotal = -1;
    int m_shownTempo = -1;
};

} // namespace quorvel
