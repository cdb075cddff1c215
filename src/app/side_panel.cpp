/*
 * Keeps the panel on the right: volume, octave and editing step sliders, the instrument list, the
 * time and note texts and two level meters. The constructor places what never moves, the update
 * methods change values and texts, and the draw methods put them into the caller's batch. The
 * audio thread shares the engine, so the running tempo and the sounding channels are read only if
 * its lock is free at that moment; otherwise the last values stay. The list's marks have one entry
 * per instrument, which ties markSounding to the latest rebuild.
 */
#include "app/side_panel.h"

#include "app/time_text.h"
#include "engine/conversions.h"
#include "engine/fm_engine.h"
#include "gui/draw_batch.h"
#include "gui/resources.h"
#include "gui/theme.h"
#include "gui/themed_text.h"

#include <SFML/Graphics/Text.hpp>

#include <algorithm>
#include <cstring>

namespace quorvel {

namespace {

constexpr float kPanelX = 1065;
constexpr float kPanelTop = 32;
constexpr float kPanelWidth = 300;
constexpr int kMeterX[2] = {1100, 1160};
constexpr float kMeterWidth = 30;

} // namespace

// The drawable texts, defined here so that the header needs only the name. shownValue holds the
// meter text last set on each side, so an unchanged value is not laid out again.
struct SidePanel::Texts {
    sf::Text time = themedText("", Colour::blocktext, 0, 0, kTextSize);
    sf::Text note = themedText("", Colour::background, 0, 0, kTextSize);
    sf::Text title = themedText("", Colour::title, 0, 0, kTextSize);
    sf::Text meterLabel[2] = {themedText("", Colour::vumetertext, 0, 0, kTextSize),
                              themedText("", Colour::vumetertext, 0, 0, kTextSize)};
    sf::Text meterValue[2] = {themedText("", Colour::vumetertext, 0, 0, kTextSize),
                              themedText("", Colour::vumetertext, 0, 0, kTextSize)};
    sf::Text tickLabel[5];
    sf::Text decibel = themedText("", Colour::vumetertext, 0, 0, 12);
    std::string shownValue[2];
};

// The whole-number division comes first: a height of 768 gives 45 - 29 = 16 rows, and 544 gives 32
// - 29 = 3. Anything lower stays at 3, so the list never vanishes or gets a negative count.
int instrumentListRows(int logicalHeight)
{
    return std::max(3, logicalHeight / 17 - 29);
}

// The name is a fixed array that may be filled to its last byte with no closing zero, so the
// length is bounded by the array's size. Index 3 with the name "Bass" gives "3 Bass".
std::string instrumentItemText(int index, const char* name, size_t nameBytes)
{
    return std::to_string(index) + " " + std::string(name, strnlen(name, nameBytes));
}

std::string timeAndTempoText(double currentSeconds, double totalSeconds, int tempo)
{
    return quorvel::timeText(currentSeconds) + "\n" + quorvel::timeText(totalSeconds) + "\n\n" +
           std::to_string(tempo) + " BPM";
}

SidePanel::SidePanel()
    : volume(1070, 220, 0, 99, 70, 200, 1, "Volume"), octave(1070, 240, 0, 7, 4, 200, 1, "Octave"),
      editingStep(1070, 270, 0, 16, 0, 200, 1, "Editing step"),
      instruments(1070, 375, instrumentListRows(768), 209, 16, false),
      m_texts(std::make_unique<Texts>())
{
    instruments.reorderable = true;
    Texts& t = *m_texts;
    t.time.setPosition(1200, 50);
    t.note.setPosition(1242, 6);
    t.title.setString("Instrument list");
    t.title.setPosition(1070, 355);
    const char* labels[2] = {"L", "R"};
    for (int side = 0; side < 2; ++side) {
        t.meterLabel[side].setString(labels[side]);
        t.meterLabel[side].setPosition(float(kMeterX[side] + 10), 34);
    }
    for (int k = 1; k <= 5; ++k) {
        sf::Text& label = t.tickLabel[k - 1];
        label = themedText("", Colour::vumetertext, 0, 0, 12);
        label.setString(meterTickLabel(k));
        // The width is known only once the string is set. The label is centred on 1145, between
        // the two meters, and floored to a whole unit so its glyphs are not smeared: a width of 15
        // gives 1137.5, hence 1137.
        const float w = label.getLocalBounds().width;
        label.setPosition(float(floorToInt(1145 - w / 2)), float(meterTickY(k) - 8));
    }
    t.decibel.setString("dB");
    const float w = t.decibel.getLocalBounds().width;
    t.decibel.setPosition(float(floorToInt(1145 - w / 2)), 178);
}

// Defaulted here and not in the header, because the unique_ptr needs the complete Texts to delete
// it.
SidePanel::~SidePanel() = default;

void SidePanel::setLogicalHeight(int height)
{
    instruments.setVisibleRows(instrumentListRows(height));
}

// Selection and scroll position are read before clear() and put back within the new count: with
// row 7 selected and 5 instruments left, row 4 is selected. An empty song gets neither call, as
// there is no row to select.
void SidePanel::rebuildInstrumentList(const FmEngine& engine)
{
    const int current = instruments.current();
    const int first = instruments.first();
    instruments.clear();
    // The count is held to the size of the instrument array, so a larger number in the engine
    // cannot lead the loop past its end.
    const int count = std::min<int>(engine.instrumentCount, int(engine.instruments.size()));
    for (int i = 0; i < count; ++i)
        instruments.addItem(
            instrumentItemText(i, engine.instruments[i].name, sizeof engine.instruments[i].name));
    instruments.marks.assign(size_t(count), 0);
    if (count > 0) {
        instruments.setFirst(std::min(first, count - 1));
        instruments.select(std::clamp(current, 0, count - 1));
    }
}

void SidePanel::showNewSong(const FmEngine& engine)
{
    rebuildInstrumentList(engine);
    // The rebuild keeps the old place in the list, which means nothing in another song, so both
    // are set back to the top.
    instruments.setFirst(0);
    instruments.select(0);
}

void SidePanel::updateSliders(UiInput& input, bool editingStepShown)
{
    octave.update(input);
    volume.update(input);
    // Set before the update, so the slider handles this frame's input according to whether it is
    // on screen now.
    editingStep.shown = editingStepShown;
    editingStep.update(input);
}

void SidePanel::setNoteText(std::string_view text)
{
    m_noteText = text;
    m_texts->note.setString(m_noteText);
}

void SidePanel::refreshTimeText(FmEngine& engine, double totalSeconds)
{
    // Pattern and row are two separate loads, so the pair may be caught halfway through a change.
    // Each is checked against its bounds, and a pair that does not fit shows time 0.
    const uint32_t pattern = engine.pattern.load();
    const uint32_t row = engine.row.load();
    double current = 0;
    if (pattern < engine.rowStates.size() && row < engine.rowStates[pattern].size())
        current = engine.rowStates[pattern][row].time;
    // The running tempo belongs to the audio thread (effect T changes it): read it only when the
    // engine is free, else show the last one.
    int tempo = m_shownTempo;
    if (std::unique_lock<std::mutex> guard(engine.lock, std::try_to_lock); guard.owns_lock())
        tempo = engine.tempo;
    // The text has a string to build and glyphs to lay out, so this is skipped while all three
    // values match those shown.
    if (current == m_shownCurrent && totalSeconds == m_shownTotal && tempo == m_shownTempo)
        return;
    m_shownCurrent = current;
    m_shownTotal = totalSeconds;
    m_shownTempo = tempo;
    m_timeText = timeAndTempoText(current, totalSeconds, tempo);
    m_texts->time.setString(m_timeText);
}

// The held peak counts as movement as well: its line can still have to come down after the bar has
// reached zero.
bool SidePanel::metersMoving() const
{
    for (const LevelMeter& meter : m_meters)
        if (meter.decayedLevel() > 0 || meter.holdLevel() > 0)
            return true;
    return false;
}

// The peaks go both ways: each comes in as the newest level and goes back as the decayed one, so
// the caller carries on from there. Call this before drawMoving, which draws the frames stored
// here.
void SidePanel::stepMeters(int& leftPeak, int& rightPeak, float frameTime)
{
    int* peaks[2] = {&leftPeak, &rightPeak};
    for (int side = 0; side < 2; ++side) {
        m_meterFrames[side] = m_meters[side].step(*peaks[side], frameTime);
        *peaks[side] = m_meters[side].decayedLevel();
        sf::Text& value = m_texts->meterValue[side];
        if (m_texts->shownValue[side] != m_meterFrames[side].text) {
            m_texts->shownValue[side] = m_meterFrames[side].text;
            value.setString(m_meterFrames[side].text);
            const float w = value.getLocalBounds().width;
            // Centred under its bar: the bar starts at kMeterX + 1 and is 30 wide, so its middle
            // is kMeterX + 16. On the left that is 1116, and a text 20 wide starts at 1106.
            value.setPosition(float(roundToInt(kMeterX[side] + 16 - w / 2)), 178);
        }
        // Set on each step, outside the text test, because the saturated state or the theme can
        // change while the text stays the same.
        value.setFillColor(theme()[m_meterFrames[side].saturated ? Colour::vumetertextsaturated
                                                                 : Colour::vumetertext]);
    }
}

void SidePanel::markSounding(FmEngine& engine)
{
    // The audio thread changes the channels while it renders; the marks are a glance at them, so
    // a frame that finds the engine busy keeps the previous marks instead of waiting.
    std::unique_lock<std::mutex> guard(engine.lock, std::try_to_lock);
    if (!guard.owns_lock())
        return;
    // Cleared first, so an instrument that fell silent loses its mark. Several channels may set
    // the same mark, and a channel whose instrument is not in the list is passed over.
    std::fill(instruments.marks.begin(), instruments.marks.end(), 0);
    for (const Channel& channel : engine.channels)
        if (channel.active && channel.instrumentIndex < instruments.marks.size())
            instruments.marks[channel.instrumentIndex] = 1;
}

void SidePanel::drawControls(DrawBatch& batch, int logicalHeight)
{
    // The background comes first, as whatever is added later is painted over it; drawInfo and
    // drawMoving therefore belong after this call.
    batch.addQuad(kPanelX, kPanelTop, kPanelWidth, float(logicalHeight) - kPanelTop,
                  theme()[Colour::sidebarbg]);
    batch.addSlider(volume);
    batch.addSlider(octave);
}

void SidePanel::drawInfo(DrawBatch& batch, bool editingStepShown)
{
    if (editingStepShown)
        batch.addSlider(editingStep);
    Texts& t = *m_texts;
    batch.addText(t.title);
    const Theme& colours = theme();
    for (int k = 1; k <= 5; ++k) {
        const float y = float(meterTickY(k));
        // Short ticks against both meters, the label between them.
        batch.addLine(1132, y, 1136, y, colours[Colour::vumeterlines]);
        batch.addLine(1155, y, 1159, y, colours[Colour::vumeterlines]);
        batch.addText(t.tickLabel[k - 1]);
    }
    batch.addText(t.decibel);
    batch.addListBox(instruments);
}

void SidePanel::drawMoving(DrawBatch& batch)
{
    Texts& t = *m_texts;
    batch.addText(t.time);
    batch.addText(t.note);
    const Theme& colours = theme();
    for (int side = 0; side < 2; ++side) {
        const float x = float(kMeterX[side] + 1);
        // The fixed gradient: high at the top, medium at the middle, low at the bottom.
        const sf::Color high = colours[Colour::vumeterbarhigh];
        const sf::Color medium = colours[Colour::vumeterbarmedium];
        const sf::Color low = colours[Colour::vumeterbarlow];
        const sf::Vertex upper[4] = {{{x, 50}, high},
                                     {{x + kMeterWidth, 50}, high},
                                     {{x + kMeterWidth, 114}, medium},
                                     {{x, 114}, medium}};
        const sf::Vertex lower[4] = {{{x, 114}, medium},
                                     {{x + kMeterWidth, 114}, medium},
                                     {{x + kMeterWidth, 178}, low},
                                     {{x, 178}, low}};
        batch.addQuadVertices(upper);
        batch.addQuadVertices(lower);
        const LevelMeterFrame& f = m_meterFrames[side];
        // The level is shown by hiding: both gradient halves are drawn in full from 50 to 178,
        // then the cover hides the part above the level. A coverHeight of 64 reaches down to 114
        // and leaves the lower half visible. The peak line follows the cover, which would
        // otherwise paint over it.
        batch.addQuad(x, 50, kMeterWidth, float(f.coverHeight), colours[Colour::vumeterbg]);
        batch.addQuad(x, float(f.peakY), kMeterWidth, 1, colours[Colour::vumetertopbar]);
        batch.addText(t.meterLabel[side]);
        batch.addText(t.meterValue[side]);
    }
}

} // namespace quorvel
